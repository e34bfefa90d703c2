#pragma once
// CCalendarWnd: a small tool window showing one month as a grid of day cells under a
// title with month and year; the user steps by month or year, jumps to today and picks
// a day, which is reported to the owner (a date-time editor).
//
// The weekday header starts at the locale's first weekday, and so does the grid: the
// 1st of the month sits in the column of its weekday counted from that first weekday,
// and the hit test reads the same cells, so names, days and clicks agree.

#include <QDateTime>
#include <QFont>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

class QPushButton;

namespace controls {

constexpr int kCalendarCells = 42;
constexpr int kCalendarTodayId = 8580;
constexpr int kCalendarPrevMonthId = 8581;
constexpr int kCalendarNextMonthId = 8582;
constexpr int kCalendarPrevYearId = 8583;
constexpr int kCalendarNextYearId = 8584;

int DaysInMonth(int month, int year);
bool IsLeapYear(int year, bool gregorian);
// 0 Sunday .. 6 Saturday.
int DayOfWeek(int day, int month, int year, bool gregorian);
// The locale's first-day-of-week setting (0 Monday .. 6 Sunday) as 0 Sunday .. 6
// Saturday: (c - 47) mod 7 of its first character; another value gives 1 (Monday).
int FirstWeekdayFromSetting(char c);

enum class CellState : uint8_t { Chosen = 0, InMonth = 1, Outside = 2 };
struct CalendarCell {
    int day = 0;
    CellState state = CellState::Outside;
    bool today = false;
};
using CalendarCells = std::array<CalendarCell, kCalendarCells>;

// The 42 cells of the month of shown, the first column being firstWeekday.
CalendarCells FillDays(const QDate& shown, int firstWeekday, const QDate& today);
// The painted rectangle of cell j, and the hit-test rectangle (one pixel left and up).
QRect CalendarCellRect(int j);
QRect CalendarHitRect(int j);
// The cell whose hit rectangle holds the point and that holds a day of the month, or -1.
int CalendarHitCell(const CalendarCells& cells, QPoint point);
// The value after a month/year button or "today" (hour and minute kept, seconds 0,
// the day limited to the new month's length).
QDateTime CalendarStep(const QDateTime& shown, int buttonId, const QDate& today);

class CCalendarWnd : public QWidget {
public:
    // firstWeekday: 0 Sunday .. 6 Saturday; -1 takes the user locale's.
    explicit CCalendarWnd(QWidget* owner = nullptr, int firstWeekday = -1);

    void SetDate(int year, int month, int day);
    void SetDateTime(const QDateTime& value);
    QDateTime GetDateTime() const { return m_value; }
    void SetBackgroundColor(QColor color);
    void Close();

    // The owner's side: told the value (SetValueFromCalendar) and the close.
    std::function<void(const QDateTime&)> onValue;
    std::function<void()> onClosed;

    const CalendarCells& cells() const { return m_cells; }
    int firstWeekday() const { return m_firstWeekday; }
    const std::array<QString, 7>& weekdayNames() const { return m_names; }
    QPushButton* button(int id) const;
    // Repaints asked for since construction (a step that changes nothing asks for none).
    int repaints() const { return m_repaints; }
    QDate today() const;
    // Tests fix the date that counts as today.
    void setToday(const QDate& date)
    {
        m_today = date;
        FillDaysNow();
    }

protected:
    void paintEvent(class QPaintEvent* e) override;
    void mousePressEvent(class QMouseEvent* e) override;
    void keyPressEvent(class QKeyEvent* e) override;

private:
    void FillDaysNow();
    void onButton(int id);

    QColor m_background = Qt::black;
    QDateTime m_value;
    QDate m_today;
    CalendarCells m_cells{};
    int m_firstWeekday = 0;
    std::array<QString, 7> m_names;
    std::array<QPushButton*, 5> m_buttons{};
    QFont m_titleFont, m_nameFont, m_dayFont, m_todayFont;
    int m_repaints = 0;
};

} // namespace controls
