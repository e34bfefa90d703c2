/*
 * Shows seven rows of a day choice with start and end times and turns them back into model values.
 * The page context holds the stored record; showValues() copies it into the controls, and values()
 * starts from it and replaces what the user changed. Showing has to come first, because values()
 * finds an edit by comparing a picker with what the stored record would display.
 */
#include "config/gui/TimerRecordPage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QTimeEdit>

#include "config/gui/Pages.h"

namespace config::gui {

TimerRecordPage::TimerRecordPage(const PageContext& context, QWidget* parent) : ConfigPage(context, parent)
{
    auto* body = new QWidget(this);
    fill(body);
    auto* grid = new QGridLayout(body);
    grid->addWidget(new QLabel("DAY", body), 0, 1);
    grid->addWidget(new QLabel("START", body), 0, 2);
    grid->addWidget(new QLabel("END", body), 0, 3);
    // Decided once, when the page is built, from the device. values() later reads the result back
    // from the day boxes.
    const bool enabled = TimerRecordModel::enabled(context.device);
    // Grid row 0 holds the headings, so entry n sits in grid row n + 1 and is labelled n + 1.
    // Entry 6 takes row 7, and the empty row 8 below takes up the spare height.
    for (int n = 0; n < 7; ++n) {
        grid->addWidget(new QLabel(QString::number(n + 1), body), n + 1, 0);
        day_[size_t(n)] = new QComboBox(body);
        for (const char* t : TimerRecordModel::kDayTexts)
            day_[size_t(n)]->addItem(t);
        start_[size_t(n)] = new QTimeEdit(body);
        end_[size_t(n)] = new QTimeEdit(body);
        for (auto* e : {start_[size_t(n)], end_[size_t(n)]})
            e->setDisplayFormat("HH : mm");
        grid->addWidget(day_[size_t(n)], n + 1, 1);
        grid->addWidget(start_[size_t(n)], n + 1, 2);
        grid->addWidget(end_[size_t(n)], n + 1, 3);
        for (QWidget* w : {static_cast<QWidget*>(day_[size_t(n)]), static_cast<QWidget*>(start_[size_t(n)]),
                           static_cast<QWidget*>(end_[size_t(n)])})
            w->setEnabled(enabled);
    }
    grid->setRowStretch(8, 1);
    grid->setColumnStretch(4, 1);
    showValues();
}

void TimerRecordPage::setValues(const TimerRecordModel::Values& values)
{
    valuesOf<TimerRecordModel>(context_) = values;
    showValues();
}

void TimerRecordPage::takeValues() { valuesOf<TimerRecordModel>(context_) = values(); }

// QTime accepts hours 0 to 23 and minutes 0 to 59, hence the remainders: a stored 24:00 shows as
// 00:00, and hour 26 as 02.
void TimerRecordPage::showValues()
{
    const auto& values = valuesOf<TimerRecordModel>(context_);
    for (int n = 0; n < 7; ++n) {
        const auto& r = values.rows[size_t(n)];
        day_[size_t(n)]->setCurrentIndex(r.day);
        start_[size_t(n)]->setTime(QTime(r.startHour % 24, r.startMinute % 60));
        end_[size_t(n)]->setTime(QTime(r.endHour % 24, r.endMinute % 60));
    }
}

TimerRecordModel::Values TimerRecordPage::values() const
{
    // Starting from a copy of the stored record keeps whatever the loop does not write.
    TimerRecordModel::Values v = valuesOf<TimerRecordModel>(context_);
    for (int n = 0; n < 7; ++n) {
        auto& r = v.rows[size_t(n)];
        if (!day_[size_t(n)]->isEnabled())
            continue; // a disabled page gives back what it was given
        r.day = day_[size_t(n)]->currentIndex();
        const QTime s = start_[size_t(n)]->time(), e = end_[size_t(n)]->time();
        // A time the pickers cannot show (an hour above 23) stays as read unless edited.
        if (s != QTime(r.startHour % 24, r.startMinute % 60)) {
            r.startHour = uint8_t(s.hour());
            r.startMinute = uint8_t(s.minute());
        }
        if (e != QTime(r.endHour % 24, r.endMinute % 60)) {
            r.endHour = uint8_t(e.hour());
            r.endMinute = uint8_t(e.minute());
        }
    }
    return v;
}

} // namespace config::gui

namespace config {

// The new page is handed to parent, which owns it as a Qt child.
ConfigPage* makeTimerRecordPage(const PageContext& context, QWidget* parent)
{
    return new gui::TimerRecordPage(context, parent);
}

} // namespace config
