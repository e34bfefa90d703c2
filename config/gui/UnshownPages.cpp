/*
 * Puts configuration values into Qt widgets and reads them back, while the rules for those values
 * stay in the model classes. The stream dialog, the R.E.T.R. page and the video page work on
 * values of their own, which values() hands out. The schedule page has no such pending state:
 * adding, editing and deleting go straight to the recorder's table, and refresh() then reads that
 * table back into the list. Combo boxes and radio buttons are tied to the models by index, so the
 * order in which their items are created has to match the model's numbering.
 */
#include "config/gui/UnshownPages.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "config/gui/ConfigSheet.h"
#include "config/gui/PageWidgets.h"
#include "config/model/PageCommon.h"
#include "core/AppKernel.h"
#include "core/StringTable.h"
#include "media/Recording.h"

namespace config::gui {

namespace {
// A dotted IPv4 text as a number with its first byte most significant; 0 for
// anything else.
uint32_t parseAddress(const QString& text)
{
    // split() keeps empty parts, so "1..2.3" still gives four parts and fails later, when the
    // empty one is converted.
    const QStringList parts = text.trimmed().split('.');
    if (parts.size() != 4)
        return 0;
    uint32_t out = 0;
    for (const QString& p : parts) {
        bool ok = false;
        const int n = p.toInt(&ok);
        if (!ok || n < 0 || n > 255)
            return 0;
        out = (out << 8) | uint32_t(n);
    }
    return out;
}
QString addressText(uint32_t a)
{
    return QString("%1.%2.%3.%4").arg(a >> 24).arg((a >> 16) & 0xFF).arg((a >> 8) & 0xFF).arg(a & 0xFF);
}
} // namespace

Mpeg4StreamDialog::Mpeg4StreamDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("MPEG4 Stream Setting");
    auto* form = new QFormLayout(this);
    // This order is a contract: values(), setValues() and the ranges used in accept() all address
    // the edits as bit rate 0, GOP 1, width 2, height 3.
    const char* labels[] = {"Target Bit Rate :", "GOP :", "Image Width :", "Image Height :"};
    for (int i = 0; i < 4; ++i) {
        edits_[size_t(i)] = new QLineEdit("0", this);
        if (i == 0) {
            auto* row = new QWidget(this);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->addWidget(edits_[0]);
            h->addWidget(new QLabel("kbps", row));
            form->addRow(labels[i], row);
        } else {
            form->addRow(labels[i], edits_[size_t(i)]);
        }
    }
    auto* ok = new QPushButton("OK", this);
    form->addRow(ok);
    // accept is virtual, so the click reaches the override below and the range check runs before
    // the dialog closes.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

Mpeg4StreamModel::Values Mpeg4StreamDialog::values() const
{
    // Text that is no integer, an empty edit included, becomes -1 and goes through the same range
    // check as a typed number.
    auto n = [](QLineEdit* e) {
        bool ok = false;
        const int v = e->text().toInt(&ok);
        return ok ? v : -1;
    };
    return {n(edits_[0]), n(edits_[1]), n(edits_[2]), n(edits_[3])};
}

void Mpeg4StreamDialog::setValues(const Mpeg4StreamModel::Values& v)
{
    const int values[] = {v.bitRate, v.gop, v.width, v.height};
    for (int i = 0; i < 4; ++i)
        edits_[size_t(i)]->setText(QString::number(values[i]));
}

void Mpeg4StreamDialog::accept()
{
    // The index of the first bad value serves twice, for its range and for its edit. Returning
    // without the base call keeps the dialog open, with the typed texts unchanged.
    if (const auto bad = Mpeg4StreamModel::firstInvalid(values())) {
        const auto& r = Mpeg4StreamModel::kRanges[size_t(*bad)];
        showMessageText(this, QString("Please enter an integer between %1 and %2.").arg(r.low).arg(r.high));
        edits_[size_t(*bad)]->setFocus();
        return;
    }
    QDialog::accept();
}

RetrPage::RetrPage(const RetrModel::Values& values, QWidget* parent) : QWidget(parent)
{
    using B = RetrModel::Button;
    // The names stand in the order of RetrModel::Button, because the loop turns the index straight
    // into an enum value and button() looks the widget up the same way.
    const std::array<const char*, 9> names = {"High", "Middle", "Low", "VGA", "QVGA", "ON", "OFF", "Enable", "Disable"};
    for (size_t i = 0; i < names.size(); ++i) {
        auto* b = new QRadioButton(names[i], this);
        b->setAutoExclusive(false); // the handlers set every check themselves
        buttons_[i] = b;
        const auto which = B(i);
        connect(b, &QRadioButton::clicked, this, [this, which] {
            // The click has already changed this one button by itself. The model then decides what
            // the press means for the whole set, and showChecks() overwrites all nine states with
            // the result.
            RetrModel::press(values_, which);
            showChecks();
        });
    }
    auto* form = new QFormLayout(this);
    address_ = new QLineEdit(this);
    form->addRow("Connection Check IP :\n(GATEWAY)", address_);
    auto* record = new QWidget(this);
    auto* rh = new QHBoxLayout(record);
    rh->setContentsMargins(0, 0, 0, 0);
    rh->addWidget(button(B::Enable));
    rh->addWidget(button(B::Disable));
    rh->addStretch();
    form->addRow("Remote Record :", record);
    limit_ = new QComboBox(this);
    for (const char* t : RetrModel::kLimitTexts)
        limit_->addItem(t);
    auto* time = new QWidget(this);
    auto* th = new QHBoxLayout(time);
    th->setContentsMargins(0, 0, 0, 0);
    hour_ = new QLineEdit(time);
    minute_ = new QLineEdit(time);
    makeClampedNumberEdit(hour_, 0, 23);
    makeClampedNumberEdit(minute_, 0, 59);
    th->addWidget(limit_);
    th->addWidget(hour_);
    th->addWidget(new QLabel(":", time));
    th->addWidget(minute_);
    form->addRow("R.E.T.R :  \nTime Limit ", time);
    // The hidden choices: they exist and work, the operator does not see them.
    duration_ = new QComboBox(this);
    for (const char* t : RetrModel::kDurationTexts)
        duration_->addItem(t);
    duration_->hide();
    for (B b : {B::High, B::Middle, B::Low, B::Vga, B::Qvga, B::On, B::Off})
        button(b)->hide();
    // Has to come last: it selects combo box entries by index and sets texts and checks, so the
    // items, edits and buttons must exist by now.
    setValues(values);
}

void RetrPage::setValues(const RetrModel::Values& v)
{
    values_ = v;
    // The model prepares the copy, not the caller's values, and this must precede showChecks(),
    // which reads the checks from that copy.
    RetrModel::setUp(values_);
    // Address 0 is shown as an empty edit, and values() reads an empty edit back as 0, so an unset
    // address survives the round trip.
    address_->setText(v.address ? addressText(v.address) : QString());
    limit_->setCurrentIndex(v.limit);
    duration_->setCurrentIndex(v.duration);
    hour_->setText(QString::number(v.hour));
    minute_->setText(QString::number(v.minute));
    showChecks();
}

void RetrPage::showChecks()
{
    const RetrModel::Checks& c = values_.checks;
    // Same order as the button names in the constructor. setChecked() does not emit clicked, so
    // writing the states here does not run the press handlers again.
    const std::array<bool, 9> checked = {c.high, c.middle, c.low, c.vga, c.qvga, c.on, c.off, c.enable, c.disable};
    for (size_t i = 0; i < checked.size(); ++i)
        buttons_[i]->setChecked(checked[i]);
}

RetrModel::Values RetrPage::values() const
{
    // Starts from the stored values because the radio button states live there and not in an edit.
    // The fields that have a widget of their own are then replaced by what it shows.
    RetrModel::Values v = values_;
    v.address = parseAddress(address_->text());
    v.limit = limit_->currentIndex();
    v.duration = duration_->currentIndex();
    // When the filter yields no number for the text, the hour from the last setValues() stays in
    // force; the minute works the same way.
    v.hour = unsigned(filterNumberEdit(hour_->text().toStdString(), 0, 23).value_or(int(v.hour)));
    v.minute = unsigned(filterNumberEdit(minute_->text().toStdString(), 0, 59).value_or(int(v.minute)));
    return v;
}

RetrPage* makeRetrPage(const SheetSetup& setup, QWidget* parent)
{
    if (setup.kernel == nullptr)
        return nullptr;
    // The setting is read once, while the page is built; a later change of it does not reach the
    // page.
    return new RetrPage(RetrModel::preset(setup.kernel->m_Settings.m_bRetrAlarmRecord.load()), parent);
}

ScheduleRecordPage* makeScheduleRecordPage(const SheetSetup& setup, QWidget* parent)
{
    if (setup.kernel == nullptr || !setup.kernel->m_Recorders)
        return nullptr;
    // The page keeps a reference to this table, not a copy, so the recorders must outlive the
    // page.
    return new ScheduleRecordPage(setup.kernel->m_Recorders->m_SchRecord.table(), parent);
}

TimeSettingDialog::TimeSettingDialog(std::optional<ScheduleRecordModel::Range> range, QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Time Setting");
    auto* layout = new QVBoxLayout(this);
    // The widget pointers are passed by reference because the lambda creates the widgets and
    // stores them in the members of the start or the end group.
    auto group = [&](const QString& title, QDateEdit*& date, QComboBox*& hour, QComboBox*& minute) {
        auto* box = new QGroupBox(title, this);
        auto* form = new QFormLayout(box);
        date = new QDateEdit(box);
        date->setCalendarPopup(true);
        hour = new QComboBox(box);
        minute = new QComboBox(box);
        // Items are added from 0 upwards, so an item's index is the hour itself ("07" has index
        // 7), and likewise for minutes. The constructor and range() use the index as the time and
        // never parse the text.
        for (int h = 0; h < 24; ++h)
            hour->addItem(QString("%1").arg(h, 2, 10, QChar('0')));
        for (int m = 0; m < 60; ++m)
            minute->addItem(QString("%1").arg(m, 2, 10, QChar('0')));
        form->addRow("Date :", date);
        form->addRow("Hour :", hour);
        form->addRow("Minute :", minute);
        layout->addWidget(box);
    };
    group("Start", startDate_, startHour_, startMinute_);
    group("End", endDate_, endHour_, endMinute_);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton("OK", this);
    auto* cancel = new QPushButton("Cancel", this);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The clock is read once, so start and end get the same preset. Date and time come from one
    // value, which keeps them consistent over midnight: at 23:57 the preset is 00:02 of the next
    // day.
    const QDateTime now = QDateTime::currentDateTime().addSecs(300);
    const QDateTime start = range ? QDateTime::fromSecsSinceEpoch(range->start) : now;
    const QDateTime end = range ? QDateTime::fromSecsSinceEpoch(range->end) : now;
    startDate_->setDate(start.date());
    endDate_->setDate(end.date());
    startHour_->setCurrentIndex(start.time().hour());
    startMinute_->setCurrentIndex(start.time().minute());
    endHour_->setCurrentIndex(end.time().hour());
    endMinute_->setCurrentIndex(end.time().minute());
}

ScheduleRecordModel::Range TimeSettingDialog::range() const
{
    // The fields hold no seconds, so a preset of 10:05:30 comes back as 10:05:00. Start and end
    // are not compared here; the page passes the range to the model, whose check decides.
    const QDateTime start(startDate_->date(), QTime(startHour_->currentIndex(), startMinute_->currentIndex()));
    const QDateTime end(endDate_->date(), QTime(endHour_->currentIndex(), endMinute_->currentIndex()));
    return {std::time_t(start.toSecsSinceEpoch()), std::time_t(end.toSecsSinceEpoch())};
}

ScheduleRecordPage::ScheduleRecordPage(media::ScheduleTable& table, QWidget* parent) : QWidget(parent), table_(table)
{
    auto* layout = new QVBoxLayout(this);
    list_ = makeReportList({{"NO.", 50}, {"Start", 130}, {"End", 130}}, this);
    layout->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton("Add", this);
    auto* del = new QPushButton("Delete", this);
    auto* edit = new QPushButton("Edit", this);
    buttons->addStretch();
    buttons->addWidget(add);
    buttons->addWidget(del);
    buttons->addWidget(edit);
    layout->addLayout(buttons);
    connect(add, &QPushButton::clicked, this, [this] { this->add(); });
    connect(del, &QPushButton::clicked, this, [this] { deleteSelected(); });
    connect(edit, &QPushButton::clicked, this, [this] { editSelected(); });
    // The buttons reach the dialog through this member, which is looked up at each call, so
    // another function assigned later takes effect at once. An empty result means the operator
    // cancelled.
    timeEditor = [this](std::optional<ScheduleRecordModel::Range> preset) -> std::optional<ScheduleRecordModel::Range> {
        TimeSettingDialog dialog(preset, this);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.range();
    };
    refresh();
}

void ScheduleRecordPage::refresh()
{
    // Row i shows ranges[i], and that row number is what the model gets for editing and deleting.
    // List and values_ must therefore be rebuilt together after each change; only the shown number
    // counts from 1.
    values_ = ScheduleRecordModel::sortedList(table_);
    list_->clear();
    for (size_t i = 0; i < values_.ranges.size(); ++i)
        setRowTexts(list_, int(i),
                    {QString::number(i + 1),
                     QString::fromStdString(ScheduleRecordModel::rangeText(values_.ranges[i].start)),
                     QString::fromStdString(ScheduleRecordModel::rangeText(values_.ranges[i].end))});
}

void ScheduleRecordPage::add()
{
    const auto range = timeEditor(std::nullopt);
    if (!range)
        return;
    // The model both checks and stores. A refusal brings up its message, and the list is read
    // again in either case.
    const auto check = ScheduleRecordModel::add(table_, *range);
    if (check != ScheduleRecordModel::Check::Ok)
        showMessageText(this, ScheduleRecordModel::messageText(check));
    refresh();
}

void ScheduleRecordPage::editSelected()
{
    const auto row = selectedRow(list_);
    if (!row || size_t(*row) >= values_.ranges.size()) {
        showMessage(this, core::IDS_SELECT_ACCOUNT_TO_DELETE);
        return;
    }
    // Marks the table as being edited while the dialog is open. The flag is set and cleared in two
    // short calls, so the table's lock is not held while the operator is typing.
    table_.with([](media::ScheduleTable::State& s) { s.editing = 1; });
    const auto range = timeEditor(values_.ranges[size_t(*row)]);
    // Cleared before the result is looked at, so that cancelling resets the flag too.
    table_.with([](media::ScheduleTable::State& s) { s.editing = 0; });
    if (!range)
        return;
    const auto check = ScheduleRecordModel::edit(table_, size_t(*row), *range);
    if (check != ScheduleRecordModel::Check::Ok)
        showMessageText(this, ScheduleRecordModel::messageText(check));
    refresh();
}

void ScheduleRecordPage::deleteSelected()
{
    const auto row = selectedRow(list_);
    if (!row) {
        showMessage(this, core::IDS_SELECT_ACCOUNT_TO_DELETE);
        return;
    }
    ScheduleRecordModel::remove(table_, size_t(*row));
    refresh();
    // The rebuilt list has no selection, so the same position is selected again, which now holds
    // the following range. Of three rows, deleting row 1 selects the former row 2; deleting row 2
    // leaves two rows, and the selection goes to row 0.
    if (list_->topLevelItemCount() > 0)
        list_->topLevelItem(*row < list_->topLevelItemCount() ? *row : 0)->setSelected(true);
}

WPeripheralPage::WPeripheralPage(int id, int deviceClass, QWidget* parent) : QWidget(parent)
{
    auto* form = new QFormLayout(this);
    // Both texts are worked out once from the arguments, so the page keeps showing the target it
    // was built for.
    id_ = new QLineEdit(QString::fromStdString(WPeripheralModel::idText(id)), this);
    model_ = new QLineEdit(QString::fromStdString(WPeripheralModel::modelText(deviceClass)), this);
    id_->setReadOnly(true);
    model_->setReadOnly(true);
    form->addRow("ID :", id_);
    form->addRow("Model :", model_);
}

QString WPeripheralPage::idText() const { return id_->text(); }
QString WPeripheralPage::modelText() const { return model_->text(); }

VideoSettingPage::VideoSettingPage(const VideoSettingModel::Input& input, QWidget* parent) : QWidget(parent)
{
    auto* form = new QFormLayout(this);
    type_ = new QComboBox(this);
    type_->addItems({"JPEG", "MPEG4"});
    resolution_ = new QComboBox(this);
    // The choices depend on the video mode, so they must be filled in before the loaded resolution
    // index can select one of them.
    for (const char* t : VideoSettingModel::resolutionTexts(input.videoMode))
        resolution_->addItem(t);
    quality_ = new QComboBox(this);
    quality_->addItems({"Low", "Middle", "High"});
    bitRate_ = new QComboBox(this);
    bitRate_->addItems({"512K", "640K", "1M", "1.5M", "2M", "3M", "Local"});
    qualityLabel_ = new QLabel("Quality :", this);
    bitRateLabel_ = new QLabel("BitRate :", this);
    form->addRow("Video Type :", type_);
    form->addRow("Resolution :", resolution_);
    form->addRow(qualityLabel_, quality_);
    form->addRow(bitRateLabel_, bitRate_);
    gopLabel_ = new QLabel("Gop :", this);
    gop_ = new QLineEdit(this);
    form->addRow(gopLabel_, gop_);
    for (QWidget* w : {static_cast<QWidget*>(gopLabel_), static_cast<QWidget*>(gop_)}) {
        w->setEnabled(false);
        w->hide();
    }
    values_ = VideoSettingModel::load(input);
    resolution_->setCurrentIndex(values_.resolution);
    type_->setCurrentIndex(values_.videoType);
    quality_->setCurrentIndex(values_.quality);
    bitRate_->setCurrentIndex(values_.bitRate);
    // Called by hand because the type box is connected only below. Connecting earlier would let
    // the initial setCurrentIndex() calls run chooseType() on values that have just been loaded.
    showPairs();
    connect(type_, &QComboBox::currentIndexChanged, this, [this](int index) {
        VideoSettingModel::chooseType(values_, index);
        showPairs();
    });
}

void VideoSettingPage::showPairs()
{
    if (values_.videoType < 0)
        return; // an unknown type leaves both pairs as created
    // Quality and bit rate exclude each other, and the model's showBitRate picks the pair. Labels
    // are switched along with their boxes so that no label is left alone in the form.
    qualityLabel_->setVisible(!values_.showBitRate);
    quality_->setVisible(!values_.showBitRate);
    bitRateLabel_->setVisible(values_.showBitRate);
    bitRate_->setVisible(values_.showBitRate);
}

// isHidden() tells the widget's own state as showPairs() set it; isVisible() would be false for
// both boxes as long as the page itself is not on screen.
bool VideoSettingPage::qualityShown() const { return !quality_->isHidden(); }
bool VideoSettingPage::bitRateShown() const { return !bitRate_->isHidden(); }

} // namespace config::gui
