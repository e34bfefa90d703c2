#include "core/ReLogin.h"

#include <chrono>
#include <string>
#include <thread>

#include "core/AppKernel.h"
#include "core/DeviceModels.h"
#include "core/DeviceRequest.h"
#include "core/KernelThreads.h"
#include "core/LoginReplies.h"
#include "core/ProcessResources.h"
#include "core/SessionHooks.h"
#include "core/Timing.h"
#include "core/TraceLog.h"
#include "core/ViewerHooks.h"
#include "core/WindowMessages.h"

namespace core {

uint32_t ReLoginGrowingWaitMs(uint64_t retriesMade)
{
    const uint64_t steps = retriesMade / relogin::kRetriesPerStep + 1;
    const uint64_t ms = uint64_t(relogin::kGrowingStepMs) * steps;
    return ms > relogin::kGrowingLimitMs ? relogin::kGrowingLimitMs : uint32_t(ms);
}

ReLoginServices& reLoginServices()
{
    static ReLoginServices services;
    return services;
}

void InstallReLogin() { sessionHooks().reLoginThread = ReLoginThread; }

namespace {

class ReLoginRun {
public:
    ReLoginRun(AppKernel& k, platform::Event& stop) : k_(k), stop_(stop) {}
    ~ReLoginRun()
    {
        done_.set();
        if (canceller_.joinable())
            canceller_.join();
    }
    void run();

private:
    void status(intptr_t code, uintptr_t wParam = 0)
    {
        platform::PostMessage(k_.h_MainDialogHandle.load(), WM_SHOW_STATUS, wParam, code);
    }
    // false when the stop event ended the wait.
    bool wait(uint32_t productionMs) { return !platform::sleepOrStop(stop_, timing::scaledPause(productionMs)); }
    uint64_t secondsSinceStart() const
    {
        return uint64_t(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_).count());
    }
    bool attempt();
    bool retry();
    void succeed();

