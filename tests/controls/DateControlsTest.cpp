// The owner-drawn image button's rules, the month calendar's grid and steps, and the
// date-time editor's field editing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>

#include "controls/CalendarWnd.h"
#include "controls/DateTimeEditor.h"
#include "controls/ImageButton.h"
#include "fakes/QtTestApp.h"

using namespace controls;

namespace {
// Namespace-scope initialisation runs before main, so the environment is set up before the first
// test builds a widget. ImageButtonTest.cpp has no such line and needs this one linked into the
// same program.
const auto* const kEnvironment = testfakes::useQtApp();
}

// ---------------------------------------------------------------- image button

TEST(ImageButtonStyle, SettersAndColours)
{
    ImageButtonStyle s;
    // A refused setter must leave the old value alone: 4 is rejected and align() still gives the
    // initial 0.
    EXPECT_EQ(s.SetImageAlign(4), IBR_BAD_ALIGN);
    EXPECT_EQ(s.align(), 0);
    EXPECT_EQ(s.SetImageAlign(2), IBR_OK);
    EXPECT_EQ(s.SetButtonColor(6, Qt::red), IBR_BAD_COLOR_INDEX);
    EXPECT_EQ(s.SetPressStyle(2), IBR_BAD_PRESS_STYLE);
    EXPECT_EQ(s.SetPressStyle(1), IBR_OK);
    // The offset comes from press style 1, set just above. The refused 2 before it has left no
    // trace.
    EXPECT_EQ(s.pressOffset(), QPoint(0, 2));

    QColor c;
    ASSERT_EQ(s.SetButtonColor(IBC_BK_OUT, QColor(250, 10, 100)), IBR_OK);
    // The shift is cut for all three channels to what the nearest limit allows, so the hue is not
    // distorted. 250 has room for only 5, so 20 becomes 5 and (250, 10, 100) turns into (255, 15,
    // 105).
    EXPECT_EQ(s.ShiftButtonColor(IBC_BK_OUT, 20), IBR_OK);
    s.GetButtonColor(IBC_BK_OUT, c);
    EXPECT_EQ(c, QColor(255, 15, 105));
    // Start again from the same colour for the downward case. There the 10 sets the limit: -20
    // becomes -10, giving (240, 0, 90).
    s.SetButtonColor(IBC_BK_OUT, QColor(250, 10, 100));
    s.ShiftButtonColor(IBC_BK_OUT, -20);
    s.GetButtonColor(IBC_BK_OUT, c);
    EXPECT_EQ(c, QColor(240, 0, 90));
    EXPECT_EQ(s.ShiftButtonColor(IBC_BK_OUT, 300), IBR_WRONG_CALL);

    // The factor is the part taken away: 200 * 0.75 = 150, 100 * 0.75 = 75, 40 * 0.75 = 30. A
    // factor of 1.5 is out of range and returns the colour unchanged.
    EXPECT_EQ(DarkenColor(QColor(200, 100, 40), 0.25), QColor(150, 75, 30));
    EXPECT_EQ(DarkenColor(QColor(200, 100, 40), 1.5), QColor(200, 100, 40));

    // An overlong link is cut to 259 characters rather than refused.
    s.SetLink(std::string(300, 'x'));
    EXPECT_EQ(s.link().size(), 259u);
}

TEST(ImageButtonStyle, HoverCheckBoxAndImageChoice)
{
    ImageButtonStyle s;
    s.SetFlatStyle(false);
    s.setHover(true);
    EXPECT_FALSE(s.hover()) << "a button that is not flat never hovers";
    EXPECT_TRUE(s.drawsBorder(false));
    s.SetFlatStyle(true);
    s.setHover(false);
    EXPECT_FALSE(s.drawsBorder(false)) << "flat: no border until hovered";
    s.setHover(true);
    EXPECT_TRUE(s.drawsBorder(false));
    // Still hovered here, which selects image 0 for an ordinary button. The same call gives 1
    // below, once the button is a check box.
    EXPECT_EQ(s.imageIndex(false, true), 0);

    s.SetCheckBox(true);
    EXPECT_EQ(s.imageIndex(false, true), 1) << "hovering leaves a check box's image";
    // In check box mode each click flips the checked state, and the drawn state follows it:
    // checked is drawn pressed, unchecked is not.
    s.click();
    EXPECT_EQ(s.GetChecked(), 1);
    EXPECT_TRUE(s.drawnPressed(false));
    s.click();
    EXPECT_EQ(s.GetChecked(), 0);
    EXPECT_FALSE(s.drawnPressed(false));
}

