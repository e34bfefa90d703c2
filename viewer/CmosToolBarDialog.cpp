/*
 * Runs a narrow floating panel that asks a camera for one of six image windows or a flipped
 * picture, and follows its owner window around the screen. A press builds a parameter list, for a
 * flip from the last reported state, and passes it to send, which shows a message if the request
 * fails; the press leaves m_state alone. That state changes in OnCmosState, which event calls for
 * a WM_CMOS_STATE message. The window handle exists from construction, while the buttons come
 * later with OnInitDialog, so a report may arrive in between and is kept until then.
 */
#include "viewer/CmosToolBarDialog.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "controls/SkinImage.h"
#include "controls/VtxButton.h"
#include "controls/VtxButtonCore.h"
#include "core/CgiCommand.h"
#include "core/DeviceRequest.h"
#include "core/LoginReplies.h"
#include "core/StringTable.h"
#include "core/ViewerHooks.h"
#include "core/WindowMessages.h"
#include "guisupport/OffUiCall.h"
#include "platform/Messages.h"
#include "viewer/CommandSupport.h"

namespace viewer {

namespace {

constexpr const char* kBackground = "BMP\\CMOS\\ToolBarBG.bmp";
constexpr int kButtonX = 6;
constexpr int kButtonSize = 30;
// Buttons stand 34 pixels apart, 4 more than their size; the last ends at 248 + 30 = 278, inside
// the panel's height of 300.
constexpr std::array<int, kCmosButtonCount> kButtonY = {10, 44, 78, 112, 146, 180, 214, 248};
// The order matters: an index here is also the offset from kCmosFirstId and, for the first six,
// the MODE value sent to the camera.
constexpr std::array<const char*, kCmosButtonCount> kStems = {"FullFrame", "QFrame_LT", "QFrame_RT", "QFrame_LB",
                                                              "QFrame_RB", "QFrame_CN", "CMOS_HR",   "CMOS_VR"};

std::string cmosPath(const char* stem, const char* state) { return std::string("BMP\\CMOS\\") + stem + state + ".bmp"; }

int sendDeviceRequest(uint8_t command, const CmosParams& params, core::ReplyStatus& status)
{
    // A parameter that cannot be added ends the call before anything is sent and leaves status as
    // the caller made it.
    core::CgiRequest request(command);
    for (const auto& [name, value] : params)
        if (request.AddTextParam(name, value) == 0)
            return 0;
    // The lambda borrows request and status by reference, so both must outlive it; the call
    // returns the lambda's own result, after it has run.
    return controls::runOffUiThread([&request, &status] {
        return core::VardoSendCommand(request.GetCommand(), request.GetUrl(), request.GetUrlLength(), nullptr, 0,
                                      &status, sizeof(status), nullptr, 0, nullptr, core::kRequestSeconds,
                                      core::kRequestSeconds, 0)
                   .taken()
            ? 1
            : 0;
    });
}

} // namespace

bool CmosState::apply(uint8_t report)
{
    // Bits 4 and 5 are ignored. A report of 0x83 gives zoom 3, horizontal flip 1 and vertical flip
    // 0; the same byte again returns false, so the caller skips the redraw.
    bool changed = false;
    const uint8_t zoom = report & 0x0F;
    const uint8_t h = (report & 0x80) ? 1 : 0;
    const uint8_t v = (report & 0x40) ? 1 : 0;
    if (zoom != zoomMode) {
        zoomMode = zoom;
        changed = true;
    }
    if (h != hFlip) {
        hFlip = h;
        changed = true;
    }
    if (v != vFlip) {
        vFlip = v;
        changed = true;
    }
    return changed;
}

CmosParams CmosZoomParams(int mode, const std::string& cookie)
{
    CmosParams p;
    core::AddCookieParam(p, cookie);
    p.emplace_back("MODE", std::to_string(mode));
    return p;
}

CmosParams CmosRotateParams(bool horizontal, const CmosState& state, const std::string& cookie)
{
    // With hFlip 0 and vFlip 1, a horizontal press gives HR=1, VR=1 and a vertical press VR=0,
    // HR=0. A second press before the next report repeats the same values instead of undoing the
    // first.
    CmosParams p;
    core::AddCookieParam(p, cookie);
    if (horizontal) {
        p.emplace_back("HR", state.hFlip == 0 ? "1" : "0");
        p.emplace_back("VR", std::to_string(state.vFlip));
    } else {
        p.emplace_back("VR", state.vFlip == 0 ? "1" : "0");
        p.emplace_back("HR", std::to_string(state.hFlip));
    }
    return p;
}

CCmosToolBarDialog::CCmosToolBarDialog(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), m_owner(owner)
{
    setFixedSize(kCmosToolBarWidth, kCmosToolBarHeight);
    // A frameless window is a plain rectangle; the mask cuts its corners to a radius of 5 pixels.
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, kCmosToolBarWidth, kCmosToolBarHeight), 5, 5);
    setMask(QRegion(path.toFillPolygon().toPolygon()));
    sendRequest = sendDeviceRequest;
    showMessage = [](uint32_t id) { core::viewerHooks().showMessageBox(id); };
    m_handle = platform::registerWindow(this);
    // The filter brings the owner's Move events to eventFilter; the destructor takes it off again.
    if (m_owner)
        m_owner->installEventFilter(this);
}

CCmosToolBarDialog::~CCmosToolBarDialog()
{
    if (m_owner)
        m_owner->removeEventFilter(this);
    if (m_handle)
        platform::unregisterWindow(m_handle);
}

