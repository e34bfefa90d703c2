/*
 * Shows a small frameless panel whose two keys sound the device's buzzer, each press becoming one
 * or two requests through sendRequest. m_nBuzzerState remembers the last key pressed and decides
 * whether a stop request goes out first. A timer posts a message to the panel's own window while
 * video runs, and event counts these ticks and also shows or hides the check box on request.
 * Dragging the body moves the panel, since it has no title bar.
 */
#include "viewer/DeviceTestDialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimerEvent>

#include "core/AppKernel.h"
#include "core/CgiCommand.h"
#include "core/DeviceRequest.h"
#include "core/LoginReplies.h"
#include "core/ViewerHooks.h"
#include "guisupport/OffUiCall.h"
#include "platform/Messages.h"

namespace viewer {

namespace {

constexpr int kUnitX = 3; // pixels of a dialog unit, horizontally and vertically
constexpr int kUnitY = 3;
constexpr int kTimerMs = 5000;

// A layout unit is one and a half pixels. Multiplying before the integer division keeps the half:
// 58 gives 174 / 2 = 87, and an odd 313 gives 469, rounded down.
QRect testUnits(int x, int y, int w, int h)
{
    return QRect(x * kUnitX / 2, y * kUnitY / 2, w * kUnitX / 2, h * kUnitY / 2);
}

void sendBuzzer(const BuzzerParams& params)
{
    // A parameter that cannot be added drops the request without a message.
    core::CgiRequest request(core::kCgiSetBuzzer);
    for (const auto& [name, value] : params)
        if (request.AddTextParam(name, value) == 0)
            return;
    // The status lives only inside the lambda, so the message for a failure is chosen from the
    // returned result.
    const core::RequestResult result = controls::runOffUiThread([&request] {
        core::ReplyStatus status;
        return core::VardoSendCommand(request.GetCommand(), request.GetUrl(), request.GetUrlLength(), nullptr, 0,
                                      &status, sizeof(status), nullptr, 0, nullptr, core::kRequestSeconds,
                                      core::kRequestSeconds, 0);
    });
    // The buzzer the operator asked for did not sound: say so, unless the program is ending.
    if (!result.taken() && !controls::offUiCallsQuit())
        core::viewerHooks().showMessageBox(result.commandMessage());
}

} // namespace

CDeviceTestDialog::CDeviceTestDialog(const core::StreamState& stream, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_stream(stream)
{
    setFixedSize(412 * kUnitX / 2, 94 * kUnitY / 2);
    // The style rule selects by this name, which keeps the border on the panel and off its child
    // widgets.
    setObjectName(QStringLiteral("DeviceTestPanel"));
    setStyleSheet(QStringLiteral("#DeviceTestPanel { border: 1px solid #606060; }"));
    m_long = new QPushButton(QStringLiteral("LONG BUZZER"), this);
    m_long->setGeometry(testUnits(290, 6, 58, 14));
    m_short = new QPushButton(QStringLiteral("SHORT BUZZER"), this);
    m_short->setGeometry(testUnits(352, 6, 58, 14));
    m_check = new QCheckBox(QStringLiteral("test multi ch"), this);
    m_check->setGeometry(testUnits(313, 26, 55, 11));
    // Stays hidden until a kTestPanelShowCheck message arrives.
    m_check->hide();
    // The dialog font of the layout: small enough for the captions in their 58-unit keys.
    QFont font = this->font();
    font.setPixelSize(10);
    for (QWidget* w : std::initializer_list<QWidget*>{m_long, m_short, m_check})
        w->setFont(font);
    connect(m_long, &QPushButton::clicked, this, [this] { OnLongBuzzer(); });
    connect(m_short, &QPushButton::clicked, this, [this] { OnShortBuzzer(); });
    // The check mark follows the panel's own flag, not the box's automatic toggle.
    connect(m_check, &QCheckBox::clicked, this, [this] { OnMultiChannelCheck(); });
    sendRequest = sendBuzzer;
    // The handle has to exist before the timer runs, because each tick posts to it.
    m_handle = platform::registerWindow(this);
    m_timerId = startTimer(kTimerMs);
}

CDeviceTestDialog::~CDeviceTestDialog()
{
    if (m_handle)
        platform::unregisterWindow(m_handle);
}

void CDeviceTestDialog::send(const char* time, bool cookieFirst)
{
    // The caller chooses whether the cookie stands before or after the time parameter; the content
    // is otherwise the same.
    BuzzerParams p;
    const std::string cookie = core::CurrentCookie();
    if (cookieFirst)
        core::AddCookieParam(p, cookie);
    p.emplace_back("time", time);
    if (!cookieFirst)
        core::AddCookieParam(p, cookie);
    if (sendRequest)
        sendRequest(p);
}

void CDeviceTestDialog::OnLongBuzzer()
{
    // State 0 means no key pressed yet, 1 long and 2 short. It is set whatever the request's
    // outcome, so after the first press each further one sends a stop before its own sound: long,
    // then short, sends long, stop, short.
    if (m_nBuzzerState != 0) {
        m_nBuzzerState = 0;
        send("stop", false);
    }
    send("long", false);
    m_nBuzzerState = 1;
}

void CDeviceTestDialog::OnShortBuzzer()
{
    if (m_nBuzzerState != 0) {
        m_nBuzzerState = 0;
        send("stop", true);
    }
    send("short", false);
    m_nBuzzerState = 2;
}

void CDeviceTestDialog::OnMultiChannelCheck()
{
    // Qt has already toggled the box when clicked arrives; setChecked then overwrites that with
    // the flag. It emits no clicked signal, so this does not call itself again.
    m_bMultiChannel = m_bMultiChannel ? 0 : 1;
    m_check->setChecked(m_bMultiChannel != 0);
}

void CDeviceTestDialog::onTimerTick()
{
    // Posting instead of counting here sends the tick through event like the other panel messages.
    if (m_stream.dw_VideoRunning.load() != 0)
        platform::PostMessage(m_handle, kTestPanelVideoTick);
}

bool CDeviceTestDialog::event(QEvent* e)
{
    if (e->type() == platform::AppMessageEvent::eventType()) {
        const uint32_t message = static_cast<platform::AppMessageEvent*>(e)->message();
        if (message == kTestPanelShowCheck)
            m_check->show();
        else if (message == kTestPanelHideCheck)
            m_check->hide();
        else if (message == kTestPanelVideoTick)
            ++m_videoTicks;
        // Application messages with an unknown number are consumed as well.
        return true;
    }
    // Timers other than the panel's own go on to QWidget.
    if (e->type() == QEvent::Timer && static_cast<QTimerEvent*>(e)->timerId() == m_timerId) {
        onTimerTick();
        return true;
    }
    return QWidget::event(e);
}

void CDeviceTestDialog::mousePressEvent(QMouseEvent* e)
{
    // A press on the body drags the panel.
    m_drag.press(*e);
    QWidget::mousePressEvent(e);
}

void CDeviceTestDialog::mouseMoveEvent(QMouseEvent* e)
{
    m_drag.move(*e);
    QWidget::mouseMoveEvent(e);
}

void CDeviceTestDialog::mouseReleaseEvent(QMouseEvent* e)
{
    m_drag.release();
    QWidget::mouseReleaseEvent(e);
}

void CDeviceTestDialog::closeEvent(QCloseEvent* e)
{
    // Zeroing the id keeps a second close from killing the timer again. Only the constructor
    // starts it, so ticks end with the first close.
    if (m_timerId) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
    QWidget::closeEvent(e);
}

} // namespace viewer
