/*
 * Computes the day grid of a month and shows it in a frameless window where buttons step the date
 * and a click picks a day. The free functions do the calendar arithmetic without any widget; the
 * window keeps one value and a cell array derived from it. Whatever changes the value, the first
 * weekday or today's date has to refill the cells, since painting and hit testing read only those.
 * A new value goes to the owner through onValue, and a picked day also closes the window.
 */
#include "controls/CalendarWnd.h"

#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace controls {

// The century rule decides February: 1900 has 28 days, 2000 has 29. A month outside 1 to 12 gives
// 31 instead of reading past the table.
int DaysInMonth(int month, int year)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return 31;
    if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0))
        return 29;
    return kDays[month - 1];
}

// With gregorian false every fourth year is a leap year, as in the Julian calendar, so 1900 counts
// as one there.
bool IsLeapYear(int year, bool gregorian)
{
    if (year % 4 != 0)
        return false;
    return !gregorian || year % 400 == 0 || year % 100 != 0;
}

// January and February are counted as the last months of the year before, which puts the leap day
// at the end of the counted year. For 1 March 2024: y is 2024, m is 2, a is 1 + 2024 + 506 = 2531,
// and (2531 + 5 + 2 - 20) % 7 is 5, a Friday.
int DayOfWeek(int day, int month, int year, bool gregorian)
{
    const int y = year - (14 - month) / 12;
    const int m = (372 - ((14 - month) % 12) * 31) / 12;
    const int a = day + y + y / 4;
    const int r = gregorian ? (a + y / 400 + m - y / 100) % 7 : (m + a + 5) % 7;
    // The remainder of a negative sum is negative in C++; this brings it back into 0 to 6.
    return (r + 7) % 7;
}

// '0' is character 48 and gives 1 (Monday); '6' is 54 and wraps to 0 (Sunday). A negative
// remainder falls back to Monday.
int FirstWeekdayFromSetting(char c)
{
    const int r = (int(c) - 47) % 7;
    return r >= 0 && r <= 6 ? r : 1;
}

CalendarCells FillDays(const QDate& shown, int firstWeekday, const QDate& today)
{
    CalendarCells cells{};
    const int length = DaysInMonth(shown.month(), shown.year());
    // The number of blank cells before the 1st. March 2024 begins on a Friday (5); with Monday (1)
    // as first column that is (5 - 1 + 7) % 7 = 4, so cells 4 to 34 hold days 1 to 31. The largest
    // case, 6 blanks and 31 days, still fits in 42 cells.
    const int start = (DayOfWeek(1, shown.month(), shown.year(), true) - firstWeekday + 7) % 7;
    int day = 0;
    for (int j = 0; j < kCalendarCells; ++j) {
        CalendarCell& c = cells[size_t(j)];
        if (j >= start && day < length) {
            ++day;
            c.day = day;
            c.state = day == shown.day() ? CellState::Chosen : CellState::InMonth;
        } else {
            // Cells after the month keep its last day number, so the state and not the number
            // tells whether a cell belongs to the month.
            c.day = j < start ? 0 : day;
            c.state = CellState::Outside;
        }
        c.today = j >= start && day == today.day() && shown.month() == today.month() && shown.year() == today.year();
    }
    return cells;
}

// Columns are 26 pixels apart and rows 19, counted from (9, 46); cell 8 starts at (35, 65). The
// two-point QRect includes both corners, so neighbouring rectangles overlap slightly and share
// their grid lines.
QRect CalendarCellRect(int j)
{
    const int col = j % 7, row = j / 7;
    const int left = 9 + col * 26, top = 46 + row * 19;
    return QRect(QPoint(left, top), QPoint(left + 27, top + 20));
}

QRect CalendarHitRect(int j) { return CalendarCellRect(j).translated(-1, -1); }

// Neighbouring hit rectangles also overlap by a pixel: x = 34 lies in columns 0 and 1. The lowest
// matching index wins, but cells outside the month are skipped first and never take a click from a
// real day.
int CalendarHitCell(const CalendarCells& cells, QPoint point)
{
    for (int j = 0; j < kCalendarCells; ++j) {
        const CalendarCell& c = cells[size_t(j)];
        if (c.state != CellState::Outside && c.day != 0) {
            const QRect r = CalendarHitRect(j);
            // The rectangle's right and bottom edges are outside it.
            if (point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom())
                return j;
        }
    }
    return -1;
}

