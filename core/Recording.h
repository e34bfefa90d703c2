#pragma once
// The recording objects of the application record (alarm database, pre-alarm
// ring, alarm, manual and schedule recorders) as the rest of the program reaches
// them. InstallRecording fills:
//   - the recorder slots of the session hooks, which the set-up and release steps
//     call in their fixed order (core/ProcessResources.cpp): buffers once per run,
//     semaphores and events per session, then the recorder threads after the
//     stream threads, joined after them;
//   - the stops of a lost stream (mailbox code 1: the alarm and schedule
//     recorders) and of the shut-down (all three, core/BrennixApp.cpp);
//   - the re-login's resume of a manual recording;
//   - the live pipeline's services: the decode thread's feed of every frame and
//     the frame-header parser's start and stop of an alarm recording.

#include "media/RecordContext.h"

namespace core {

struct AppKernel;

// What the recorders ask of the program: the "Server Name" and user name
// settings, the session cookie, b_StreamType, the trace log, message boxes
// through the viewer hooks, and the frame-header parser's alarm state. Reads k
// only when called.
media::RecordContext MakeRecordContext(AppKernel& k);

// Registers the recorders of g_lpApp with the session hooks, the re-login and
// the live pipeline (LivePipeline::install calls it).
void InstallRecording();

} // namespace core
