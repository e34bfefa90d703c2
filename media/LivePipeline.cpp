/*
 * Connects the live video pipeline to the rest of the program: install() hands thread bodies and
 * timer callbacks to the session hooks, and the parser's environment answers from the application
 * record, the viewer hooks or an optional service. A channel switch takes its own path: the
 * environment passes it to requestChannel, which leaves the channel number in an atomic and wakes
 * a worker thread that does the blocking request. shutdown() ends that worker, and a later request
 * starts it again. SetFrameSize carries the size state out of the record, through UpdateSizeMode
 * and back, and then runs the viewer calls that came of it.
 */
#include "media/LivePipeline.h"

#include "core/DeviceModels.h"
#include "core/DeviceRequest.h"
#include "core/LoginReplies.h"
#include "core/ReLogin.h"
#include "core/SessionHooks.h"
#include "core/StringTable.h"
#include "core/ViewerHooks.h"
#include "core/WindowMessages.h"
#include "media/Recording.h"

#include <vector>

namespace media {

std::atomic<uint32_t> g_StreamStopCode{0};

uint32_t GetStreamStopCode() { return g_StreamStopCode.load(); }

LivePipeline& LivePipeline::instance()
{
    // Built on the first call, even if several threads make it at once, and kept until the process
    // exits; the hooks that capture this in install() rely on that lifetime.
    static LivePipeline pipeline;
    return pipeline;
}

LivePipeline::LivePipeline() = default;

void LivePipeline::install()
{
    core::SessionHooks& hooks = core::sessionHooks();
    hooks.receiveThread = Jpeg_TCP_Get_Image_Data_Thread;
    hooks.decodeThread = Jpeg_Compose_Image_Data_Thread;
    hooks.showThread = Jpeg_Show_Image_Data_Thread;
    core::InstallReLogin();
    // The recorders that the decode thread feeds and the parser starts and stops.
    InstallRecording();
    hooks.setupPacingTimer = [this] { pacing_.SetupPeriod(); };
    // One hook ends both the timer and the channel worker, so a session that has stopped pacing
    // has no channel request pending either.
    hooks.stopPacingTimer = [this] {
        pacing_.Stop();
        shutdown();
    };
}

void LivePipeline::resetForTest()
{
    // The worker is stopped before services_ is replaced, because channelWorker reads
    // services_.setChannelOnDevice without a lock.
    shutdown();
    parser_.reset();
    services_ = PipelineServices();
    slotRecords_ = {};
    g_StreamStopCode = 0;
    pacing_.Stop();
}

void LivePipeline::requestChannel(core::AppKernel& k, uint8_t channel)
{
    // The record is stored before the channel, and the worker reads them in the opposite order, so
    // a worker that sees the new channel also finds a record to send it for. The event is set
    // last, once both are in place.
    channelKernel_ = &k;
    pendingChannel_ = channel;
    {
        // The lock keeps a start here and the stop in shutdown() from overlapping, and lets only
        // one of several callers start the worker.
        std::lock_guard lock(channelMutex_);
        if (!channelThread_.isStarted()) {
            // The stop event is manual-reset and stays set after a shutdown; without this reset a
            // restarted worker would return at its first wait.
            channelStop_.reset();
            channelThread_.start("ChannelRequestWorker", [this] { channelWorker(channelStop_); });
        }
    }
    channelRequest_.set();
}

void LivePipeline::shutdown()
{
    std::lock_guard lock(channelMutex_);
    if (channelThread_.isStarted())
        channelThread_.stop(&channelStop_, 100);
    // Drops a request the worker did not get to, together with its record and its wake-up, so that
    // a worker started later does not send it.
    pendingChannel_ = -1;
    channelKernel_ = nullptr;
    channelRequest_.reset();
}

// "/SetChannel.cgi" for a multi-channel 467E-family recorder or the 412E when
// the channel differs from the shown one ("Selected Channel", which the channel
// bar keeps). false only when a request was sent and failed.
bool LivePipeline::sendChannelRequest(core::AppKernel& k, uint8_t channel)
{
    const std::string product = k.str_ProductID.get();
    const bool multi = core::IsModel467Family(product) && k.b_MultiChannel.load() != 0;
    // Having nothing to send counts as success, so the worker shows no message. With channel 2
    // selected, a request for 2 returns true without any traffic, and so does any request to a
    // 467-family device whose b_MultiChannel is 0.
    if (!(multi || core::IsModel412(product)) || channel == k.m_Settings.m_bSelectedChannel.load())
        return true;
    auto request = core::SessionRequest(core::kCgiSetChannel);
    request.AddIntParam("CH", channel);
    std::string reply;
    return core::SendTextRequest(request, reply, core::kReplyChars, nullptr, core::kRequestSeconds,
                                 core::kRequestSeconds)
        .taken();
}

// The channel switch on motion asks the device for another channel with a
// blocking request (15 s time-outs) and, when it fails, tells the operator. Both
// happen here, so the receive thread never waits for the device or the operator.
void LivePipeline::channelWorker(platform::Event& stop)
{
    for (;;) {
        // Index 1 is the request event; any other result, the stop event at index 0 included, ends
        // the worker.
        if (platform::waitAny({&stop, &channelRequest_}, platform::kInfinite) != 1)
            return;
        // Taking the channel and leaving -1 is one step, so no request is served twice. If 2 and
        // then 3 are queued before this line, only 3 is sent; should the second one's event still
        // be set, the next pass finds -1 and goes back to waiting.
        const int channel = pendingChannel_.exchange(-1);
        core::AppKernel* k = channelKernel_.load();
        if (channel < 0 || k == nullptr)
            continue;
        const bool ok = services_.setChannelOnDevice ? services_.setChannelOnDevice(*k, uint8_t(channel))
                                                     : sendChannelRequest(*k, uint8_t(channel));
        // The request may have blocked for many seconds, so the stop is looked at again: a failure
        // during shut-down opens no message box, which would hold up the thread being stopped.
        if (!ok && !stop.isSet())
            core::viewerHooks().showMessageBox(core::IDS_SEND_COMMAND_TIMEOUT);
    }
}

// ---- The parser's environment.

bool KernelHeaderEnvironment::isModel467Family() const { return core::IsModel467Family(k_.str_ProductID.get()); }
bool KernelHeaderEnvironment::isModel412() const { return core::IsModel412(k_.str_ProductID.get()); }
bool KernelHeaderEnvironment::isModel650() const { return core::IsModel650(k_.str_ProductID.get()); }
bool KernelHeaderEnvironment::isModel427Family() const { return core::IsModel427Family(k_.str_ProductID.get()); }
uint8_t KernelHeaderEnvironment::multiChannel() const { return k_.b_MultiChannel.load(); }
bool KernelHeaderEnvironment::alarmSoundActive() const { return k_.dw_AlarmSoundActive.load() != 0; }
uint32_t KernelHeaderEnvironment::alarmTriggerRecord() const { return k_.m_Settings.m_bAlarmTriggerRecord.load(); }
uint32_t KernelHeaderEnvironment::alarmAutoSwitchVideo() const { return k_.m_Settings.m_bAlarmAutoSwitchVideo.load(); }
void KernelHeaderEnvironment::setRetrState(uint8_t state)
{
    // A service, when set, replaces the record's C_ControlD instead of running beside it.
    if (p_.services().setRetrState)
        p_.services().setRetrState(state);
    else
        k_.C_ControlD.SetRetrState(state);
}
bool KernelHeaderEnvironment::hasKrvDvrMaster() const
{
    return p_.services().hasKrvDvrMaster ? p_.services().hasKrvDvrMaster() : k_.C_ControlD.HasKrvDvrMaster();
}
void KernelHeaderEnvironment::setChannelOnDevice(uint8_t channel) { p_.requestChannel(k_, channel); }
void KernelHeaderEnvironment::setStatusText(const char* text) { core::viewerHooks().setStatusText(text); }
void KernelHeaderEnvironment::postAlarmAudio(int lParam)
{
    platform::PostMessage(k_.h_MainDialogHandle.load(), core::WM_POSTALARMAUDIO, 0, lParam);
}
void KernelHeaderEnvironment::postInfoRefresh()
{
    platform::PostMessage(k_.h_MainDialogHandle.load(), core::WM_INFO_REFRESH, 0, 0);
}
void KernelHeaderEnvironment::postCmosState(uint8_t state)
{
    // There is no fallback here: without the service the state is dropped.
    if (p_.services().postCmosState)
        p_.services().postCmosState(state);
}
DeviceTime KernelHeaderEnvironment::deviceTime() const
{
    // One get() supplies all eight fields, so they belong to the same stored time. The initialiser
    // below is positional, with dayOfWeek ahead of day, and depends on the member order of the
    // media DeviceTime.
    const core::DeviceTime t = k_.st_DeviceTime.get();
    return DeviceTime{t.year, t.month, t.dayOfWeek, t.day, t.hour, t.minute, t.second, t.milliseconds};
}
void KernelHeaderEnvironment::setDeviceTime(const DeviceTime& t)
{
    core::DeviceTime d;
    d.year = t.year;
    d.month = t.month;
    d.dayOfWeek = t.dayOfWeek;
    d.day = t.day;
    d.hour = t.hour;
    d.minute = t.minute;
    d.second = t.second;
    d.milliseconds = t.milliseconds;
    k_.st_DeviceTime.set(d);
}
bool KernelHeaderEnvironment::alarmRecording() const
{
    // Without the service the answer is false, that is, not recording.
    return p_.services().alarmRecording && p_.services().alarmRecording();
}
void KernelHeaderEnvironment::startAlarmRecord()
{
    if (p_.services().startAlarmRecord)
        p_.services().startAlarmRecord();
}
void KernelHeaderEnvironment::stopAlarmRecord()
{
    if (p_.services().stopAlarmRecord)
        p_.services().stopAlarmRecord();
}

// ---- Size modes.

SizeModeFamily sizeModeFamilyOf(const std::string& productId)
{
    // The tests run in order and the first match decides the family.
    if (core::IsModel412(productId) || core::IsModel427Family(productId))
        return SizeModeFamily::Model412Or427;
    if (core::IsModel650(productId))
        return SizeModeFamily::Model650;
    if (core::IsModel467Family(productId))
        return SizeModeFamily::Model467;
    // For a model outside these families SetFrameSize returns early and leaves the record and the
    // viewer as they are.
    return SizeModeFamily::None;
}

namespace {

// Keeps the updater's calls until the record holds the new mode and layout row,
// so the viewer never lays out for the old row.
class HooksSizeModeViewer final : public SizeModeViewer {
public:
    void placeChannelButtons() override
    {
        calls_.push_back([] { core::viewerHooks().placeChannelButtons(); });
    }
    void changeItemPositionForDeviceModified() override
    {
        calls_.push_back([] { core::viewerHooks().changeItemPositionForDeviceModified(); });
    }
    void reloadPanelLayout(PanelLayout layout) override
    {
        // The layout is captured by value, since the call runs only after the updater has
        // returned.
        calls_.push_back([layout] { reload(layout); });
    }
    void replay()
    {
        // Runs the calls in the order the updater made them. The list is not emptied, so a second
        // replay would repeat them; SetFrameSize uses a new viewer each time.
        for (auto& call : calls_)
            call();
    }

private:
    static void reload(PanelLayout layout)
    {
        // Translates the media layout to the core enum of the same name; None reloads nothing.
        switch (layout) {
        case PanelLayout::NVga: core::viewerHooks().reloadPanelLayout(core::PanelLayout::NtscVga); break;
        case PanelLayout::NQvga: core::viewerHooks().reloadPanelLayout(core::PanelLayout::NtscQvga); break;
        case PanelLayout::PVga: core::viewerHooks().reloadPanelLayout(core::PanelLayout::PalVga); break;
        case PanelLayout::PQvga: core::viewerHooks().reloadPanelLayout(core::PanelLayout::PalQvga); break;
        case PanelLayout::None: break;
        }
    }
    std::vector<std::function<void()>> calls_;
};

} // namespace

void SetFrameSize(core::AppKernel& k, uint16_t width, uint16_t height)
{
    const SizeModeFamily family = sizeModeFamilyOf(k.str_ProductID.get());
    if (family == SizeModeFamily::None)
        return;
    // The updater works on a plain copy, so the record's size fields do not change until it has
    // finished.
    SizeModeState state{k.b_SizeMode.load(), k.b_PrevSizeMode.load(), k.LayoutMode.load()};
    HooksSizeModeViewer viewer;
    UpdateSizeMode(family, width, height, state, viewer);
    k.b_SizeMode = state.b_SizeMode;
    k.b_PrevSizeMode = state.b_PrevSizeMode;
    k.LayoutMode = state.LayoutMode;
    // Must stay after the three stores above: the viewer hooks may read the record while they lay
    // out.
    viewer.replay();
}

} // namespace media