bool CCmosToolBarDialog::OnInitDialog()
{
    // Loaded before any button is made, so a failure leaves every entry of m_buttons null, which
    // ShowZoomMode tolerates.
    m_background = controls::loadSkinImage(kBackground);
    if (m_background.isNull())
        return false;
    for (int i = 0; i < kCmosButtonCount; ++i) {
        auto* b = new CVtxButton(this);
        b->setGeometry(kButtonX, kButtonY[size_t(i)], kButtonSize, kButtonSize);
        // The id, 8600 to 8607, is also the string-table id of the button's tooltip.
        const int id = kCmosFirstId + i;
        const auto tip = core::LoadResourceString(uint32_t(id));
        b->setToolTip(QString::fromUtf8(tip.data(), int(tip.size())));
        b->setProperty("controlId", id);
        const std::string up = cmosPath(kStems[size_t(i)], "_UP");
        const std::string down = cmosPath(kStems[size_t(i)], "_DOWN");
        // The zoom buttons hold two picture sets, 0 raised and 1 pressed, so that ShowZoomMode can
        // choose between them by index.
        if (i < 6) {
            b->LoadButtonBitmap(2, {{up, up}, {down, down}}, VBS_IMAGE_CLICK);
            connect(b, &QAbstractButton::clicked, this, [this, i] { SendCmosZoomMode(i); });
        } else {
            b->LoadButtonBitmap(up, down, down, VBS_PUSH);
            connect(b, &QAbstractButton::clicked, this, [this, i] {
                if (i == 6)
                    OnHorizontalFlip();
                else
                    OnVerticalFlip();
            });
        }
        m_buttons[size_t(i)] = b;
    }
    // Applies a report that came before the buttons existed; without one, zoomMode 0 marks the
    // full frame.
    ShowZoomMode();
    return true;
}

QPoint CmosToolBarStartPos(const QSize& workArea, const QSize& window)
{
    // A 1280x1024 work area and an 800x600 window give x = 240 - 43 = 197 and y = 212. For a
    // window larger than the work area the shift rounds down: a difference of -5 becomes -3, where
    // a division would give -2.
    return {((workArea.width() - window.width()) >> 1) - 43, (workArea.height() - window.height()) >> 1};
}

QPoint CmosToolBarFollowPos(const QRect& mainWindow)
{
    // An owner at left 100 puts the toolbar at 57, so its 45 columns reach 101 and cover the
    // owner's first two.
    return {mainWindow.left() - kCmosToolBarWidth + 2, mainWindow.top()};
}

void CCmosToolBarDialog::placeAtStart(const QRect& workArea)
{
    if (!m_owner)
        return;
    // Storing the owner's place keeps eventFilter from taking a Move event at this same spot for a
    // real move, which would pull the toolbar to the owner's edge.
    m_ownerPos = m_owner->frameGeometry().topLeft();
    move(CmosToolBarStartPos(workArea.size(), m_owner->frameGeometry().size()));
    raise();
}

void CCmosToolBarDialog::followOwner()
{
    if (!m_owner)
        return;
    const QRect frame = m_owner->frameGeometry();
    m_ownerPos = frame.topLeft();
    move(CmosToolBarFollowPos(frame));
    raise();
}

void CCmosToolBarDialog::ShowZoomMode()
{
    // At most one button shows as pressed; a zoomMode from 6 to 15 matches none.
    for (int i = 0; i < 6; ++i)
        if (m_buttons[size_t(i)])
            m_buttons[size_t(i)]->SetCurrentImage(i == m_state.zoomMode ? 1 : 0);
}

void CCmosToolBarDialog::send(uint8_t command, const CmosParams& params)
{
    // An empty sendRequest counts as a failed request, and an empty showMessage keeps the failure
    // silent.
    core::ReplyStatus status;
    if ((sendRequest ? sendRequest(command, params, status) : 0) != 1 && showMessage)
        showMessage(failedRequestMessage(status)); // a refusal apart from no answer
}

void CCmosToolBarDialog::SendCmosZoomMode(int mode)
{
    // The pressed button went on to its other picture; it shows the reported window again.
    ShowZoomMode();
    send(core::kCgiOV9653Zoom, CmosZoomParams(mode, core::CurrentCookie()));
}

void CCmosToolBarDialog::OnHorizontalFlip()
{
    send(core::kCgiOV9653Rotate, CmosRotateParams(true, m_state, core::CurrentCookie()));
}

void CCmosToolBarDialog::OnVerticalFlip()
{
    send(core::kCgiOV9653Rotate, CmosRotateParams(false, m_state, core::CurrentCookie()));
}

void CCmosToolBarDialog::OnCmosState(uint8_t report)
{
    if (m_state.apply(report))
        ShowZoomMode();
}

bool CCmosToolBarDialog::event(QEvent* e)
{
    if (e->type() == platform::AppMessageEvent::eventType()) {
        auto* m = static_cast<platform::AppMessageEvent*>(e);
        // Just the low byte of wParam is the report. Other application messages end here too and
        // do not reach QWidget.
        if (m->message() == core::WM_CMOS_STATE)
            OnCmosState(uint8_t(m->wParam()));
        return true;
    }
    return QWidget::event(e);
}

void CCmosToolBarDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_background.isNull())
        p.drawImage(QRect(0, 0, kCmosToolBarWidth, kCmosToolBarHeight), m_background);
}

void CCmosToolBarDialog::keyPressEvent(QKeyEvent* e)
{
    // Enter and Escape never close the toolbar.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool CCmosToolBarDialog::eventFilter(QObject* watched, QEvent* e)
{
    // Only a real move of the owner: a resize (folding the panel) keeps its left and
    // top, and a show at the same place moves nothing.
    if (watched == m_owner && e->type() == QEvent::Move && m_owner->frameGeometry().topLeft() != m_ownerPos)
        followOwner();
    // The base class returns false, so the owner still handles the event itself.
    return QWidget::eventFilter(watched, e);
}

} // namespace viewer
