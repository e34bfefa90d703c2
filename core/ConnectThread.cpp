/*
 * Runs a login and a device-information read on a background thread and reports the result to a
 * window. CreateThread ends any earlier run, copies the owner's fields into ConnectTexts and
 * starts ConnectThread with a new cancel object and exit code. ConnectThread writes server and
 * port into the shared g_lpApp settings, then logs in, then reads the device information, and
 * stops at the first failure.
 */
#include "core/ConnectThread.h"

#include "core/AppKernel.h"
#include "core/DeviceRequest.h"
#include "core/LoginReplies.h"
#include "core/StringTable.h"
#include "core/ViewerHooks.h"
#include "core/WindowMessages.h"

namespace core {

std::unique_ptr<Login> g_pLogin;

int CreateLoginObject()
{
    if (!g_pLogin)
        g_pLogin = std::make_unique<Login>();
    return 1;
}

int DestroyLoginObject()
{
    g_pLogin.reset();
    return 1;
}

Login::Login() : m_exitCode(std::make_shared<std::atomic<int>>(0)) {}

Login::~Login() { CloseThread(); }

int Login::CloseThread()
{
    // The cancel comes before the stop: it shuts down a request in flight, so the stop does not
    // have to sit out that request's time-outs.
    if (m_cancel)
        m_cancel->cancel();
    m_thread.stop(10);
    return 1;
}

int Login::exitCode() const { return m_exitCode->load(); }

bool Login::waitFinished(uint32_t timeoutMs) const { return m_thread.waitFinished(timeoutMs); }

int Login::CreateThread()
{
    CloseThread();
    ConnectTexts texts{m_pOwner, m_strServer, m_strUser, m_strPassword, m_strPort, m_showMessage};
    // A RequestCancel stays cancelled once cancel() ran, so each run needs a new one; with the old
    // one every request of the new thread would fail at once.
    m_cancel = std::make_shared<RequestCancel>();
    m_exitCode = std::make_shared<std::atomic<int>>(0);
    // The lambda holds its own shared pointers and texts, so the thread reads no Login member that
    // the owner may refill meanwhile.
    auto cancel = m_cancel;
    auto exitCode = m_exitCode;
    const bool started = m_thread.start("ConnectThread", [texts, cancel, exitCode](platform::Event&) {
        RequestCancelScope scope(*cancel);
        exitCode->store(ConnectThread(texts));
    });
    return started ? 1 : 0;
}

namespace {

void showMessage(const ConnectTexts& texts, const std::string& text)
{
    if (texts.showMessage)
        texts.showMessage(text);
    else
        viewerHooks().showMessageText(text);
}

void showString(const ConnectTexts& texts, uint32_t id) { showMessage(texts, std::string(LoadResourceString(id))); }

int fail(const ConnectTexts& texts)
{
    platform::PostMessage(texts.owner, WM_CONNECT_RESULT, 0, -1);
    showString(texts, IDS_LOGIN_ERROR);
    return 0;
}

} // namespace

int ConnectThread(const ConnectTexts& texts)
{
    AppKernel* app = g_lpApp;
    if (texts.user.empty() || texts.password.empty()) {
        showString(texts, IDS_WRONG_USER_OR_PASSWORD);
        return 0;
    }
    if (app == nullptr)
        return fail(texts);

    // The exchanges below take their target from these settings, so both values must be stored
    // first; they stay changed when the login fails.
    app->m_Settings.m_strServerName.set(texts.server);
    app->m_Settings.m_wWebPort.store(static_cast<uint16_t>(ReplyNumber(texts.port)));

    switch (RunLoginExchange(texts.user, texts.password, ReplyExchange::Connect)) {
    case LoginOutcome::Success: break;
    case LoginOutcome::Refused:
        platform::PostMessage(texts.owner, WM_CONNECT_RESULT, 0, -1);
        showMessage(texts, "The user name and the password cannot contain line breaks or NUL characters.");
        return 0;
    default: return fail(texts);
    }

    if (RunDeviceInfoExchange(ReplyExchange::Connect) == 0)
        return fail(texts);

    platform::PostMessage(texts.owner, WM_CONNECT_RESULT, 0, 1);
    return 1;
}

} // namespace core
