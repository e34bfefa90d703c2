#pragma once
// The shared application record: one instance, created by InitKernelObject at
// start-up and deleted by the shut-down after every thread has stopped; reached
// through g_lpApp. It holds the handles of the process and session threads with their
// events and semaphores, the kernel mailbox, the video buffers and ring state, the
// stream counters, the login result, the identity of the connected device, the
// settings object and the member objects of the other subsystems.
//
// Threading: flags and counters that several threads read and write are atomics;
// texts and structures shared between threads are SharedText / SharedValue (readers
// take a copy). Handles are KernelHandle / ThreadSlot: a release step tests and clears
// them, so it may run twice. Buffers are owned by AllocateSystemBuffer /
// FreeSystemBuffer and not resized while threads run.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "core/KernelHandle.h"
#include "core/Probes.h"
#include "core/PtzTargetList.h"
#include "core/SysConfig.h"
#include "core/SettingINI.h"
#include "core/TraceLog.h"
#include "platform/Messages.h"

// Objects of the subsystems above the core that the record owns or points to; the
// record only holds them, their own code gives them their types.
namespace media {
struct KernelRecorders; // media/Recording.h
}
namespace viewer {
class CBrennixDlg;       // the running main dialog
struct ControlProtocols; // viewer/model/ControlProtocols.h
}
namespace config {
class ConfigSheet; // the remote configuration sheet
}

namespace core {

// A loaded language library and the frame painter's drawing context: slots the
// record keeps and releases; nothing fills them yet.
struct LanguageLibrary;
struct PainterContext;

// The owner of the recording objects: the installer that builds them hands in the
// matching destroy function, so the record deletes them without their type.
struct RecordersOwner {
    void (*destroy)(media::KernelRecorders*) noexcept = nullptr;
    void operator()(media::KernelRecorders* recorders) const noexcept
    {
        if (destroy)
            destroy(recorders);
    }
};
using RecordersPtr = std::unique_ptr<media::KernelRecorders, RecordersOwner>;

inline constexpr const char* kProgramVersion = "1.0.4.7";

// w_LoginResult values.
inline constexpr uint16_t kLoginFailed = 100;
inline constexpr uint16_t kLoginTooManyUsers = 102;
inline constexpr uint16_t kLoginSuccess = 30;
// 30, 20, 10 and 0 count as logged in.
constexpr bool isLoggedInResult(uint16_t r) { return r == 30 || r == 20 || r == 10 || r == 0; }

// b_StreamType values handed to the recorders.
inline constexpr uint8_t kStreamJpeg = 0;
inline constexpr uint8_t kStreamMpeg4 = 4;

// Buffer sizes and ring shapes.
inline constexpr uint32_t kSocketSlotBytes = 102400;
inline constexpr uint32_t kSocketRingSlots = 2;
inline constexpr uint32_t kImageBytes = 1572864; // one 24-bit picture up to 1024 x 512
inline constexpr uint32_t kShowRingSlots = 1;
inline constexpr uint32_t kSlotHeaderBytes = 72; // one frame-header record per socket slot

// Device time of the last frame header (the SYSTEMTIME fields).
struct DeviceTime {
    uint16_t year = 0, month = 0, dayOfWeek = 0, day = 0;
    uint16_t hour = 0, minute = 0, second = 0, milliseconds = 0;
};

// The socket ring between the receive and decode threads: 2 slots of 102,400 bytes.
struct SocketRingState {
    std::unique_ptr<uint8_t[]> data;        // slots * kSocketSlotBytes
    std::unique_ptr<uint8_t[]> slotHeaders; // slots * kSlotHeaderBytes
    std::atomic<uint32_t> slotCount{0};
    std::atomic<uint32_t> writeIndex{0};
    std::atomic<uint32_t> readIndex{0};
    SemaphoreHandle freeSlots;   // (n - 1, n - 1)
    SemaphoreHandle filledSlots; // (0, n - 1)
};

// The show ring between the decode and show threads: 1 slot of one picture.
struct ShowRingState {
    std::unique_ptr<uint8_t[]> data; // slots * kImageBytes
    std::atomic<uint32_t> slotCount{0};
    std::atomic<uint32_t> writeIndex{0};
    std::atomic<uint32_t> readIndex{0};
    SemaphoreHandle freeSlots;              // (m, m)
    SemaphoreHandle h_JPEGImageBufferRelSem; // filled slots (0, m)
};

// Frames handed from the painter to the motion-area editor.
struct MotionSetupFrame {
    std::atomic<uint16_t> w_Width{0};
    std::atomic<uint16_t> w_Height{0};
    std::unique_ptr<uint8_t[]> lp_Buffer; // kImageBytes
    std::atomic<uint32_t> dw_Request{0};  // set by the editor, taken by the painter
    SemaphoreHandle h_FrameReady;         // (0, 1)
};

struct AppKernel {
    AppKernel();
    ~AppKernel();
    AppKernel(const AppKernel&) = delete;
    AppKernel& operator=(const AppKernel&) = delete;