QDateTime CalendarStep(const QDateTime& shown, int buttonId, const QDate& today)
{
    int day = shown.date().day(), month = shown.date().month(), year = shown.date().year();
    switch (buttonId) {
    case kCalendarTodayId:
        day = today.day();
        month = today.month();
        year = today.year();
        break;
    case kCalendarPrevMonthId:
        if (--month < 1) {
            month = 12;
            --year;
        }
        break;
    case kCalendarNextMonthId:
        if (++month > 12) {
            month = 1;
            ++year;
        }
        break;
    case kCalendarPrevYearId: --year; break;
    case kCalendarNextYearId: ++year; break;
    default: return shown;
    }
    // Limited only after month and year are final: from 31 March 2024 one month back gives 29
    // February, and a year further back gives 28 February 2023. Without it QDate would be invalid.
    day = std::min(day, DaysInMonth(month, year));
    return QDateTime(QDate(year, month, day), QTime(shown.time().hour(), shown.time().minute(), 0));
}

CCalendarWnd::CCalendarWnd(QWidget* owner, int firstWeekday)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), m_value(QDateTime::currentDateTime()),
      m_today(QDate::currentDate())
{
    resize(200, 180);
    if (firstWeekday < 0 || firstWeekday > 6) {
        // Qt counts Monday 1 .. Sunday 7; the setting counts Monday 0 .. Sunday 6.
        const int setting = int(QLocale().firstDayOfWeek()) - 1;
        firstWeekday = FirstWeekdayFromSetting(char('0' + setting));
    }
    m_firstWeekday = firstWeekday;
    m_titleFont = QFont(QStringLiteral("Arial"), 9);
    m_nameFont = QFont(QStringLiteral("Arial"), 9);
    m_nameFont.setStretch(QFont::Condensed);
    m_dayFont = QFont(QStringLiteral("Arial"), 8);
    m_dayFont.setItalic(true);
    m_todayFont = m_dayFont;
    m_todayFont.setBold(true);
    m_todayFont.setUnderline(true);

    // The right-hand buttons are placed from the width, so the resize above has to come first.
    const int r = width();
    // The rows stand in the order of the consecutive ids, because button() finds a button by its
    // id's distance from kCalendarTodayId.
    const struct {
        int id;
        const char* caption;
        int from, to;
    } buttons[5] = {{kCalendarTodayId, "D", 5, 30},
                    {kCalendarPrevMonthId, "<", 35, 50},
                    {kCalendarNextMonthId, ">", r - 83, r - 68},
                    {kCalendarPrevYearId, "<", r - 67, r - 52},
                    {kCalendarNextYearId, ">", r - 20, r - 5}};
    for (int i = 0; i < 5; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(buttons[i].caption), this);
        b->setGeometry(buttons[i].from, 5, buttons[i].to - buttons[i].from, 15);
        b->setFocusPolicy(Qt::NoFocus);
        const int id = buttons[i].id;
        connect(b, &QPushButton::clicked, this, [this, id] { onButton(id); });
        m_buttons[size_t(i)] = b;
    }
    const QLocale locale;
    for (int i = 0; i < 7; ++i) {
        const int w = (i + m_firstWeekday) % 7; // 0 Sunday
        // QLocale numbers Sunday 7, not 0.
        m_names[size_t(i)] = locale.dayName(w == 0 ? 7 : w, QLocale::ShortFormat);
    }
    FillDaysNow();
    setFocus();
}

QPushButton* CCalendarWnd::button(int id) const
{
    const int i = id - kCalendarTodayId;
    return i >= 0 && i < 5 ? m_buttons[size_t(i)] : nullptr;
}

QDate CCalendarWnd::today() const { return m_today; }

void CCalendarWnd::FillDaysNow() { m_cells = FillDays(m_value.date(), m_firstWeekday, m_today); }

