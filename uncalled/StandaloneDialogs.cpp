/*
 * Builds three Qt dialogs whose widgets are made in code. The wait box runs on two timers started
 * in its constructor: a repeating one redraws a row of dots and polls an event, and a single-shot
 * one reports failure and ends the program. Both handlers finish in one shared step that closes
 * the box once the event has been seen. The information box loads its pictures first, and its
 * painting copes with whatever part of the construction was reached. The address window only hosts
 * an icon list.
 */
#include "uncalled/StandaloneDialogs.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdlib>

#include "connect/StringText.h"
#include "controls/SkinImage.h"
#include "controls/VtxButton.h"
#include "core/StringTable.h"
#include "platform/Sync.h"

namespace connection {

namespace {

// Holds the number of dots the next tick will draw. It outlives each dialog, so a new one carries
// on from the last count unless resetDots() is called.
int g_nDetectDots = 1;

constexpr int kDotsPeriodMs = 100;
constexpr int kGiveUpMs = 20000;
constexpr int kInfoWidth = 304;
constexpr int kInfoHeight = 238;

} // namespace

// ---- CDetectServerDialog

CDetectServerDialog::CDetectServerDialog(QWidget* parent, platform::Event* detected)
    : QDialog(parent), m_detectedEvent(detected)
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    auto* icons = new QHBoxLayout;
    const QIcon icon = style()->standardIcon(QStyle::SP_DriveNetIcon);
    auto* left = new QLabel(this);
    left->setPixmap(icon.pixmap(32, 32));
    auto* right = new QLabel(this);
    right->setPixmap(icon.pixmap(32, 32));
    icons->addWidget(left);
    icons->addStretch();
    icons->addWidget(right);
    m_progress = new QLabel(this);
    m_progress->setMinimumWidth(200);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setProperty("controlId", 1197);
    // The callback is looked up at the click, not here, so it can be set after construction.
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (endProgram)
            endProgram();
        else
            std::exit(0);
    });
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(icons);
    layout->addWidget(m_progress);
    layout->addWidget(new QLabel(this));
    layout->addWidget(cancel, 0, Qt::AlignCenter);

    m_dotsTimer = new QTimer(this);
    m_dotsTimer->setInterval(kDotsPeriodMs);
    connect(m_dotsTimer, &QTimer::timeout, this, [this] { onDotsTimer(); });
    m_giveUpTimer = new QTimer(this);
    m_giveUpTimer->setSingleShot(true);
    m_giveUpTimer->setInterval(kGiveUpMs);
    connect(m_giveUpTimer, &QTimer::timeout, this, [this] { onGiveUpTimer(); });
    // Both timers run from construction, not from the first show, so the 20 seconds include any
    // delay before the dialog appears.
    m_dotsTimer->start();
    m_giveUpTimer->start();
}

int CDetectServerDialog::dots() { return g_nDetectDots; }
void CDetectServerDialog::resetDots() { g_nDetectDots = 1; }
QString CDetectServerDialog::progressText() const { return m_progress->text(); }

// Draws the current count before advancing it, then polls the event. The poll runs on the GUI
// thread, so any time spent waiting also holds up painting.
void CDetectServerDialog::onDotsTimer()
{
    m_progress->setText(stringText(3029) + QString(g_nDetectDots, QLatin1Char('.')));
    // A count of 10 still moves to 11; 11 goes back to 1.
    g_nDetectDots = g_nDetectDots > 10 ? 1 : g_nDetectDots + 1;
    if (m_detectedEvent != nullptr && m_detectedEvent->wait(10))
        m_fDetected = true;
    afterTimer();
}

void CDetectServerDialog::onGiveUpTimer()
{
    const QString text = stringText(core::IDS_NO_SERVER_DETECTED);
    if (showMessage)
        showMessage(text);
    else
        QMessageBox::warning(this, QString(), text);
    if (endProgram)
        endProgram();
    else
        std::exit(0);
    afterTimer();
}

// Both timers stop before the dialog closes, so a late give-up cannot end the program after a
// detection. The result code 0 equals QDialog::Rejected, so callers must ask detected() for the
// outcome.
void CDetectServerDialog::afterTimer()
{
    update();
    if (m_fDetected) {
        m_dotsTimer->stop();
        m_giveUpTimer->stop();
        done(0);
    }
}

// ---- CApplicationInfoDialog

CApplicationInfoDialog::CApplicationInfoDialog(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    setFixedSize(kInfoWidth, kInfoHeight);
    QPainterPath outline;
    outline.addRoundedRect(QRectF(0, 0, kInfoWidth, kInfoHeight), 5, 5);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect work = screen->availableGeometry();
        // Centres on the work area: at 1920 x 1040 from (0, 0) the corner lands at (808, 401).
        move(work.left() + (work.width() - kInfoWidth) / 2, work.top() + (work.height() - kInfoHeight) / 2);
    }
    m_hBackground = controls::loadSkinImage("BMP\\login_background.bmp");
    m_hLogo = controls::loadSkinImage("BMP\\Quelmo_LOGO.bmp");
    if (m_hBackground.isNull() || m_hLogo.isNull())
        return; // opens as far as it was built: no button images, no version text
    m_btnOK = new CVtxButton(this);
    m_btnOK->setProperty("controlId", 1);
    m_btnOK->setGeometry(250, 200, 49, 25);
    m_btnOK->LoadButtonBitmap("BMP\\login_ok.bmp", "BMP\\login_ok_over.bmp", "BMP\\login_ok_over.bmp", VBS_PUSH);
    connect(m_btnOK, &QAbstractButton::clicked, this, &QDialog::accept);
    m_strVersion = QStringLiteral("Version : 0.0.1.8");
    // Reached only when both pictures loaded, so isComplete() also tells that the OK button
    // exists.
    m_fComplete = true;
}

void CApplicationInfoDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_hBackground.isNull())
        p.drawImage(QRect(0, 0, kInfoWidth, kInfoHeight), m_hBackground);
    if (!m_hLogo.isNull())
        p.drawImage(QRect(12, 38, 71, 74), m_hLogo);
    if (!m_strVersion.isEmpty()) {
        p.setPen(Qt::black);
        // drawText takes the baseline, so adding the ascent puts the top of the text at y = 50.
        p.drawText(QPoint(160, 50 + p.fontMetrics().ascent()), m_strVersion);
    }
}

void CApplicationInfoDialog::mousePressEvent(QMouseEvent* e)
{
    m_drag.press(*e);
    QDialog::mousePressEvent(e);
}

void CApplicationInfoDialog::mouseMoveEvent(QMouseEvent* e) { m_drag.move(*e); }

void CApplicationInfoDialog::mouseReleaseEvent(QMouseEvent* e)
{
    m_drag.release();
    QDialog::mouseReleaseEvent(e);
}

// ---- CAddressListDialog

CAddressListDialog::CAddressListDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Address Book"));
    auto* list = new QListWidget(this);
    list->setProperty("controlId", 1470);
    list->setViewMode(QListView::IconMode);
    (new QVBoxLayout(this))->addWidget(list);
}

} // namespace connection
