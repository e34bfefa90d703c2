#pragma once
// The live video pipeline of one process: the frame-header parser, the pacing
// timer, the per-slot header records of the socket ring, and what the pipeline's
// threads need of other subsystems (PipelineServices). install() registers the
// receive, decode and show thread bodies and the pacing timer with the core's
// session hooks; the core starts and stops the threads.
//
//   receive (Jpeg_TCP_Get_Image_Data_Thread) -> socket ring (2 x 102,400 bytes)
//   -> decode (Jpeg_Compose_Image_Data_Thread) -> show ring (1 picture)
//   -> show (Jpeg_Show_Image_Data_Thread) -> mailbox code 2 -> painter

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/AppKernel.h"
#include "core/StringTable.h"
#include "media/FrameHeader.h"
#include "media/PacingTimer.h"
#include "media/PreRecordRing.h"
#include "media/SizeMode.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

namespace media {

// Stop codes of the live stream, kept in g_StreamStopCode.
inline constexpr uint32_t kStopHeaderShort = 0x1001;   // a frame's bytes ended early
inline constexpr uint32_t kStopConnectFailed = 0x1002; // socket, address or connect failed
inline constexpr uint32_t kStopEndEvent = 0x1003;      // end event while waiting for a slot
inline constexpr uint32_t kStopNoFreeSlot = 0x1004;    // no free slot within 10 s

// The code of the last stream stop that sets one; 0 before any.
extern std::atomic<uint32_t> g_StreamStopCode;
uint32_t GetStreamStopCode();

// Time-outs of the receive thread, production values (scaled by core::timing).
inline constexpr uint32_t kSlotWaitMs = 10000;
inline constexpr int kReceiveSeconds = 20;
inline constexpr int kRequestWriteSeconds = 10;

struct PipelineServices {
    // The pre-alarm ring and recorders; empty: frames are not recorded.
    std::function<int(const FeedFrame& frame, platform::Event* endEvent)> feedRecorders;
    // The alarm recorder: recording state, StartRecord("Record Path", 0), StopRecord.
    std::function<bool()> alarmRecording;
    std::function<void()> startAlarmRecord;
    std::function<void()> stopAlarmRecord;
    // The camera target list (empty: C_ControlD of the application record).
    std::function<void(uint8_t state)> setRetrState;
    std::function<bool()> hasKrvDvrMaster;
    // ChannelBar::SetChannelOnDevice: the "/SetChannel.cgi" request (empty: the
    // pipeline sends it itself for the models that switch channels). It may block
    // (it runs on the pipeline's channel worker, never on the receive thread);
    // false when a request was sent and failed (the worker then shows 4064).
    std::function<bool(core::AppKernel& k, uint8_t channel)> setChannelOnDevice;
    // ChannelBar::SetCurrentChannel with each frame's view (decode thread; must not block).
    std::function<void(uint8_t view)> setCurrentChannel;
    // WM_CMOS_STATE to the camera image toolbar (650C).
    std::function<void(uint8_t state)> postCmosState;
    // The request's cookie text and Host header text (empty: g_szCookie and the
    // PC's own address, as every device request uses).
    std::function<std::string()> sessionCookie;
    std::function<std::string()> hostHeaderText;
};

class LivePipeline {
public:
    static LivePipeline& instance();

    FrameHeaderParser& parser() { return parser_; }
    PacingTimer& pacingTimer() { return pacing_; }
    PipelineServices& services() { return services_; }

    // The header record of each socket-ring slot (written by the receive thread,
    // read by the decode thread; the ring's semaphores hand them over).
    RTPH_Struct& slotRecord(uint32_t slot) { return slotRecords_[slot % slotRecords_.size()]; }

    // Registers the thread bodies (receive, decode, show and the re-login) and the
    // pacing timer's set-up and stop with core::sessionHooks(), and the recorders
    // of the application record (media::InstallRecording).
    void install();

    // Queues a channel request on the record k for the channel worker (latest wins);
    // returns at once. k stays valid until shutdown(), which the release step runs.
    void requestChannel(core::AppKernel& k, uint8_t channel);
    // Stops the channel worker (process shut-down); waits for a request in flight.
    void shutdown();

    // Measurement points for the benchmarks (steady-clock nanoseconds): when the last
    // byte of the frame in each socket slot arrived, and, for the picture in the
    // show slot, when its frame arrived and how long its decode took.
    std::array<std::atomic<int64_t>, core::kSocketRingSlots> slotReceivedNs{};
    std::atomic<int64_t> shownReceivedNs{0};
    std::atomic<int64_t> shownDecodeNs{0};

    // Tests: forget parser state and services between cases.
    void resetForTest();

private:
    LivePipeline();
    void channelWorker(platform::Event& stop);
    static bool sendChannelRequest(core::AppKernel& k, uint8_t channel);

    FrameHeaderParser parser_;
    PacingTimer pacing_;
    PipelineServices services_;
    std::array<RTPH_Struct, core::kSocketRingSlots> slotRecords_{};

    std::mutex channelMutex_;
    platform::Thread channelThread_;
    platform::Event channelStop_{platform::EventReset::Manual, false};
    platform::Event channelRequest_{platform::EventReset::Auto, false};
    std::atomic<int> pendingChannel_{-1};
    std::atomic<core::AppKernel*> channelKernel_{nullptr}; // the record of the pending request
};

// The frame-header parser's view of the program: the application record, the
// settings, the viewer hooks and the pipeline services.
class KernelHeaderEnvironment final : public FrameHeaderEnvironment {
public:
    KernelHeaderEnvironment(core::AppKernel& kernel, LivePipeline& pipeline) : k_(kernel), p_(pipeline) {}

    bool isModel467Family() const override;
    bool isModel412() const override;
    bool isModel650() const override;
    bool isModel427Family() const override;
    uint8_t multiChannel() const override;
    bool alarmSoundActive() const override;
    uint32_t alarmTriggerRecord() const override;
    uint32_t alarmAutoSwitchVideo() const override;
    void setRetrState(uint8_t state) override;
    bool hasKrvDvrMaster() const override;
    void setChannelOnDevice(uint8_t channel) override;
    void setStatusText(const char* text) override;
    void postAlarmAudio(int lParam) override;
    void postInfoRefresh() override;
    void postCmosState(uint8_t state) override;
    DeviceTime deviceTime() const override;
    void setDeviceTime(const DeviceTime& time) override;
    bool alarmRecording() const override;
    void startAlarmRecord() override;
    void stopAlarmRecord() override;

private:
    core::AppKernel& k_;
    LivePipeline& p_;
};

// DisplayLayout::SetFrameSize as the decode thread uses it: the size modes of the
// connected model, with the re-layout through the viewer hooks.
void SetFrameSize(core::AppKernel& k, uint16_t width, uint16_t height);
SizeModeFamily sizeModeFamilyOf(const std::string& productId);

// Thread bodies (registered by install()).
void Jpeg_TCP_Get_Image_Data_Thread(core::AppKernel& k, platform::Event& stop);
void Jpeg_Compose_Image_Data_Thread(core::AppKernel& k, platform::Event& stop);
void Jpeg_Show_Image_Data_Thread(core::AppKernel& k, platform::Event& stop);

} // namespace media