TEST(ImageButtonStyle, PlaceImage)
{
    ImageButtonStyle s;
    const QRect item(0, 0, 100, 30);
    QRect caption = item;
    // The image stands 3 pixels from the left and is centred vertically: (30 - 16) / 2 = 7. The
    // caption rectangle is changed in place and now starts behind the image, at 3 + 16 = 19.
    EXPECT_EQ(s.placeImage(true, item, caption, false, 16, 16), QRect(3, 7, 16, 16));
    EXPECT_EQ(caption.left(), 19);
    // placeImage has moved the caption's left edge, so it is reset before the next case.
    caption = item;
    // Without a caption the image is centred, (100 - 16) / 2 = 42 across and 7 down. The pressed
    // state then moves it by one pixel each way, to (43, 8).
    EXPECT_EQ(s.placeImage(false, item, caption, true, 16, 16), QRect(43, 8, 16, 16));
    s.SetImageAlign(3);
    // Alignment 3 ignores the margin and the centring, and puts the image at the item's own
    // corner.
    EXPECT_EQ(s.placeImage(true, item, caption, false, 16, 16), QRect(0, 0, 16, 16));
}

TEST(ImageButton, GreyAndDarkerCopiesKeepTheTransparentColour)
{
    QImage img(2, 1, QImage::Format_ARGB32);
    img.setPixel(0, 0, qRgb(255, 0, 0));
    img.setPixel(1, 0, qRgb(100, 200, 40));
    // Red is the transparent colour here and must come through unconverted. If it were turned
    // grey, it would no longer match the colour key and would be painted.
    const QImage grey = greyImage(img, qRgb(255, 0, 0));
    EXPECT_EQ(grey.pixel(0, 0), qRgb(255, 0, 0));
    // Weighted brightness, cut to a whole number: 29.9 + 117.4 + 4.56 = 151.86 gives 151. A
    // rounding conversion would give 152 and fail.
    const int g = int(0.299 * 100 + 0.587 * 200 + 0.114 * 40);
    EXPECT_EQ(grey.pixel(1, 0), qRgb(g, g, g));
    EXPECT_EQ(darkerImage(img, qRgb(255, 0, 0)).pixel(1, 0), qRgb(75, 150, 30));
}

// ---------------------------------------------------------------- month calendar

TEST(Calendar, DatesAndWeekdays)
{
    EXPECT_EQ(DaysInMonth(2, 2004), 29);
    // 2100 divides by 100 but not by 400, so it is no leap year, while 2000 divides by 400 and is
    // one.
    EXPECT_EQ(DaysInMonth(2, 2100), 28);
    EXPECT_EQ(DaysInMonth(2, 2000), 29);
    // The second argument switches the century rule on. Without it 1900 counts as a leap year
    // because it divides by 4.
    EXPECT_TRUE(IsLeapYear(1900, false));
    EXPECT_FALSE(IsLeapYear(1900, true));
    // DayOfWeek counts from Sunday as 0, while Qt counts Monday 1 to Sunday 7. The remainder by 7
    // turns Qt's 7 into 0 and leaves the other days as they are.
    for (const QDate d : {QDate(2004, 3, 31), QDate(2026, 12, 12), QDate(2000, 1, 1), QDate(2100, 3, 1)})
        EXPECT_EQ(DayOfWeek(d.day(), d.month(), d.year(), true), d.dayOfWeek() % 7) << d.toString().toStdString();
    // The setting counts from Monday as '0' and the calendar from Sunday as 0, so the digit moves
    // up by one and wraps: 6 + 1 = 7 becomes 0. A character outside the range falls back to
    // Monday.
    EXPECT_EQ(FirstWeekdayFromSetting('0'), 1); // Monday
    EXPECT_EQ(FirstWeekdayFromSetting('6'), 0); // Sunday
    EXPECT_EQ(FirstWeekdayFromSetting(' '), 1); // outside the setting's range
}

