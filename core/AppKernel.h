#pragma once
// The shared application record: one instance, created by InitKernelObject at
// start-up and deleted by the shut-down after every thread has stopped. It is made of
// one state object per subsystem, each in its own header with its thread contract:
//   ThreadState    thread handles, events, semaphores and the kernel mailbox
//   StreamState    the live stream's rings, buffers, flags and counters
//   DisplayState   the main dialog's modes, layout, pointer, density and painter
//   SessionState   the login result, user level and session lifetime
//   PlayerState    the playback program and configuration sheet coupling
//   SettingsState  the operator's settings, the trace log and the ICMP probe
//   DeviceState    the device's identity and the copy of its configuration sections
//   CameraState    the camera command records and the camera target list
//   RecordingState the alarm database, the pre-alarm ring and the recorders
// The start-up (CBrennixApp with the dialogs app/Startup.cpp gives it) hands the
// record to the login and main dialogs, and they hand it, or the states a part uses,
// on by reference; a part that needs one subsystem only can take that state alone.
// The frame-header parser and the pacing timer belong to the live pipeline
// (media::LivePipeline); the channel bar, the main button bar, the alarm-sound player
// and the other window objects belong to the main dialog (viewer). The record does
// not hold them.
//
// The record holds the states as public bases, so every field keeps its name and
// k.field reaches it. Bases are built in the order listed and destroyed in reverse:
// the recorders go first, finishing their files and stopping their threads before
// anything else of the record goes, and the camera target list goes before the
// settings it points to.

#include "core/CameraState.h"
#include "core/DeviceState.h"
#include "core/DisplayState.h"
#include "core/PlayerState.h"
#include "core/RecordingState.h"
#include "core/SessionState.h"
#include "core/SettingsState.h"
#include "core/StreamState.h"
#include "core/ThreadState.h"

namespace core {

struct AppKernel : ThreadState,
                   StreamState,
                   DisplayState,
                   SessionState,
                   PlayerState,
                   SettingsState,
                   DeviceState,
                   CameraState,
                   RecordingState {
    AppKernel();
    ~AppKernel();
    AppKernel(const AppKernel&) = delete;
    AppKernel& operator=(const AppKernel&) = delete;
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

// The record between InitKernelObject and DeleteKernelObject, null outside that: the
// one way in for the steps the core's set-up, release and thread code runs through
// hooks that hand no record (the recorders' steps). Code that is handed the record or
// one of its states uses that instead.
AppKernel* KernelObject();

// Registers a record that its owner built and keeps (nullptr: none) as the one the
// core's hook-driven steps reach, in place of InitKernelObject's; for programs that
// build the record themselves (tests, benchmarks, fuzz targets). The owner clears it
// before the record goes.
void UseKernelObject(AppKernel* kernel);

} // namespace core
