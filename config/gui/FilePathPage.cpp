/*
 * Edits the local paths for records, snapshots and the alarm sound. Each row binds a line edit to
 * a string of the local settings, and both typing and the Modify chooser pass a new path on
 * through takeValues.
 */
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>

#include "config/gui/Pages.h"
#include "controls/DlgGetPath.h"

namespace config {

namespace {

class FilePathPage final : public ConfigPage {
public:
    FilePathPage(const PageContext& c, QWidget* parent) : ConfigPage(c, parent)
    {
        record_ = pathRow("Record Path : ", c.local->recordPath, Kind::Folder);
        snapshot_ = pathRow("Snapshot Path : ", c.local->snapshotPath, Kind::Folder);
        sound_ = pathRow("Alarm Audio Path : ", c.local->alarmSoundPath, Kind::WaveFile);
        // A 467E-family recorder without a linked recorder has no alarm sound here;
        // the value is still stored at Apply unchanged.
        setRowVisible(sound_->parentWidget(), !(c.family == Family::A && !c.linkedRecorder));
        // Fills the edits from the bound strings, so it comes after the last pathRow call.
        showValues();
    }

private:
    enum class Kind { Folder, WaveFile };

    // The holder is the widget given to row() and the parent of the returned edit; the constructor
    // hides the alarm row through that parent.
    QLineEdit* pathRow(const QString& label, std::string& field, Kind kind)
    {
        auto* holder = new QWidget(this);
        auto* layout = new QHBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* e = new QLineEdit(holder);
        auto* modify = new QPushButton("Modify", holder);
        layout->addWidget(e);
        layout->addWidget(modify);
        row(label, holder);
        binder_.text(e, field, 32767);
        // textEdited is sent for typing but not for setText, so the chooser below has to call
        // takeValues itself.
        connect(e, &QLineEdit::textEdited, this, [this] { takeValues(); });
        connect(modify, &QPushButton::clicked, this, [this, e, kind] {
            // Stays empty when the chooser is cancelled, and the old path is then kept.
            QString chosen;
            if (kind == Kind::Folder)
                chosen = controls::RunFolderChooser(this, e->text()).value_or(QString());
            else
                chosen = QFileDialog::getOpenFileName(this, QString(), QString(), "WAV files (*.wav)", nullptr,
                                                      QFileDialog::ReadOnly);
            if (!chosen.isEmpty()) {
                e->setText(chosen);
                takeValues();
            }
        });
        return e;
    }

    QLineEdit *record_, *snapshot_, *sound_;
};

} // namespace

ConfigPage* makeFilePathPage(const PageContext& context, QWidget* parent) { return new FilePathPage(context, parent); }

} // namespace config