TEST(Calendar, GridStartsAtTheHeadersWeekday)
{
    // A day in neither of the tested months, so that today cannot fall on a cell checked below.
    const QDate today(2000, 1, 1);
    // August 2021 starts on a Sunday, May 2021 on a Saturday.
    CalendarCells sunday = FillDays(QDate(2021, 8, 10), 0, today);
    // With the 1st in cell 0, day n sits in cell n - 1, so the chosen 10th is cell 9.
    EXPECT_EQ(sunday[0].day, 1);
    EXPECT_EQ(sunday[9].state, CellState::Chosen);
    CalendarCells saturday = FillDays(QDate(2021, 5, 1), 0, today);
    for (int j = 0; j < 6; ++j)
        EXPECT_EQ(saturday[size_t(j)].state, CellState::Outside) << j;
    // A Saturday is six columns after Sunday, so cells 0 to 5 lie before the month and the 1st
    // lands in cell 6.
    EXPECT_EQ(saturday[6].day, 1);
    // A Monday week: the Sunday 1 August sits in the last column, under Sunday's name.
    CalendarCells monday = FillDays(QDate(2021, 8, 10), 1, today);
    EXPECT_EQ(monday[6].day, 1);
    EXPECT_EQ(monday[5].state, CellState::Outside);
    // The hit test reads the same cells: the centre of cell 6 picks the 1st.
    EXPECT_EQ(monday[size_t(CalendarHitCell(monday, CalendarCellRect(6).center()))].day, 1);
    // Cell 0 of the Monday grid belongs to no day of August, so a point in its middle hits
    // nothing.
    EXPECT_EQ(CalendarHitCell(monday, CalendarCellRect(0).center()), -1);

    // The names must turn with the grid's first weekday, or the days would stand under the wrong
    // header. Qt's day 1 is Monday and day 7 is Sunday.
    CCalendarWnd wnd(nullptr, 1);
    EXPECT_EQ(wnd.weekdayNames()[0], QLocale().dayName(1, QLocale::ShortFormat));
    EXPECT_EQ(wnd.weekdayNames()[6], QLocale().dayName(7, QLocale::ShortFormat));
}

TEST(Calendar, StepsAndPick)
{
    const QDate today(2026, 12, 12);
    // A step to a shorter month limits the day to that month's last one, here 29 February in a
    // leap year. The 7 seconds are dropped as well.
    EXPECT_EQ(CalendarStep(QDateTime(QDate(2004, 3, 31), QTime(9, 5, 7)), kCalendarPrevMonthId, today),
              QDateTime(QDate(2004, 2, 29), QTime(9, 5, 0)));
    EXPECT_EQ(CalendarStep(QDateTime(QDate(2005, 3, 31), QTime(9, 5)), kCalendarPrevMonthId, today).date(),
              QDate(2005, 2, 28));
    EXPECT_EQ(CalendarStep(QDateTime(QDate(2005, 1, 15), QTime()), kCalendarPrevMonthId, today).date(),
              QDate(2004, 12, 15));
    EXPECT_EQ(CalendarStep(QDateTime(QDate(2005, 12, 15), QTime()), kCalendarNextMonthId, today).date(),
              QDate(2006, 1, 15));
    // A year step needs the same limit: 29 February 2004 has no counterpart in 2005 and becomes
    // the 28th.
    EXPECT_EQ(CalendarStep(QDateTime(QDate(2004, 2, 29), QTime()), kCalendarNextYearId, today).date(),
              QDate(2005, 2, 28));

    CCalendarWnd wnd(nullptr, 0);
    // A fixed today makes the Today button independent of the clock. It has to equal the date set
    // below for the click to change nothing.
    wnd.setToday(today);
    QDateTime reported;
    bool closed = false;
    wnd.onValue = [&](const QDateTime& v) { reported = v; };
    wnd.onClosed = [&] { closed = true; };
    wnd.SetDateTime(QDateTime(today, QTime(14, 30, 0)));
    // Taken after SetDateTime, so that only repaints caused by the buttons are counted.
    const int repaints = wnd.repaints();
    wnd.button(kCalendarTodayId)->click(); // same value: nothing changes
    EXPECT_EQ(wnd.repaints(), repaints);
    wnd.button(kCalendarPrevMonthId)->click();
    EXPECT_EQ(reported, QDateTime(QDate(2026, 11, 12), QTime(14, 30, 0)));
    EXPECT_EQ(wnd.repaints(), repaints + 1);

    // Pick the 3rd of November 2026 (a Tuesday: cell 2 in a Sunday week).
    ASSERT_EQ(wnd.cells()[2].day, 3);
    // The global position is left at zero, so the pick has to come from the local one.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(CalendarCellRect(2).center()), QPointF(), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&wnd, &press);
    EXPECT_EQ(reported.date(), QDate(2026, 11, 3));
    EXPECT_TRUE(closed);
}