    // ---- Thread handles, events, semaphores (made and released by ProcessResources).
    // Every thread slot carries its own stop event besides the events below.
    ThreadSlot h_Process_KernelMessageThread;
    ThreadSlot h_Process_Terminate_Thread;
    ThreadSlot h_Process_Init_Thread;
    SemaphoreHandle h_MailboxFull; // (0, 1)
    SemaphoreHandle h_MailboxFree; // (1, 1)
    EventHandle h_Process_Notify_TerminateEvent;
    EventHandle h_Process_Reply_TerminateEvent;
    EventHandle h_Process_Notify_InitEvent;
    EventHandle h_Process_Reply_InitEvent;
    EventHandle h_NotifyGetJPEGImageThreadResetEvent;
    EventHandle h_FeedBackForNotifyResetEvent;
    ThreadSlot h_ConnectionThread;       // session lifetime
    ThreadSlot h_GetJpegImageThread;     // receive
    ThreadSlot h_ComposeImageDataThread; // decode
    ThreadSlot h_ShowImageDataThread;    // show
    ThreadSlot h_ReLoginThread;
    ThreadSlot h_UpgradeFirmwareThread;  // firmware upload (connection dialogs)
    ThreadSlot h_PlayAudioWavThread;     // alarm-sound playing (viewer)
    EventHandle h_StartToGetJpegImageEvent;
    EventHandle h_EndofGetJpegImageEvent; // manual reset
    EventHandle h_StartToShowImageEvent;
    EventHandle h_EndofShowImageEvent;
    EventHandle h_FinishShowImageJobEvent;
    EventHandle h_TimerEvent; // nothing sets it: the schedule recorder's 1 s pause
    EventHandle h_LifeTimeStartEvent;
    EventHandle h_LifeTimeStopEvent;
    EventHandle h_AlarmAudioDoneEvent;
    EventHandle h_AlarmAudioStopEvent;

    // ---- Session and stream state.
    std::atomic<uint32_t> dw_ReceiveStarted{0};
    std::atomic<uint32_t> dw_StreamActive{0};
    std::atomic<uint8_t> b_PointerMode{1}; // 1 normal, 2 click-to-aim
    std::array<std::atomic<uint16_t>, 4> w_ClickMarker{50, 50, 50, 50}; // first two: marker position
    std::atomic<uint16_t> w_MarkerCountdown{0};
    std::atomic<uint32_t> dw_HasMmx{0};
    std::atomic<uint32_t> dw_VideoRunning{0};
    std::atomic<int32_t> i_LifeTime{-1}; // minutes granted; -1 unlimited
    SocketRingState m_SocketRing;
    ShowRingState m_ShowRing;
    std::unique_ptr<uint8_t[]> lp_ComposeBuffer;    // kImageBytes
    std::unique_ptr<uint8_t[]> lp_PaintScaleBuffer; // the painter's scaling buffer, kImageBytes
    std::unique_ptr<uint8_t[]> lp_PainterBuffer;    // allocated by the main dialog, freed at exit
    std::atomic<uint8_t*> lp_PaintImage{nullptr};   // picture the painter shows (not owned)
    std::array<std::atomic<uint32_t>, kSocketRingSlots> dw_FrameInterval{}; // per slot, ms
    // Kernel mailbox (KernelThreads.h): code and parameters, guarded by the two
    // semaphores; the text parameter carries code 7's file path.
    uint32_t dw_MailboxCode = 0;
    uintptr_t dw_MailboxParam1 = 0;
    uintptr_t dw_MailboxParam2 = 0;
    std::string str_MailboxText;
    std::atomic<uint8_t> b_VideoMode{0};
    std::atomic<uint8_t> b_SizeMode{0};
    std::atomic<uint8_t> b_PrevSizeMode{0};
    MotionSetupFrame m_MotionSetupFrame;
    std::atomic<uint32_t> dw_AlarmSoundActive{0};
    std::atomic<uint32_t> dw_AlarmAudioStopFlag{0}; // mailbox code 5; nothing sets it
    std::atomic<uint32_t> dw_RateStartTick{0};
    std::atomic<uint32_t> dw_ReceivedBytes{0};
    std::atomic<uint32_t> dw_DataRateKbps{0};
    std::atomic<uint32_t> dw_ShownFrames{0};
    std::atomic<uint16_t> LayoutMode{0};
    std::atomic<uint32_t> dw_SnapshotRequest{0};

