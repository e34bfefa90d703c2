#pragma once
// The parts of other subsystems that the core starts, stops, allocates and releases
// in its set-up and release steps: the thread bodies of the live-video pipeline and
// the re-login, the recorders' resources and threads, the pre-alarm ring, the pacing
// timer, the control file and the alarm sound. Each subsystem fills its slots once at
// start-up, before InitKernelObject; the order in which they run stays in the core
// (ProcessResources.cpp, KernelThreads.cpp). An empty slot does nothing and succeeds,
// and an empty thread body makes a thread that ends at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Sync.h"

namespace core {

struct AppKernel;

// One recorder (alarm, manual or schedule).
struct RecorderHooks {
    std::function<bool()> allocateBuffer;                 // AllocateBuffer (once per run)
    std::function<void()> freeBuffer;                     // FreeBuffer
    std::function<bool()> createResource;                 // CreateResource (every session)
    std::function<void()> closeResource;                  // CloseResource
    std::function<bool(uint8_t streamType)> createThread; // CreateThread (alarm and manual)
    std::function<void()> closeThread;                    // CloseThread: stop event, 10 ms, join
    // Finishes a running recording: CAlarmRecord::Quit, CUserRecord::StopRecord and
    // CSchRecord::StopRecord. A lost stream stops the alarm and schedule recorders
    // only; the shut-down stops all three.
    std::function<void()> stopRecording;
};

struct SessionHooks {
    // Thread bodies. Each runs on a thread the core owns; it ends when the events the
    // core sets to stop it (h_EndofGetJpegImageEvent, h_EndofShowImageEvent,
    // h_NotifyGetJPEGImageThreadResetEvent) or the slot's own stop event are set.
    // A body takes the events it waits on once, at its start (KernelHandle::get): the
    // release step may close the handles while the body is still ending.
    std::function<void(AppKernel&, platform::Event& stop)> receiveThread; // Jpeg_TCP_Get_Image_Data_Thread
    std::function<void(AppKernel&, platform::Event& stop)> decodeThread;  // Jpeg_Compose_Image_Data_Thread
    std::function<void(AppKernel&, platform::Event& stop)> showThread;    // Jpeg_Show_Image_Data_Thread
    // ReLoginThread: logs in again and rebuilds the session; must end when stop is set.
    std::function<void(AppKernel&, platform::Event& stop)> reLoginThread;

    // Builds the recording objects of the record (AppKernel::m_Recorders); called by
    // InitKernelObject once the record exists.
    std::function<void(AppKernel&)> makeRecorders;

    RecorderHooks alarmRecorder;
    RecorderHooks userRecorder;
    RecorderHooks scheduleRecorder;

    std::function<bool()> allocatePreRecordRing; // PreRecordRing::Allocate
    std::function<void()> freePreRecordRing;     // PreRecordRing::Free
    std::function<void()> freeAlarmDatabase;     // SystemConfig::AlarmDB_FreeBuffer

    std::function<void()> setupPacingTimer; // PacingTimer::SetupPeriod
    std::function<void()> stopPacingTimer;  // PacingTimer::Stop

    // LoadControlFile (shows message 4094 itself on failure) and BindControlProtocols
    // on the record being set up.
    std::function<bool(AppKernel&)> loadControlFile;
    std::function<void(AppKernel&)> bindControlProtocols;

    // LoadWaveFile on the alarm sound (mailbox code 4); hands doneEvent to its play record.
    std::function<bool(const std::string& path)> loadAlarmSound;
    std::function<void(std::shared_ptr<platform::Event> doneEvent)> setAlarmSoundDoneEvent;
};

// The registered hooks; a test or the start-up fills them before the kernel exists.
SessionHooks& sessionHooks();
// Empties every slot (tests).
void resetSessionHooks();

} // namespace core
