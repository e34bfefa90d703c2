/*
 * Edits a date, optionally with a time, as a row of separately selectable text fields.
 * DateTimeFields holds the value, the field order, the selected index and a half-typed number, and
 * does all the editing without a widget. CDateTimeEditor turns keys, clicks and spin arrows into
 * calls on it, repaints, and beeps when an edit is refused. Sizing, painting and hit testing all
 * measure the same field texts and separators in the same font, so a change to one has to be made
 * in the others.
 */
#include "controls/DateTimeEditor.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QPainter>
#include <QSpinBox>

#include "controls/CalendarWnd.h"
#include "controls/ImageButton.h"

namespace controls {

// Reduces the locale's short patterns to a field order, two separators and a 12 or 24 hour clock.
// "dd.MM.yyyy" gives order '1' with ".", "yyyy-MM-dd" gives '2' with "-", and "M/d/yy" gives '0'
// with "/".
DateTimeFormat LocaleDateTimeFormat(bool showTime)
{
    const QLocale locale;
    DateTimeFormat f;
    f.showTime = showTime;
    const QString date = locale.dateFormat(QLocale::ShortFormat);
    const qsizetype d = date.indexOf(QLatin1Char('d')), m = date.indexOf(QLatin1Char('M')),
                    y = date.indexOf(QLatin1Char('y'));
    f.dateOrder = (d >= 0 && d < m) ? '1' : (y >= 0 && y < m) ? '2' : '0';
    // Only the first character that is not a letter counts, and it is used between all date
    // fields. A pattern without one leaves the separator that DateTimeFormat starts with.
    for (QChar c : date)
        if (!c.isLetter()) {
            f.dateSep = QString(c);
            break;
        }
    const QString time = locale.timeFormat(QLocale::ShortFormat);
    // Qt marks a 12-hour pattern with an "AP" or "a" placeholder, so the letter a in either case
    // decides.
    f.hour24 = !time.contains(QLatin1Char('a'), Qt::CaseInsensitive);
    for (QChar c : time)
        if (!c.isLetter()) {
            f.timeSep = QString(c);
            break;
        }
    f.am = locale.amText().toUpper();
    f.pm = locale.pmText().toUpper();
    return f;
}

// The order built here is also the order in which the arrow keys and completed digits move through
// the fields. AM/PM exists only when the time is shown on a 12-hour clock.
DateTimeFields::DateTimeFields(const DateTimeFormat& format, QDateTime value) : m_format(format), m_value(value)
{
    if (format.dateOrder == '1')
        m_kinds = {FieldDay, FieldMonth, FieldYear};
    else if (format.dateOrder == '2')
        m_kinds = {FieldYear, FieldMonth, FieldDay};
    else
        m_kinds = {FieldMonth, FieldDay, FieldYear};
    if (format.showTime) {
        m_kinds.insert(m_kinds.end(), {FieldHour, FieldMinute, FieldSecond});
        if (!format.hour24)
            m_kinds.push_back(FieldAmPm);
    }
}

// Milliseconds are not passed on, so a rebuilt value always has 0 there.
QDateTime DateTimeFields::rebuild(int year, int month, int day, int hour, int minute, int second) const
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// An index out of range means that no field is selected, stored as -1.
void DateTimeFields::select(int index) { m_current = (index >= 0 && index < int(m_kinds.size())) ? index : -1; }

void DateTimeFields::selectPrevious()
{
    if (m_kinds.empty())
        return;
    // Both the first field and no selection (-1) lead to the last field.
    m_current = m_current <= 0 ? int(m_kinds.size()) - 1 : m_current - 1;
}

void DateTimeFields::selectNext()
{
    if (m_kinds.empty())
        return;
    m_current = (m_current < 0 || m_current + 1 >= int(m_kinds.size())) ? 0 : m_current + 1;
}

// Numbers are typed in up to two digits. The first is applied at once and remembered in m_pending;
// the second is joined to it, ends the number and moves the selection on. For the day, 2 and then
// 5 shows day 2, then day 25, and selects the next field.
bool DateTimeFields::TypeDigit(int d)
{
    const QDate date = m_value.date();
    const QTime time = m_value.time();
    int year = date.year(), month = date.month(), day = date.day();
    int hour = time.hour(), minute = time.minute(), second = time.second();
    const bool pending = m_pending >= 0;
    const int n = pending ? m_pending * 10 + d : d;
    bool complete = pending;
    switch (currentKind()) {
    case FieldDay:
        // A first digit 0 waits for the second: day 0 is no date.
        if (n >= 1)
            day = std::min(n, DaysInMonth(month, year));
        break;
    case FieldYear: year = (QDate::currentDate().year() / 100) * 100 + n; break;
    case FieldHour:
        if (m_format.hour24) {
            // 2 and then 9 gives 29, which becomes 23.
            hour = std::min(n, 23);
        } else {
            // 1-12 as typed; in the afternoon the same hour after noon (12 then is midnight).
            const int h = n > 12 ? d : n;
            hour = hour >= 12 ? (h + 12) % 24 : h;
            // No hour up to 12 begins with a digit from 2 to 9, so the field does not wait for a
            // second one.
            if (!pending && d != 1)
                complete = true;
        }
        break;
    case FieldMinute: minute = std::min(n, 59); break;
    case FieldSecond: second = std::min(n, 59); break;
    default: return true; // month and AM/PM take no digits
    }
    m_value = rebuild(year, month, day, hour, minute, second);
    if (!complete) {
        m_pending = d;
    } else {
        // The last field stays selected, as digits do not wrap round to the first.
        if (m_current + 1 < int(m_kinds.size()))
            m_current += 1;
        m_pending = -1;
    }
    return true;
}

// The search starts at the month after the current one, so pressing the same letter again walks
// through the matches: in English, J goes from January to June, to July and back to January. The
// current month itself is not tried, and if it is the only match the result is false.
bool DateTimeFields::TypeMonthLetter(QChar key)
{
    const QLocale locale;
    const QDate date = m_value.date();
    const int current = date.month();
    const QChar upper = key.toUpper();
    for (int step = 1; step < 12; ++step) {
        const int month = (current - 1 + step) % 12 + 1;
        const QString name = locale.monthName(month);
        if (name.size() > 1 && name.at(0).toUpper() == upper) {
            const int oldLength = DaysInMonth(current, date.year());
            const int newLength = DaysInMonth(month, date.year());
            int day = date.day();
            // A date on the last day of its month stays on the last day: 28 February 2023 becomes
            // 30 June. Any other day is only cut when the new month is too short.
            if (day == oldLength || day > newLength)
                day = newLength;
            m_value = rebuild(date.year(), month, day, m_value.time().hour(), m_value.time().minute(), 0);
            return true;
        }
    }
    return false;
}

// Moves the hour by 12 into the half of the day that the letter names: 15:20 becomes 03:20 on the
// AM letter. If both marks begin with the same letter, it switches between the halves. The seconds
// are set to 0 even when the hour stays.
bool DateTimeFields::TypeAmPmLetter(QChar key)
{
    const QChar upper = key.toUpper();
    int hour = m_value.time().hour();
    if (!m_format.pm.isEmpty() && upper == m_format.pm.at(0) && hour < 12)
        hour += 12;
    else if (!m_format.am.isEmpty() && upper == m_format.am.at(0) && hour >= 12)
        hour -= 12;
    const QDate date = m_value.date();
    m_value = rebuild(date.year(), date.month(), date.day(), hour, m_value.time().minute(), 0);
    return true;
}

// Steps only the selected field, without carrying into its neighbours: one up from day 31 is day 1
// of the same month, and one up from 23 hours is 0 on the same day. False means that the value did
// not change, which the callers answer with a beep.
bool DateTimeFields::StepField(int delta)
{
    const QDate date = m_value.date();
    const QTime time = m_value.time();
    int year = date.year(), month = date.month(), day = date.day();
    int hour = time.hour(), minute = time.minute(), second = time.second();
    auto wrap = [](int v, int lo, int hi) { return v < lo ? hi : v > hi ? lo : v; };
    switch (currentKind()) {
    case FieldDay: day = wrap(day + delta, 1, DaysInMonth(month, year)); break;
    case FieldMonth: {
        // Taken before the month changes, so that the last day stays last: 30 April steps to 31
        // May, and 31 May back to 30 April.
        const bool last = day == DaysInMonth(month, year);
        month = wrap(month + delta, 1, 12);
        day = last ? DaysInMonth(month, year) : std::min(day, DaysInMonth(month, year));
        break;
    }
    case FieldYear:
        // The year stops at its limits instead of wrapping, so one up from 2099 changes nothing.
        // The day is cut afterwards because 29 February 2024 has no counterpart in 2025.
        year = std::clamp(year + delta, 2000, 2099);
        day = std::min(day, DaysInMonth(month, year));
        break;
    case FieldHour: hour = wrap(hour + delta, 0, 23); break;
    case FieldMinute: minute = wrap(minute + delta, 0, 59); break;
    case FieldSecond: second = wrap(second + delta, 0, 59); break;
    // Both directions do the same, since there are only two halves.
    case FieldAmPm: hour = (hour + 12) % 24; break;
    default: return true;
    }
    const QDateTime next = rebuild(year, month, day, hour, minute, second);
    if (next == m_value)
        return false;
    m_value = next;
    return true;
}

// Moves the selected field to its lowest or highest value. Year and AM/PM have no such limit here
// and leave the value untouched. On the other fields the seconds start from 0, so Home on the
// minute also clears them.
void DateTimeFields::SetFieldLimit(bool last)
{
    const QDate date = m_value.date();
    const QTime time = m_value.time();
    int month = date.month(), day = date.day();
    int hour = time.hour(), minute = time.minute(), second = 0;
    switch (currentKind()) {
    case FieldDay: day = last ? DaysInMonth(month, date.year()) : 1; break;
    case FieldMonth:
        month = last ? 12 : 1;
        day = std::min(day, DaysInMonth(month, date.year()));
        break;
    case FieldHour: hour = last ? 23 : 0; break;
    case FieldMinute: minute = last ? 59 : 0; break;
    case FieldSecond: second = last ? 59 : 0; break;
    default: return;
    }
    m_value = rebuild(date.year(), month, day, hour, minute, second);
}

// The index has to be that of an existing field; it is not checked.
QString DateTimeFields::fieldText(int i) const
{
    const QLocale locale;
    const QDate date = m_value.date();
    const QTime time = m_value.time();
    switch (m_kinds[size_t(i)]) {
    case FieldDay: return QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
    case FieldMonth: return locale.monthName(date.month());
    case FieldYear: return QString::number(date.year());
    case FieldHour: {
        int h = time.hour();
        // On a 12-hour clock, hours 0 and 12 both show as 12, and 13 shows as 01.
        if (!m_format.hour24)
            h = h % 12 == 0 ? 12 : h % 12;
        return QStringLiteral("%1").arg(h, 2, 10, QLatin1Char('0'));
    }
    case FieldMinute: return QStringLiteral("%1").arg(time.minute(), 2, 10, QLatin1Char('0'));
    case FieldSecond: return QStringLiteral("%1").arg(time.second(), 2, 10, QLatin1Char('0'));
    case FieldAmPm: return time.hour() < 12 ? m_format.am : m_format.pm;
    default: return {};
    }
}

// Picks the separator from the kinds on both sides, which relies on the date kinds being numbered
// up to FieldYear and hour to second being consecutive. A space stands between date and time and
// before AM/PM; the last field has none.
QString DateTimeFields::separatorAfter(int i) const
{
    if (i + 1 >= int(m_kinds.size()))
        return {};
    const int a = m_kinds[size_t(i)], b = m_kinds[size_t(i + 1)];
    if (a <= FieldYear && b <= FieldYear)
        return m_format.dateSep;
    if (a >= FieldHour && a <= FieldSecond && b >= FieldHour && b <= FieldSecond)
        return m_format.timeSep;
    return QStringLiteral(" ");
}

// Whole days since 30 December 1899 plus the time as a fraction of a day, as in OLE dates: 1
// January 1900 at 18:00 is 2.75. Seconds are not included.
double DateTimeFields::GetValue() const
{
    const QDate epoch(1899, 12, 30);
    double v = double(epoch.daysTo(m_value.date()));
    if (m_format.showTime)
        v += (m_value.time().hour() * 60 + m_value.time().minute()) / 1440.0;
    return v;
}

CDateTimeEditor::CDateTimeEditor(QWidget* parent, bool showTime)
    : QWidget(parent), m_fields(LocaleDateTimeFormat(showTime))
{
    init();
}

CDateTimeEditor::CDateTimeEditor(const DateTimeFormat& format, QWidget* parent) : QWidget(parent), m_fields(format)
{
    init();
}

void CDateTimeEditor::init()
{
    setFocusPolicy(Qt::StrongFocus);
    m_dropDown = new CImageButton(this);
    m_dropDown->SetBitmapImages("res\\mybutton\\calendar.bmp", {}, qRgb(255, 0, 0));
    m_dropDown->SetTransparent(true);
    m_dropDown->setFocusPolicy(Qt::NoFocus);
    // The spin button: only its arrows are used; each step moves the selected field.
    m_spin = new QSpinBox(this);
    // The spin box rests at 0 and only the sign of a change matters. The range has to reach below
    // 0, or the down arrow would do nothing.
    m_spin->setRange(-1000000, 1000000);
    m_spin->setValue(0);
    m_spin->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    m_spin->setFocusPolicy(Qt::NoFocus);
    connect(m_spin, &QSpinBox::valueChanged, this, [this](int v) {
        if (v == 0)
            return;
        if (m_fields.StepField(v > 0 ? 1 : -1))
            update();
        else
            beep();
        // Back to 0 after each step, so that the next click is again a change with a clear
        // direction. The blocker keeps this reset from calling the handler again.
        QSignalBlocker block(m_spin);
        m_spin->setValue(0);
        setFocus();
    });
    m_font = QFont(QStringLiteral("Arial"), 10);
    // Comes last, as it measures with m_font and places both child controls.
    Layout();
}

void CDateTimeEditor::beep()
{
    ++m_beeps;
    QApplication::beep();
}

// Fixes the control's size from the current field texts. The text starts at x = 5, and 35 more
// pixels hold the buttons: if it ends at 165, the width is 200, the calendar button starts at 166
// and the spin box at 183.
void CDateTimeEditor::Layout()
{
    const QFontMetrics gui(QApplication::font());
    const int h = gui.height() + 8;
    m_textRect = QRect(QPoint(5, 2), QPoint(5, h - 2));
    const QFontMetrics fm(m_font);
    int right = 5;
    for (size_t i = 0; i < m_fields.kinds().size(); ++i)
        right += fm.horizontalAdvance(m_fields.fieldText(int(i)) + m_fields.separatorAfter(int(i)));
    m_textRect.setRight(right);
    const int w = right + 35;
    setFixedSize(w, h);
    m_dropDown->setGeometry(w - 34, 2, 17, h - 4);
    m_spin->setGeometry(w - 17, 2, 15, h - 4);
    // Only the arrows of the spin box show: its text field is narrower than nothing.
    m_spin->setFrame(false);
    QPalette pal = m_spin->palette();
    pal.setColor(QPalette::Text, Qt::transparent);
    pal.setColor(QPalette::Base, QColor(200, 200, 200));
    m_spin->setPalette(pal);
    m_dropDown->show();
    m_spin->show();
    m_spin->setEnabled(true);
}

// The rectangle includes the separator after the field, so a click on a separator selects the
// field before it. An unknown index gives an empty rectangle.
QRect CDateTimeEditor::fieldRect(int i) const
{
    const QFontMetrics fm(m_font);
    int x = m_textRect.left();
    for (int j = 0; j < int(m_fields.kinds().size()); ++j) {
        const int w = fm.horizontalAdvance(m_fields.fieldText(j) + m_fields.separatorAfter(j));
        if (j == i)
            return QRect(x, m_textRect.top(), w, m_textRect.height());
        x += w;
    }
    return {};
}

void CDateTimeEditor::SetValueFromCalendar(const QDateTime& value)
{
    m_fields.setValue(value);
    m_spin->setEnabled(true);
    update();
}

void CDateTimeEditor::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(255, 255, 225));
    p.setBrush(QColor(200, 200, 200));
    p.setPen(Qt::black);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setFont(m_font);
    const QFontMetrics fm(m_font);
    int x = m_textRect.left();
    for (int i = 0; i < int(m_fields.kinds().size()); ++i) {
        const QString text = m_fields.fieldText(i);
        const int w = fm.horizontalAdvance(text);
        const QRect r(x, m_textRect.top(), w, m_textRect.height());
        // The selection shows only while the control has the focus, and covers the field's text
        // without its separator.
        if (m_hasFocus && i == m_fields.current()) {
            p.fillRect(r, palette().color(QPalette::Highlight));
            p.setPen(palette().color(QPalette::HighlightedText));
        } else {
            p.setPen(palette().color(QPalette::WindowText));
        }
        p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, text);
        x += w;
        const QString sep = m_fields.separatorAfter(i);
        p.setPen(palette().color(QPalette::WindowText));
        const int sw = fm.horizontalAdvance(sep);
        p.drawText(QRect(x, m_textRect.top(), sw, m_textRect.height()), Qt::AlignVCenter | Qt::AlignLeft, sep);
        x += sw;
    }
}