// ---------------------------------------------------------------- date-time editor

namespace {
// Sets only the date order and the clock. The rest keeps its defaults, which include showing the
// time fields.
DateTimeFormat format(char order, bool hour24)
{
    DateTimeFormat f;
    f.dateOrder = order;
    f.hour24 = hour24;
    return f;
}
// Position of a field in the current format, or -1 when the format has none, such as FieldAmPm on
// a 24-hour clock. The tests pass the result straight to select(), so they ask only for fields the
// format has.
int indexOf(const DateTimeFields& f, int kind)
{
    for (size_t i = 0; i < f.kinds().size(); ++i)
        if (f.kinds()[i] == kind)
            return int(i);
    return -1;
}
} // namespace

TEST(DateTimeFields, FieldOrderByLocale)
{
    EXPECT_EQ(DateTimeFields(format('1', true)).kinds(),
              (std::vector<int>{FieldDay, FieldMonth, FieldYear, FieldHour, FieldMinute, FieldSecond}));
    // The 12-hour clock adds its am/pm field at the end, so the indexes of the others do not move.
    EXPECT_EQ(DateTimeFields(format('0', false)).kinds(),
              (std::vector<int>{FieldMonth, FieldDay, FieldYear, FieldHour, FieldMinute, FieldSecond, FieldAmPm}));
    DateTimeFormat noTime = format('2', true);
    noTime.showTime = false;
    EXPECT_EQ(DateTimeFields(noTime).kinds(), (std::vector<int>{FieldYear, FieldMonth, FieldDay}));
}

TEST(DateTimeFields, TypingDigits)
{
    // A day-first format, so field 0 is the day. In February 2004 the typed 31 is limited to 29.
    DateTimeFields f(format('1', true), QDateTime(QDate(2004, 2, 10), QTime(10, 20, 30)));
    f.select(0);
    f.TypeDigit(3);
    f.TypeDigit(1);
    EXPECT_EQ(f.value().date(), QDate(2004, 2, 29));
    EXPECT_EQ(f.current(), 1) << "a complete entry moves to the next field";

    // A leading 0 keeps the old day (day 0 is no date) until the second digit.
    f.select(0);
    f.TypeDigit(0);
    EXPECT_EQ(f.value().date(), QDate(2004, 2, 29));
    EXPECT_TRUE(f.value().isValid());
    f.TypeDigit(7);
    EXPECT_EQ(f.value().date(), QDate(2004, 2, 7));

    // Typed years go into the current century, so the expectation is taken from the clock: 2026 /
    // 100 * 100 = 2000, then 2007 after the 7 and 2075 after the 5.
    const int year = QDate::currentDate().year() / 100 * 100;
    f.select(indexOf(f, FieldYear));
    f.TypeDigit(7);
    EXPECT_EQ(f.value().date().year(), year + 7);
    f.TypeDigit(5);
    EXPECT_EQ(f.value().date().year(), year + 75);

    // 99 is limited to 59. The second 9 must still go to the minutes: had the first one completed
    // the field, the seconds would have changed from 30.
    f.select(indexOf(f, FieldMinute));
    f.TypeDigit(9);
    f.TypeDigit(9);
    EXPECT_EQ(f.value().time().minute(), 59);
    EXPECT_EQ(f.value().time().second(), 30) << "seconds kept";
}

TEST(DateTimeFields, TwelveHourClock)
{
    DateTimeFields f(format('0', false), QDateTime(QDate(2020, 5, 5), QTime(15, 0, 0)));
    const int hour = indexOf(f, FieldHour);
    f.select(hour);
    f.TypeDigit(4); // a leading digit other than 1 completes at once, in the afternoon
    EXPECT_EQ(f.value().time().hour(), 16);
    EXPECT_EQ(f.current(), hour + 1);
    // The half of the day comes from the value before typing. It is 16 o'clock, so 12 counts as 12
    // + 12 = 24, which wraps to 0. That leaves a morning hour, which the next entry starts from.
    f.select(hour);
    f.TypeDigit(1);
    f.TypeDigit(2);
    EXPECT_EQ(f.value().time().hour(), 0) << "12 in the afternoon is midnight";
    f.select(hour);
    f.TypeDigit(1);
    f.TypeDigit(2);
    EXPECT_EQ(f.value().time().hour(), 12) << "12 in the morning is noon";

    f.select(indexOf(f, FieldAmPm));
    // The letter moves the hour by 12 and keeps the rest, from 12 to 0 and back. Small and capital
    // letters both work.
    EXPECT_TRUE(f.TypeAmPmLetter(QLatin1Char('a')));
    EXPECT_EQ(f.value().time().hour(), 0);
    f.TypeAmPmLetter(QLatin1Char('P'));
    EXPECT_EQ(f.value().time().hour(), 12);
}

