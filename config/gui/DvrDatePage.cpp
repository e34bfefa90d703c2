/*
 * Shows the recorder's clock, date format and daylight-saving rule and collects the changes.
 * makeDvrDatePage fetches the values and stores them as the baseline before it builds the page,
 * which then works on the model's fields by reference. read_ decides the rest: after a good read
 * showValues fills the controls and takeValues writes them back; otherwise the controls are blank
 * and the fields are left alone.
 */
#include "config/gui/DvrDatePage.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "config/gui/PageWidgets.h"
#include "config/gui/Pages.h"
#include "core/LoginReplies.h"
#include "core/StringTable.h"
#include "guisupport/OffUiCall.h"

namespace config::gui {

namespace {
// The position in these lists is the value in the daylight-saving rule, so their order must stay.
// Month 0 is JAN there, while the month of the recorder's date counts from 1.
const QStringList kWeeks = {"1ST", "2ND", "3RD", "4TH", "LAST"};
const QStringList kMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUE", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
} // namespace

// readFailed_ is worked out from read_, so read_ must stay declared before it: members are
// initialised in the order of declaration. A device that DvrDateModel::enabled turns down does not
// count as a failed read, so activated() says nothing for it.
DvrDatePage::DvrDatePage(const PageContext& context, QWidget* parent)
    : ConfigPage(context, parent), values_(valuesOf<DvrDatePageModel>(context).fields),
      read_(valuesOf<DvrDatePageModel>(context).read), readFailed_(DvrDateModel::enabled(context.device) && !read_)
{
    auto* body = new QWidget(this);
    fill(body);
    auto* layout = new QVBoxLayout(body);
    auto* dateRow = new QHBoxLayout;
    dateRow->addWidget(new QLabel("DATE", body));
    date_ = new QDateEdit(body);
    time_ = new QTimeEdit(body);
    time_->setDisplayFormat("HH : mm : ss");
    dateRow->addWidget(date_);
    dateRow->addWidget(time_);
    dateRow->addStretch();
    layout->addLayout(dateRow);
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(new QLabel("FORMAT", body));
    format_ = new QComboBox(body);
    format_->addItems({"Y-M-D", "M-D-Y", "D-M-Y"});
    formatRow->addWidget(format_);
    formatRow->addStretch();
    layout->addLayout(formatRow);

    auto* daylight = new QGroupBox("DAYLIGHT SAVING", body);
    auto* grid = new QGridLayout(daylight);
    on_ = new QRadioButton("ON", daylight);
    off_ = new QRadioButton("OFF", daylight);
    auto* group = new QButtonGroup(daylight);
    group->addButton(on_);
    group->addButton(off_);
    grid->addWidget(on_, 0, 1);
    grid->addWidget(off_, 0, 2);
    // Builds one line of the rule. The pointers come in by reference, so the calls below set the
    // page's own members.
    auto rule = [&](int row, const QString& label, QComboBox*& week, QComboBox*& day, QComboBox*& month,
                    QTimeEdit*& time, const QStringList& days) {
        grid->addWidget(new QLabel(label, daylight), row, 0);
        week = new QComboBox(daylight);
        week->addItems(kWeeks);
        day = new QComboBox(daylight);
        day->addItems(days);
        month = new QComboBox(daylight);
        month->addItems(kMonths);
        time = new QTimeEdit(daylight);
        time->setDisplayFormat("HH : mm");
        grid->addWidget(week, row, 1);
        grid->addWidget(day, row, 2);
        grid->addWidget(month, row, 3);
        grid->addWidget(time, row, 4);
    };
    rule(1, "START :", startWeek_, startDay_, startMonth_, startTime_,
         {"SUN", "MON", "TUE", "WED", "THU", "FRI", "SAT"});
    rule(2, "END :", endWeek_, endDay_, endMonth_, endTime_, {"SUN", "MON", "TUE", "WEK", "THU", "FRI", "SAT"});
    grid->addWidget(new QLabel("ADJUST :", daylight), 3, 0);
    adjust_ = new QTimeEdit(daylight);
    adjust_->setDisplayFormat("HH : mm");
    grid->addWidget(adjust_, 3, 1);
    layout->addWidget(daylight);
    layout->addStretch();

    // A new format changes how the date is written in the field, not the date itself.
    connect(format_, &QComboBox::currentIndexChanged, this,
            [this](int index) { date_->setDisplayFormat(DvrDateModel::dateFormat(index)); });
    showValues();
    // Comes last because findChildren sees only widgets that already exist. values() relies on the
    // result: with date_ disabled it hands back the stored fields unchanged.
    const bool enabled = DvrDatePageModel::editable(valuesOf<DvrDatePageModel>(context), context.device);
    for (QWidget* child : body->findChildren<QWidget*>())
        child->setEnabled(enabled);
}

void DvrDatePage::showValues()
{
    if (read_)
        setValues(values_);
    else
        showNothing();
}

// After a failed read the edits stand at their minimum, which must not be stored as the recorder's
// date.
void DvrDatePage::takeValues()
{
    if (read_)
        values_ = values();
}

void DvrDatePage::activated()
{
    if (!readFailed_)
        return;
    readFailed_ = false;
    tell(core::IDS_GET_CONFIG_FAILED);
}

void DvrDatePage::showNothing()
{
    // A date or time edit shows its special text (a blank) at its minimum.
    for (QDateTimeEdit* edit : findChildren<QDateTimeEdit*>()) {
        edit->setSpecialValueText(" ");
        edit->setDateTime(edit->minimumDateTime());
    }
    for (QComboBox* box : findChildren<QComboBox*>())
        box->setCurrentIndex(-1);
    // In an exclusive group setChecked(false) cannot clear the checked button, so ON and OFF need
    // this helper to be blank together.
    uncheckButtonGroups(this);
}

void DvrDatePage::setValues(const DvrDateModel::Values& v)
{
    values_ = v;
    // A format above 2 has no item: for 7 the box goes blank, and values() then keeps the 7.
    format_->setCurrentIndex(v.format <= 2 ? v.format : -1);
    // Set here as well, because setCurrentIndex sends no signal when the index stays the same, as
    // with format 0 on a new box.
    date_->setDisplayFormat(DvrDateModel::dateFormat(v.format));
    date_->setDate(QDate(v.year, v.month, v.day));
    time_->setTime(QTime(v.hour, v.minute, v.second));
    on_->setChecked(v.daylightSaving != 0);
    off_->setChecked(v.daylightSaving == 0);
    startWeek_->setCurrentIndex(v.startWeekIndex);
    startDay_->setCurrentIndex(v.startDayOfWeek);
    startMonth_->setCurrentIndex(v.startMonth);
    startTime_->setTime(QTime(v.startHour, v.startMinute));
    endWeek_->setCurrentIndex(v.endWeekIndex);
    endDay_->setCurrentIndex(v.endDayOfWeek);
    endMonth_->setCurrentIndex(v.endMonth);
    endTime_->setTime(QTime(v.endHour, v.endMinute));
    adjust_->setTime(QTime(v.adjustHour, v.adjustMinute));
}

// Starts from the stored fields and lays the controls over them. Date and times are replaced only
// where the control differs from the stored value.
DvrDateModel::Values DvrDatePage::values() const
{
    DvrDateModel::Values v = values_;
    if (!date_->isEnabled())
        return v;
    if (date_->date().isValid() && date_->date() != QDate(v.year, v.month, v.day)) {
        v.year = uint16_t(date_->date().year());
        v.month = uint16_t(date_->date().month());
        v.day = uint16_t(date_->date().day());
    }
    if (time_->time() != QTime(v.hour, v.minute, v.second)) {
        v.hour = uint16_t(time_->time().hour());
        v.minute = uint16_t(time_->time().minute());
        v.second = uint16_t(time_->time().second());
    }
    if (format_->currentIndex() >= 0)
        v.format = uint8_t(format_->currentIndex());
    // A stored value other than 0 shows as ON and comes back as 1, so a 2 becomes 1.
    v.daylightSaving = on_->isChecked() ? 1 : 0;
    // A blank box keeps the old value: a stored month of 12 has no item among 0 to 11, so the box
    // stands at -1 and the 12 remains.
    auto index = [](QComboBox* box, uint8_t old) {
        return box->currentIndex() >= 0 ? uint8_t(box->currentIndex()) : old;
    };
    v.startWeekIndex = index(startWeek_, v.startWeekIndex);
    v.startDayOfWeek = index(startDay_, v.startDayOfWeek);
    v.startMonth = index(startMonth_, v.startMonth);
    v.endWeekIndex = index(endWeek_, v.endWeekIndex);
    v.endDayOfWeek = index(endDay_, v.endDayOfWeek);
    v.endMonth = index(endMonth_, v.endMonth);
    // hour and minute refer to fields of v, so assigning them changes the result directly.
    auto time = [](QTimeEdit* e, uint8_t& hour, uint8_t& minute) {
        if (e->time() != QTime(hour, minute)) {
            hour = uint8_t(e->time().hour());
            minute = uint8_t(e->time().minute());
        }
    };
    time(startTime_, v.startHour, v.startMinute);
    time(endTime_, v.endHour, v.endMinute);
    time(adjust_, v.adjustHour, v.adjustMinute);
    return v;
}

} // namespace config::gui

namespace config {

// The date is read when the page is first shown, off the user-interface thread.
ConfigPage* makeDvrDatePage(const PageContext& context, QWidget* parent)
{
    if (DvrDateModel::enabled(context.device)) {
        const auto send = deviceRequestSender();
        const std::string cookie = core::CurrentCookie();
        // The baseline has to be set before the page is built, because the constructor reads the
        // values and the read flag from it. For other devices nothing is fetched.
        setBaseline<DvrDatePageModel>(
            context, controls::runOffUiThread([&send, &cookie] { return DvrDatePageModel::fetch(send, cookie); }));
    }
    return new gui::DvrDatePage(context, parent);
}

} // namespace config
