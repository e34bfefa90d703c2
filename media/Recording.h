#pragma once
// The recording objects of the application record (alarm database, pre-alarm
// ring, alarm, manual and schedule recorders) and how the rest of the program
// reaches them. The record owns them through AppKernel::m_Recorders without
// knowing their types; InstallRecording registers the builder that the record's
// set-up calls (InitKernelObject) and fills:
//   - the recorder slots of the session hooks, which the set-up and release steps
//     call in their fixed order (core/ProcessResources.cpp): buffers once per run,
//     semaphores and events per session, then the recorder threads after the
//     stream threads, joined after them;
//   - the stops of a lost stream (mailbox code 1: the alarm and schedule
//     recorders) and of the shut-down (all three, core/BrennixApp.cpp);
//   - the re-login's resume of a manual recording;
//   - the live pipeline's services: the decode thread's feed of every frame and
//     the frame-header parser's start and stop of an alarm recording.

#include <memory>
#include <mutex>

#include "media/AlarmDatabase.h"
#include "media/AlarmRecord.h"
#include "media/PreRecordRing.h"
#include "media/RecordContext.h"
#include "media/SchRecord.h"
#include "media/UserRecord.h"
#include "platform/Sync.h"

namespace core {
struct AppKernel;
}

namespace media {

struct KernelRecorders {
    // Builds the objects in member order and links the ring to its three recorders.
    explicit KernelRecorders(core::AppKernel& k);
    ~KernelRecorders();
    KernelRecorders(const KernelRecorders&) = delete;
    KernelRecorders& operator=(const KernelRecorders&) = delete;

    // h_EndofGetJpegImageEvent as the running session's recorder threads wait on
    // it (alarm, manual): ExitLoginResource closes that handle before it joins
    // them, so the event is kept alive here until each thread has been joined.
    // Declared before the recorders, so it also outlives a thread that only the
    // recorder's destructor joins.
    std::shared_ptr<platform::Event> m_AlarmRecordSessionEnd;
    std::shared_ptr<platform::Event> m_UserRecordSessionEnd;
    // Serialises the recorders' session steps (resources, thread start and join, the
    // holds above): a session may be released by the tear-down thread and by the
    // shut-down at the same time.
    std::mutex m_RecorderSessionMutex;
    // Built in this order and destroyed in the reverse one: each recorder finishes
    // an open file (the alarm recorder also its database record) before the ring it
    // reads and the database it writes go. The recorders' context reads the
    // settings, the cookie and the viewer hooks only when called, never while the
    // objects are being built.
    SystemConfig m_AlarmDatabase;  // "AlarmData.dat" in the program folder
    PreRecordRing m_PreRecordRing; // the last 20 compressed frames
    CAlarmRecord m_AlarmRecord;
    CUserRecord m_UserRecord;
    CSchRecord m_SchRecord;
};

// The recording objects of the record (core::KernelObject); null without a record or
// before they exist.
KernelRecorders* kernelRecorders();

// What the recorders ask of the program: the "Server Name" and user name
// settings, the session cookie, b_StreamType, the trace log, message boxes and
// the record button's state through the viewer hooks, and the frame-header
// parser's alarm state. Reads k only when called.
RecordContext MakeRecordContext(core::AppKernel& k);

// Registers the builder of the recording objects and wires them to the session
// hooks, the re-login and the live pipeline (LivePipeline::install calls it).
void InstallRecording();

} // namespace media