TEST(DateTimeFields, StepsAndLimits)
{
    DateTimeFields f(format('1', true), QDateTime(QDate(2099, 4, 1), QTime(10, 59, 0)));
    f.select(indexOf(f, FieldYear));
    EXPECT_FALSE(f.StepField(1)) << "2099 stays and beeps";
    f.select(indexOf(f, FieldMinute));
    // The minute wraps within its own field, from 59 to 0, where the year above stops at its limit
    // and returns false.
    EXPECT_TRUE(f.StepField(1));
    EXPECT_EQ(f.value().time().minute(), 0);
    f.select(indexOf(f, FieldDay));
    // The day wraps inside April, from the 1st to the 30th, without touching the month. The next
    // step relies on this being the month's last day.
    EXPECT_TRUE(f.StepField(-1));
    EXPECT_EQ(f.value().date(), QDate(2099, 4, 30));
    f.select(indexOf(f, FieldMonth));
    EXPECT_TRUE(f.StepField(-1)); // last day stays the last day
    EXPECT_EQ(f.value().date(), QDate(2099, 3, 31));
    // Moves the selected field to its lowest value, or with true to its highest. The month is
    // still selected, so it becomes January, and the 31st is kept.
    f.SetFieldLimit(false);
    EXPECT_EQ(f.value().date(), QDate(2099, 1, 31));
    f.select(indexOf(f, FieldSecond));
    f.SetFieldLimit(true);
    EXPECT_EQ(f.value().time().second(), 59);
    f.selectNext();
    EXPECT_EQ(f.current(), 0) << "from the last field to the first";
    f.selectPrevious();
    EXPECT_EQ(f.current(), int(f.kinds().size()) - 1);
}

TEST(DateTimeFields, MonthLetters)
{
    // Month letters are matched against the locale's names, so the test fixes English, where
    // January, June and July share a J.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    DateTimeFields f(format('1', true), QDateTime(QDate(2021, 1, 31), QTime(1, 2, 3)));
    f.select(indexOf(f, FieldMonth));
    // The search begins after the current month and wraps round the year, so repeated J's go from
    // January to June, to July and back to January.
    EXPECT_TRUE(f.TypeMonthLetter(QLatin1Char('j')));
    EXPECT_EQ(f.value().date(), QDate(2021, 6, 30)) << "the last day stays the last day";
    f.TypeMonthLetter(QLatin1Char('J'));
    EXPECT_EQ(f.value().date().month(), 7);
    f.TypeMonthLetter(QLatin1Char('J'));
    EXPECT_EQ(f.value().date().month(), 1);
    EXPECT_FALSE(f.TypeMonthLetter(QLatin1Char('Q')));
    // The default locale belongs to the whole process and other tests read it. The checks above
    // are EXPECTs, which do not return early, so this line is reached even when one fails.
    QLocale::setDefault(QLocale::system());
}

TEST(DateTimeEditor, KeysOnTheWidget)
{
    CDateTimeEditor editor(format('1', true), nullptr);
    editor.fields().setValue(QDateTime(QDate(2099, 4, 1), QTime(10, 20, 0)));
    editor.fields().select(2); // year
    // The year is already at its upper limit of 2099, so the key changes nothing and counts one
    // beep.
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(&editor, &up);
    EXPECT_EQ(editor.beeps(), 1);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(&editor, &left);
    EXPECT_EQ(editor.fields().current(), 1);
    // Left has moved from the year to the month, so End picks December. The day was not the last
    // of April and stays the 1st.
    QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
    QApplication::sendEvent(&editor, &end);
    EXPECT_EQ(editor.fields().value().date().month(), 12);
    EXPECT_GT(editor.width(), 35);
    EXPECT_EQ(editor.dropDown()->geometry().x(), editor.width() - 34);
    const double v = editor.GetValue();
    // The value counts days from 30 December 1899, with the time as a fraction of a day: 10:20 is
    // 620 of 1440 minutes, about 0.43.
    EXPECT_DOUBLE_EQ(v, double(QDate(1899, 12, 30).daysTo(QDate(2099, 12, 1))) + (10 * 60 + 20) / 1440.0);
}