    // ---- Login state and device identity.
    std::atomic<uint16_t> w_LoginResult{kLoginFailed};
    std::atomic<uint16_t> w_UserLevel{0};
    std::atomic<platform::WindowHandle> h_MainDialogHandle{0};
    std::atomic<viewer::CBrennixDlg*> lp_MainDialog{nullptr}; // the running main dialog (viewer's own use)
    SharedText str_FWVersion;
    SharedText str_BootVersion;
    SharedText str_2041Version;
    SharedText str_FPGAVersion;
    SharedText str_ProgramVersion{kProgramVersion};
    std::atomic<uint32_t> dw_LifeTimeSeconds{0};
    std::atomic<uint16_t> w_DpiX{96};
    std::atomic<uint16_t> w_DpiY{96};
    std::atomic<float> f_UiScale{1.0f};
    std::atomic<uint8_t> b_TurboStep{5}; // "Turbo repeat step"; declared before the settings
    std::shared_ptr<LanguageLibrary> h_LanguageLibrary; // a loaded language library; none is loaded
    // The frame painter's drawing context (viewer); ExitProcessResource drops it.
    std::shared_ptr<PainterContext> h_PainterContext;
    std::atomic<uint8_t> b_StreamType{kStreamMpeg4};
    std::atomic<uint16_t> w_LanguageId{1033};
    // Camera command records read from CtrlFile.ini (viewer); ExitProcessResource drops them.
    std::atomic<uint32_t> dw_ControlDeviceCount{0};
    std::shared_ptr<viewer::ControlProtocols> lp_ControlDevices;
    std::array<std::atomic<uint32_t>, 2> dw_Rs485Framing{}; // framing alternatives of the commands
    std::atomic<uint16_t> w_FrameWidth{0};
    std::atomic<uint16_t> w_FrameHeight{0};
    std::atomic<uint32_t> dw_FrameMarkPrev{0};
    std::atomic<uint32_t> dw_FrameMarkNow{0};
    SharedValue<DeviceTime> st_DeviceTime;
    std::atomic<uint8_t> b_InfoBoxState{0};
    std::atomic<uint32_t> DeviceCapabilityMask{0};
    std::atomic<uint32_t> dw_VideoLoss{0};
    SharedText sz_MacAddress; // 12 hexadecimal characters
    std::atomic<uint8_t> b_MultiChannel{0};
    // Playback program and configuration sheet coupling.
    std::atomic<uint32_t> dw_PlayerProcessId{0};
    std::atomic<platform::WindowHandle> h_PlayerWindow{0};
    KernelHandle<std::mutex> h_BackupFileMutex; // network-backup file; closed by ExitProcessResource
    std::atomic<config::ConfigSheet*> lp_ConfigSheet{nullptr};
    std::atomic<uint32_t> dw_SheetOpen{0};

    // ---- Member objects.
    DebugTraceLog m_DebugTraceLog;
    IcmpProbe m_IcmpProbe; // the ICMP echo probe; nothing calls it
    CSettingINI m_Settings{&b_TurboStep};
    SharedText str_ProductID;
    SharedText str_HostName;
    SharedText str_DeviceName; // painted by the main dialog, sent with the SYSTEM section

    // Integrator: the device configuration copy `DeviceConfigSections` (defined by the
    // device-session code) joins here, between the identity texts and the layout.

    // Integrator: the member objects of the other subsystems join here, in this order:
    // camera target list `C_ControlD` (PtzTargetList), pre-alarm ring (PreRecordRing),
    // alarm recorder (CAlarmRecord), manual recorder (CUserRecord), schedule recorder
    // (CSchRecord), frame-header parser (FrameHeaderParser), alarm sound (AlarmSound),
    // display layout (DisplayLayout), channel bar (ChannelBar), main button bar
    // (MainButtonBar), pacing timer (PacingTimer), camera image toolbar state.
    // Their hooks (SessionHooks) are filled at start-up to reach them. The camera
    // target list and the recording objects are below; the parser and the pacing
    // timer belong to the live pipeline (media::LivePipeline).

    // ---- Device session (added by the session code; see core/CMakeLists.txt).
    // The copy of the device's configuration sections, the camera target list, and
    // the frame-header format asked for by the last device-information request
    // (1: NEWHR=1 was sent, format A).
    DeviceConfigSections m_DeviceConfig;
    PtzTargetList C_ControlD{&m_Settings};
    std::atomic<uint32_t> b_NewFrameHeader{0};

    // ---- Recording (media/Recording.h): the alarm database, the pre-alarm ring and
    // the alarm, manual and schedule recorders. Built by the recording installer's
    // hook when the record is set up (InitKernelObject); null in a program without
    // them. The last member, so the recorders finish their files and stop their
    // threads before anything else of the record goes.
    RecordersPtr m_Recorders;
};

// The one record, from InitKernelObject to DeleteKernelObject; null outside that. Set
// before any thread starts and cleared after every thread has stopped.
extern AppKernel* g_lpApp;

// Creates the record, gives its fields their start values, sets up the pacing timer,
// loads and binds the control file. 1, or 0 when the control file cannot be loaded
// (the record then exists; the shut-down deletes it).
int InitKernelObject();
// Deletes the record (after every thread has stopped) and clears g_lpApp.
void DeleteKernelObject();

} // namespace core