bool CDateTimeEditor::event(QEvent* e)
{
    // The arrow keys, Home and End stay with the control; a dialog never navigates with them.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        switch (k->key()) {
        case Qt::Key_End:
        case Qt::Key_Home:
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        // Accepting the override makes Qt deliver the key as an ordinary key press instead of
        // trying it as a shortcut.
        case Qt::Key_Down: e->accept(); return true;
        default: break;
        }
    }
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Left || k->key() == Qt::Key_Right || k->key() == Qt::Key_Up
            || k->key() == Qt::Key_Down) {
            keyPressEvent(k);
            // Returning true ends the handling here, so the arrow press does not travel on to the
            // parent.
            return true;
        }
    }
    return QWidget::event(e);
}

// Digits and letters are recognised by the typed text and return early; the remaining keys are
// told apart by key code.
void CDateTimeEditor::keyPressEvent(QKeyEvent* e)
{
    const QString text = e->text();
    const QChar c = text.isEmpty() ? QChar() : text.at(0);
    // QChar also counts digits of other scripts, so the second test limits input to 0 to 9.
    if (c.isDigit() && c.unicode() < 128) {
        m_fields.TypeDigit(c.digitValue());
        update();
        return;
    }
    if (c.isLetter()) {
        bool changed = false;
        if (m_fields.currentKind() == FieldMonth)
            changed = m_fields.TypeMonthLetter(c);
        else if (m_fields.currentKind() == FieldAmPm)
            changed = m_fields.TypeAmPmLetter(c);
        // A letter on a field other than month or AM/PM, or one that no other month begins with,
        // ends here.
        if (!changed)
            beep();
        update();
        return;
    }
    m_fields.dropPending();
    switch (e->key()) {
    case Qt::Key_Space:
        if (m_fields.currentKind() == FieldAmPm && !m_fields.StepField(1))
            beep();
        break;
    case Qt::Key_Up:
        if (!m_fields.StepField(1))
            beep();
        break;
    case Qt::Key_Down:
        if (!m_fields.StepField(-1))
            beep();
        break;
    case Qt::Key_End: m_fields.SetFieldLimit(true); break;
    case Qt::Key_Home: m_fields.SetFieldLimit(false); break;
    case Qt::Key_Left: m_fields.selectPrevious(); break;
    case Qt::Key_Right: m_fields.selectNext(); break;
    // Unused keys go to the base class, and nothing needs repainting.
    default: QWidget::keyPressEvent(e); return;
    }
    update();
}

void CDateTimeEditor::mousePressEvent(QMouseEvent* e)
{
    m_fields.dropPending();
    setFocus();
    const QPoint p = e->position().toPoint();
    for (int i = 0; i < int(m_fields.kinds().size()); ++i)
        if (fieldRect(i).contains(p)) {
            m_fields.select(i);
            update();
            QWidget::mousePressEvent(e);
            return;
        }
    // A click beside all fields clears the selection.
    m_fields.select(-1);
    update();
}

void CDateTimeEditor::focusInEvent(QFocusEvent* e)
{
    m_hasFocus = true;
    update();
    QWidget::focusInEvent(e);
}

// The selected index is not reset, so the same field is highlighted again when the focus returns.
void CDateTimeEditor::focusOutEvent(QFocusEvent* e)
{
    m_hasFocus = false;
    m_fields.dropPending();
    update();
    QWidget::focusOutEvent(e);
}

} // namespace controls