void CCalendarWnd::SetDateTime(const QDateTime& value)
{
    m_value = value;
    FillDaysNow();
    if (onValue)
        onValue(m_value);
}

void CCalendarWnd::SetDate(int year, int month, int day)
{
    m_value.setDate(QDate(year, month, day));
    FillDaysNow();
    if (onValue)
        onValue(m_value);
}

void CCalendarWnd::SetBackgroundColor(QColor color)
{
    m_background = color;
    update();
}

// The owner is told before the window hides. The window is only hidden, not destroyed, so it can
// be shown again.
void CCalendarWnd::Close()
{
    if (onClosed)
        onClosed();
    hide();
}

// An unknown id, or a step that gives the same value, neither reports to the owner nor repaints.
void CCalendarWnd::onButton(int id)
{
    const QDateTime next = CalendarStep(m_value, id, m_today);
    if (next == m_value)
        return;
    SetDateTime(next);
    ++m_repaints;
    update();
}

void CCalendarWnd::mousePressEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (!rect().contains(p)) {
        Close();
        return;
    }
    const int hit = CalendarHitCell(m_cells, p);
    if (hit < 0)
        return; // the chosen cell stays as it was
    // The value is reported before the close, so the owner has the new date by the time onClosed
    // runs. The time of day is kept.
    SetDate(m_value.date().year(), m_value.date().month(), m_cells[size_t(hit)].day);
    Close();
}

void CCalendarWnd::keyPressEvent(QKeyEvent* e)
{
    e->accept(); // keys are taken and ignored
}

void CCalendarWnd::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int right = width();
    p.fillRect(rect(), m_background);
    p.setPen(QColor(120, 160, 160));
    p.setBrush(m_background);
    p.drawRect(QRect(QPoint(0, 4), QPoint(right - 1, height() - 1)));
    // Painted after the border, whose top edge at y = 4 it covers.
    p.fillRect(QRect(0, 0, right, 24), palette().color(QPalette::Button));
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(0, 0, right - 1, 0);
    p.setPen(palette().color(QPalette::Dark));
    p.drawLine(0, 23, right - 1, 23);

    const QLocale locale;
    p.setFont(m_titleFont);
    p.setPen(QColor(50, 50, 50));
    p.drawText(QRect(51, 4, 64, 16), Qt::AlignHCenter | Qt::AlignTop, locale.monthName(m_value.date().month()));
    p.drawText(QRect(right - 80, 4, 60, 16), Qt::AlignRight | Qt::AlignTop, QString::number(m_value.date().year()));

    p.setFont(m_nameFont);
    p.setPen(QColor(120, 160, 160));
    for (int i = 0; i < 7; ++i) {
        const int left = 8 + i * 26, r = left + 27;
        p.drawText(QRect(left, 28, r - left - 3, 14), Qt::AlignHCenter | Qt::AlignTop, m_names[size_t(i)]);
    }
    p.drawLine(5, 42, right - 5, 42);

    for (int j = 0; j < kCalendarCells; ++j) {
        const CalendarCell& c = m_cells[size_t(j)];
        // Qt strokes an outline one pixel beyond the rectangle's width and height; the trim puts
        // the right and bottom lines on the cell's own edges.
        const QRect r = CalendarCellRect(j).adjusted(0, 0, -1, -1);
        const bool chosen = c.state == CellState::Chosen;
        p.setPen(chosen ? palette().color(QPalette::Dark) : palette().color(QPalette::Midlight));
        p.setBrush(m_background);
        p.drawRect(r);
        if (c.state == CellState::Outside)
            continue;
        QColor text = chosen ? QColor(150, 150, 150) : QColor(50, 50, 50);
        // With Monday first (1) this is column 6, with Sunday first (0) column 0.
        if (j % 7 == (7 - m_firstWeekday) % 7) // the Sunday column
            text = chosen ? QColor(200, 120, 120) : QColor(200, 0, 0);
        p.setPen(text);
        p.setFont(c.today ? m_todayFont : m_dayFont);
        p.drawText(r.adjusted(0, 3, 0, 0), Qt::AlignHCenter | Qt::AlignTop, QString::number(c.day));
    }
}

} // namespace controls
