/*
 * Lists the picture and recording settings of each camera channel and edits one row at a time in a
 * small dialog. editRow works on a copy of the row: rowEditor fills it, and only a confirmed edit
 * is stored, redrawn and passed to rowConfirmed, which keeps it at once. Both steps are function
 * members set in the constructor, so they can be replaced. The dialog starts from the old row and
 * returns it with the fields the operator changed.
 */
#include "config/gui/CameraPage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/gui/PageWidgets.h"
#include "config/gui/Pages.h"

namespace config::gui {

// row counts from 0 and is shown as row + 1; the values are kept whole, so row() can fall back on
// them.
CameraEditDialog::CameraEditDialog(int row, const CameraModel::Row& values, QWidget* parent)
    : QDialog(parent), row_(values)
{
    setWindowTitle("Edit");
    auto* grid = new QGridLayout(this);
    const QStringList labels = {"NO.", "TITLE", "BR", "CT", "ST", "HUE", "COV", "REC"};
    for (int i = 0; i < labels.size(); ++i)
        grid->addWidget(new QLabel(labels[i], this), 0, i);
    grid->addWidget(new QLabel(QString::number(row + 1), this), 1, 0);
    title_ = new QLineEdit(QString::fromStdString(values.title), this);
    title_->setMaxLength(6);
    // textEdited is emitted for typing but not for setText, so writing the filtered title back
    // does not call this handler again.
    connect(title_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        const QString filtered = QString::fromStdString(CameraModel::filterTitle(typed.toStdString()));
        if (filtered != typed) {
            title_->setText(filtered);
            // Puts the cursor behind the last character that passed the filter.
            title_->setCursorPosition(int(filtered.size()));
        }
    });
    grid->addWidget(title_, 1, 1);
    auto number = [&](uint8_t v, int column) {
        auto* edit = makeByteEdit(v, this);
        grid->addWidget(edit, 1, column);
        return edit;
    };
    brightness_ = number(values.brightness, 2);
    contrast_ = number(values.contrast, 3);
    saturation_ = number(values.saturation, 4);
    hue_ = number(values.hue, 5);
    covert_ = new QComboBox(this);
    covert_->addItems({"NO", "YES"});
    // A value other than 0 or 1 shows as an empty choice. If the device reported 5 and nothing is
    // picked, row() returns 5 unchanged.
    covert_->setCurrentIndex(values.covert <= 1 ? values.covert : -1);
    record_ = new QComboBox(this);
    record_->addItems({"NO", "YES"});
    record_->setCurrentIndex(values.record <= 1 ? values.record : -1);
    grid->addWidget(covert_, 1, 6);
    grid->addWidget(record_, 1, 7);
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    grid->addWidget(ok, 1, 8);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

CameraModel::Row CameraEditDialog::row() const
{
    CameraModel::Row r = row_;
    // Filtered once more, because the title set in the constructor did not pass through the typing
    // handler.
    r.title = CameraModel::filterTitle(title_->text().toStdString());
    r.brightness = byteEditValue(brightness_, r.brightness);
    r.contrast = byteEditValue(contrast_, r.contrast);
    r.saturation = byteEditValue(saturation_, r.saturation);
    r.hue = byteEditValue(hue_, r.hue);
    if (covert_->currentIndex() >= 0)
        r.covert = uint8_t(covert_->currentIndex());
    if (record_->currentIndex() >= 0)
        r.record = uint8_t(record_->currentIndex());
    return r;
}

CameraPage::CameraPage(const PageContext& context, QWidget* parent)
    : ConfigPage(context, parent), values_(valuesOf<CameraModel>(context))
{
    auto* body = new QWidget(this);
    fill(body);
    auto* layout = new QVBoxLayout(body);
    list_ = makeReportList({{"NO.", 35},
                            {text(8560), 65},
                            {text(8561), 30},
                            {text(8562), 30},
                            {text(8563), 30},
                            {text(8564), 30},
                            {text(8565), 40},
                            {text(8566), 35}},
                           body);
    addEditableList(
        layout, list_, body, [this] { editSelected(); }, [this](int row) { editRow(row); });
    // Returns false when the dialog is cancelled, leaving r as it was.
    rowEditor = [this](int row, CameraModel::Row& r) {
        CameraEditDialog dialog(row, r, this);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        r = dialog.row();
        return true;
    };
    rowConfirmed = [this](int n, const CameraModel::Row& before, const CameraModel::Row& after) {
        // writeRow takes the new row before the old one, the reverse of this function's own
        // parameters.
        keepAtOnce([&](SectionSet& s) { return CameraModel::writeRow(n, after, before, s); });
    };
    showValues();
}

void CameraPage::setValues(const CameraModel::Values& values)
{
    // values_ is a reference, so this writes to the page model's values and not to a copy.
    values_ = values;
    showValues();
}

void CameraPage::showValues()
{
    list_->clear();
    // Only the device's own channels are listed; rows beyond that count stay in the values unseen.
    for (int n = 0; n < channelCount(context_.device); ++n)
        showRow(n);
}

void CameraPage::showRow(int n)
{
    const auto& r = values_.rows[size_t(n)];
    // The number is padded to two places, so channel 1 reads " 1" and lines up with 10.
    setRowTexts(list_, n,
                {QString("%1").arg(n + 1, 2), QString::fromStdString(r.title), QString::number(r.brightness),
                 QString::number(r.contrast), QString::number(r.saturation), QString::number(r.hue),
                 QString::fromStdString(CameraModel::yesNoText(r.covert)),
                 QString::fromStdString(CameraModel::yesNoText(r.record))});
}

void CameraPage::editSelected()
{
    editSelectedRow(this, list_, [this](int row) { editRow(row); });
}

void CameraPage::editRow(int row)
{
    // Checked before the cast to size_t below, which would turn -1 into a huge index.
    if (row < 0 || row >= channelCount(context_.device))
        return;
    // The editor gets a copy, so a cancelled edit leaves the stored row untouched.
    CameraModel::Row edited = values_.rows[size_t(row)];
    if (!rowEditor(row, edited))
        return;
    // The old row has to be saved before it is overwritten, because rowConfirmed needs both. For a
    // brightness changed from 100 to 120, before holds 100 and edited 120.
    const auto before = values_.rows[size_t(row)];
    values_.rows[size_t(row)] = edited;
    showRow(row);
    if (rowConfirmed)
        rowConfirmed(row, before, edited);
}

} // namespace config::gui

namespace config {

ConfigPage* makeCameraPage(const PageContext& context, QWidget* parent) { return new gui::CameraPage(context, parent); }

} // namespace config