    AppKernel& k_;
    platform::Event& stop_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    uint64_t retries_ = 0;
    std::string savedServer_;
    RequestCancel cancel_;
    platform::Event done_{platform::EventReset::Manual, false};
    std::thread canceller_;
};

// One login and device-information exchange; true when both succeeded.
bool ReLoginRun::attempt()
{
    k_.w_LoginResult = kLoginFailed;
    g_szCookie.clear();
    const CgiRequest login = BuildLoginRequest(k_.m_Settings.m_strUserName.get(), k_.m_Settings.m_strPassword.get());
    TraceLogWrite("Start send login command");
    const std::string server = k_.m_Settings.m_strServerName.get();
    if (HostTextKind(server) != 2)
        savedServer_ = server;
    ReplyStatus replyStatus;
    std::string reply;
    if (!login.IsSendable()
        || !SendTextRequest(login, reply, kReplyChars, &replyStatus, kRequestSeconds, kRequestSeconds).taken()
        || reply.empty()) {
        k_.w_LoginResult = replyStatus.httpStatus == 202 ? kLoginTooManyUsers : kLoginFailed;
        TraceLogWrite("login failed");
        // The request code replaced a host name by the address it found: look the
        // name up again next time.
        if (!savedServer_.empty())
            k_.m_Settings.m_strServerName.set(savedServer_);
        if (k_.w_LoginResult == kLoginTooManyUsers) {
            status(kStatusTooManyUsers);
            wait(relogin::kTooManyUsersWaitMs);
        }
        return false;
    }
    TraceLogWrite("login success");
    k_.w_LoginResult = kLoginSuccess;
    k_.w_UserLevel = 30;
    // The re-login stores the reply without the product check; a reply without
    // "Session-ID=" is a failed login (without the too-many-users wait).
    if (ApplyLoginReply(reply, ReplyExchange::ReLogin, k_) != LoginReplyResult::Ok) {
        k_.w_LoginResult = kLoginFailed;
        return false;
    }

    NormaliseSelectedChannel(ReplyExchange::ReLogin, k_, k_);
    if (FetchCapabilityMask(k_) == kCapabilityMaskUnread)
        TraceLogWrite("re-login: the device did not give its capability mask (INF); the earlier mask stays");
    const CgiRequest info = BuildDeviceInfoRequest(ReplyExchange::ReLogin, k_);
    TraceLogWrite("start to send get device info command");
    reply.clear();
    // A reply that holds none of the device-information items (an error page, stray
    // text) brought no device information: it fails as an unanswered request does.
    const bool taken = SendTextRequest(info, reply, kReplyChars, nullptr, kRequestSeconds, kRequestSeconds).taken();
    if (!taken || (!reply.empty() && !HoldsDeviceInfoItem(reply))) {
        TraceLogWrite("Command failed");
        return false;
    }
    // An empty reply brings no device information either: the login is tried again.
    if (reply.empty()) {
        TraceLogWrite("Command failed: the device information reply was empty; the login is tried again");
        return false;
    }
    TraceLogWrite("Command success");
    ApplyDeviceInfoReply(reply, ReplyExchange::ReLogin, k_);
    return true;
}

// The pauses between two attempts; false when stopped.
bool ReLoginRun::retry()
{
    if (!wait(relogin::kFirstWaitMs))
        return false;
    const uint64_t elapsed = secondsSinceStart();
    status(kStatusLoginFailed);
    if (!wait(ReLoginGrowingWaitMs(retries_)))
        return false;
    ++retries_;
    status(kStatusElapsed, uintptr_t(elapsed));
    status(kStatusNextAttempt);
    if (!wait(relogin::kBeforeNextAttemptMs))
        return false;
    status(kStatusStartLogin);
    return true;
}

void ReLoginRun::succeed()
{
    // One master becomes current, by model.
    const std::string product = k_.str_ProductID.get();
    const uint8_t selected = k_.m_Settings.m_bSelectedChannel.load();
    int master = -1;
    if (IsModel467Family(product))
        master = k_.b_MultiChannel.load() ? selected : 0;
    else if (IsModel427Family(product) || IsModel650(product))
        master = 0;
    else if (IsModel412(product))
        master = selected == 1 ? 0 : 1;
    if (master >= 0)
        k_.C_ControlD.MakeCurrent(2, master);

    status(kStatusConnected);
    ViewerHooks& viewer = viewerHooks();
    viewer.changeItemPositionForDeviceModified();
    viewer.layoutControls();
    viewer.repaintMainWindow(true);

    // The rebuild thread makes the session's threads again; they wait for their
    // start events. Go on when it does not answer in time: what follows then runs
    // once the rebuild has made the session, as a start set on events that do not
    // exist yet (or a recording resumed before the rebuild makes the recorder's
    // objects anew) would be lost.
    auto rebuilt = k_.h_Process_Reply_InitEvent.get();
    if (AskSessionRebuild(k_) && rebuilt)
        platform::waitAny({rebuilt.get(), &stop_}, timing::scaledTimeOut(timing::kRebuildReplyWaitMs));
    if (stop_.isSet())
        return;
    RunWhenSessionBuilt(k_, [] {
        const ReLoginServices& services = reLoginServices();
        if (services.resumeManualRecording && services.resumeManualRecording())
            viewerHooks().setMainButtonImage(kButtonRecord, 1);
    });
    if (!wait(relogin::kBeforeStreamStartMs))
        return;
    TraceLogWrite("Send start event");
    AppKernel& k = k_;
    RunWhenSessionBuilt(k_, [&k] {
        setEvent(k.h_LifeTimeStartEvent);
        setEvent(k.h_StartToGetJpegImageEvent);
    });
}

void ReLoginRun::run()
{
    // A device request in flight ends at once when the thread is stopped.
    RequestCancelScope scope(cancel_);
    canceller_ = std::thread([this] {
        if (platform::waitAny({&done_, &stop_}, platform::kInfinite) == 1)
            cancel_.cancel();
    });

    k_.dw_ReceiveStarted = 1;
    k_.dw_StreamActive = 0;
    k_.b_PointerMode = 1;
    viewerHooks().clearRateText();
    status(kStatusStartLogin);
    if (!k_.C_ControlD.IsCurrentMaster())
        viewerHooks().setControlImage(kControlPtzControl, 0);
    k_.C_ControlD.Clear();
    const std::string typed = k_.m_Settings.m_strTypedHostName.get();
    if (!typed.empty())
        k_.m_Settings.m_strServerName.set(typed);

    for (;;) {
        if (stop_.isSet())
            return;
        if (attempt())
            break;
        if (stop_.isSet() || !retry())
            return;
    }
    succeed();
}

} // namespace

void ReLoginThread(AppKernel& k, platform::Event& stop)
{
    ReLoginRun run(k, stop);
    run.run();
}

} // namespace core
