#pragma once
// CDateTimeEditor: a one-line date and time entry drawn by itself. The fields (day,
// month name, year, hour, minute, second, AM/PM) follow the locale's order and
// separators; a field is selected by clicking or with the arrow keys and changed by
// typing digits, the first letter of a month or of AM/PM, Up/Down, Home/End or the
// spin button. A drop-down button with a calendar picture sits beside the fields.
//
// DateTimeFields holds the editing rules without widgets; the control draws them.

#include <QDateTime>
#include <QFont>
#include <QString>
#include <QWidget>

#include <vector>

class CImageButton;
class QSpinBox;

namespace controls {

enum FieldKind : int {
    FieldNone = 0,
    FieldDay = 1,
    FieldMonth = 2,
    FieldYear = 3,
    FieldHour = 4,
    FieldMinute = 5,
    FieldSecond = 6,
    FieldAmPm = 7,
};

constexpr int kDateTimeDropDownId = 8585;
constexpr int kDateTimeSpinId = 8586;

struct DateTimeFormat {
    QString dateSep = QStringLiteral("/");
    QString timeSep = QStringLiteral(":");
    char dateOrder = '0'; // '1' day month year, '2' year month day, else month day year
    bool hour24 = true;
    bool showTime = true;
    QString am = QStringLiteral("AM");
    QString pm = QStringLiteral("PM");
};
// The user locale's separators, order, clock and AM/PM texts.
DateTimeFormat LocaleDateTimeFormat(bool showTime);

class DateTimeFields {
public:
    explicit DateTimeFields(const DateTimeFormat& format, QDateTime value = QDateTime::currentDateTime());

    const std::vector<int>& kinds() const { return m_kinds; }
    int current() const { return m_current; } // index, -1 none
    int currentKind() const { return m_current >= 0 ? m_kinds[size_t(m_current)] : FieldNone; }
    int pendingDigit() const { return m_pending; }
    const QDateTime& value() const { return m_value; }
    void setValue(const QDateTime& value) { m_value = value; }
    const DateTimeFormat& format() const { return m_format; }

    // Each returns false when the key had no effect and the control beeps.
    bool TypeDigit(int d);
    bool TypeMonthLetter(QChar key);
    bool TypeAmPmLetter(QChar key);
    bool StepField(int delta);
    void SetFieldLimit(bool last);
    void select(int index);
    void selectPrevious();
    void selectNext();
    void dropPending() { m_pending = -1; }

    // The text of field i and the separator after it.
    QString fieldText(int i) const;
    QString separatorAfter(int i) const;
    // The value as a day number (days since 30 December 1899, the time as a fraction):
    // the date, and hour and minute only while the time is shown; seconds always 0.
    double GetValue() const;

private:
    QDateTime rebuild(int year, int month, int day, int hour, int minute, int second) const;

    DateTimeFormat m_format;
    QDateTime m_value;
    std::vector<int> m_kinds;
    int m_current = 0;
    int m_pending = -1;
};

class CDateTimeEditor : public QWidget {
public:
    explicit CDateTimeEditor(QWidget* parent = nullptr, bool showTime = true);
    CDateTimeEditor(const DateTimeFormat& format, QWidget* parent);

    double GetValue() const { return m_fields.GetValue(); }
    void SetValueFromCalendar(const QDateTime& value);
    int OnCalendarClosed(int) { return 1; }
    DateTimeFields& fields() { return m_fields; }
    // Times the control beeped (a key that changed nothing).
    int beeps() const { return m_beeps; }
    QRect fieldRect(int i) const;
    CImageButton* dropDown() const { return m_dropDown; }

protected:
    void paintEvent(class QPaintEvent* e) override;
    void keyPressEvent(class QKeyEvent* e) override;
    void mousePressEvent(class QMouseEvent* e) override;
    void focusInEvent(class QFocusEvent* e) override;
    void focusOutEvent(class QFocusEvent* e) override;
    bool event(QEvent* e) override;

private:
    void init();
    void Layout();
    void beep();

    DateTimeFields m_fields;
    QFont m_font;
    QRect m_textRect;
    CImageButton* m_dropDown = nullptr;
    QSpinBox* m_spin = nullptr;
    bool m_hasFocus = false;
    int m_beeps = 0;
};

} // namespace controls
