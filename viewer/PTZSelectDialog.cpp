/*
 * Asks for a PTZ number and ends with one of three results: OK, CANCEL or ESC. The constructor
 * presets m_nPtzNumber and the field from the current ordinal. accept() overwrites the number only
 * when the text parses, and otherwise keeps the dialog open, so after the other two results the
 * preset number is still there.
 */
#include "viewer/PTZSelectDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <cstdint>

#include "controls/MessageBox.h"
#include "core/StringTable.h"

namespace viewer {

namespace {

// The dialog's layout in dialog units and the pixels of one unit for the dialog font.
constexpr int kUnit = 2;
constexpr int kEscTipId = 3204; // "Back to control center "

// Turns dialog units into pixels: units(65, 5, 40, 12) is 130, 10, 80, 24.
QRect units(int x, int y, int w, int h) { return QRect(x * kUnit, y * kUnit, w * kUnit, h * kUnit); }

} // namespace

PTZSelectDialog::PTZSelectDialog(bool currentIsMaster, int currentOrdinal, float uiScale, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("Select PTZ device"));
    setModal(true);
    setFixedSize(144 * kUnit, 48 * kUnit);

    auto* label = new QLabel(QStringLiteral("SELECT  NO :"), this);
    label->setGeometry(units(10, 5, 55, 10));
    m_edit = new QLineEdit(this);
    m_edit->setGeometry(units(65, 5, 40, 12));
    m_edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_edit));
    auto* ptz = new QLabel(QStringLiteral("PTZ"), this);
    ptz->setGeometry(units(115, 5, 20, 10));

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setGeometry(units(10, 22, 25, 18));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("CANCEL"), this);
    m_cancel->setGeometry(units(45, 22, 49, 18));
    m_esc = new QPushButton(QStringLiteral("ESC"), this);
    m_esc->setGeometry(units(105, 20, 30, 20));
    // Push buttons in a dialog are auto-default, so a focused one would take the Enter key; with
    // this off for ESC and CANCEL, Enter stays with OK.
    m_esc->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    m_esc->setToolTip(
        QString::fromUtf8(core::LoadResourceString(kEscTipId).data(), int(core::LoadResourceString(kEscTipId).size())));

    // accept and reject are virtual, so the overrides below run. ESC calls done directly to give
    // its own result.
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_esc, &QPushButton::clicked, this, [this] { done(kPtzSelectEsc); });

    if (currentIsMaster) {
        // The ESC key makes no sense from the control centre: CANCEL takes its place.
        m_cancel->setGeometry(int(172 * uiScale), int(42 * uiScale), int(98 * uiScale), int(37 * uiScale));
        m_esc->hide();
    }

    // The ordinal counts from 0 and the shown number from 1. The cast keeps the low byte: 0 gives
    // 1, 255 gives 256, and 256 gives 1 again.
    m_nPtzNumber = int(uint8_t(currentOrdinal)) + 1;
    m_edit->setText(QString::number(m_nPtzNumber));
    // With the text selected and focused, the first digit typed replaces the preset number.
    m_edit->selectAll();
    m_edit->setFocus();

    onInvalidNumber = [this](const QString& text) {
        QMessageBox box(QMessageBox::Warning, windowTitle(), text, QMessageBox::Ok, this);
        controls::fitTitle(box);
        box.exec();
    };
}

void PTZSelectDialog::accept()
{
    bool ok = false;
    // The validator admits digits only, yet toInt still fails on an empty field or a number too
    // large for int, such as 99999999999. Any other number passes, 0 included, without a check
    // against existing devices.
    const int n = m_edit->text().trimmed().toInt(&ok, 10);
    if (!ok) {
        if (onInvalidNumber)
            onInvalidNumber(QStringLiteral("Please enter an integer."));
        m_edit->setFocus();
        return;
    }
    m_nPtzNumber = n;
    done(kPtzSelectOk);
}

// QDialog also comes here for the Esc key and the title bar's close button, so both count as
// CANCEL, not as the ESC button.
void PTZSelectDialog::reject() { done(kPtzSelectCancel); }

} // namespace viewer
