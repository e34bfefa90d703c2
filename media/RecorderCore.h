#pragma once
// What the alarm and the manual recorder share: the link to the pre-alarm ring,
// the kdx writer of the open file, the request events, the worker thread and the
// failure reporting.

#include <atomic>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "media/PreRecordRing.h"
#include "media/RecordContext.h"
#include "media/RecordFile.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

namespace media {

class RecorderCore {
public:
    // Time a tear-down waits for a recorder thread before it reports an overrun
    // (it joins the thread either way, after the file has been finished).
    static constexpr uint32_t kCloseWaitMs = platform::kProgramEndWaitMs;
    // Time StartRecord's caller waits in StopRecord for the file to be finished.
    static constexpr uint32_t kStopWaitMs = 500;

    RecorderCore(PreRecordRing& ring, RecordContext context, std::string name);

    // Creates a file "<folder><stem>[_n].kdx" (folder gets a trailing '/').
    // A failure is traced and told the operator by a message box, once until a
    // recording ends cleanly or the operator starts a new one; with showBox false
    // (the caller shows its own box) it is traced every time.
    // Caller holds mutex.
    bool createFile(const std::string& folder, const std::string& stem, uint8_t recordingType, const char* what,
                    bool showBox = true);
    // Writes the frame of one ring slot; false on a failed write. Caller holds mutex.
    bool writeSlot(int slot);
    // Reports a failed write of the open file (once until the next good recording).
    void reportWriteFailure();
    // The next failure is told again: after a recording that went well, and for a
    // recording the operator starts (the once-only report holds back the recorder's
    // own repeated failures, never the answer to a press).
    void clearReportedFailure() { failureReported_ = false; }
    // Waits for any of objects, the session end event or the exit event; returns
    // the index into objects, or -1 for the end or exit event.
    // Called on the recorder's own thread only (it reuses one list, so a frame's
    // wait allocates nothing).
    int waitRequest(std::initializer_list<platform::Waitable*> objects, const std::atomic<uint32_t>* hint = nullptr);
    bool endRequested() const;
    // Finishes the open file; false when anything failed (reported). A file left
    // without a frame (none came, none went in, or all gave way to the index) is
    // removed. Frames given up for the index, and a file removed, are traced.
    bool finishFile();
    // The slot token back in slot-free after a stop.
    void settleToken(bool held);

    // The start and stop steps both recorders take in the same way.
    // Session resources: the link's semaphores, the start and stopped requests cleared.
    void createResources();
    void closeResources();
    // Starts the recorder thread for a session that ends with sessionEnd; the caller
    // has checked that none runs. False when it cannot be started.
    bool startThread(const char* threadName, platform::Event* sessionEnd, std::function<void()> body);
    // Joins the thread (reported when it takes longer than kCloseWaitMs) and lets go
    // of the session's end event; nothing when no thread runs.
    void stopThread();
    // Hands a freshly opened file to the thread: no longer idle, a stale stop and
    // stopped cleared, start raised.
    void requestStart();
    // Asks the thread to finish the recording / waits up to kStopWaitMs until it has.
    void requestStop() { stopEvent.set(); }
    bool waitStopped() { return stoppedEvent.wait(kStopWaitMs); }

    PreRecordRing& ring;
    RecordContext context;
    RecorderLink link;
    KdxWriter writer;
    std::mutex mutex; // the writer and the recording state
    platform::Event startEvent{platform::EventReset::Auto, false};
    platform::Event stopEvent{platform::EventReset::Auto, false};
    platform::Event stoppedEvent{platform::EventReset::Auto, false};
    platform::Event exitEvent{platform::EventReset::Manual, false};
    // The session's end event while the thread runs (cleared once it has been
    // joined: the event goes with its session). A stop from another thread reads it.
    std::atomic<platform::Event*> endEvent{nullptr};
    platform::Thread thread;
    std::atomic<bool> fileOpen{false};
    // Set while no recording runs (waitIdle of the recorders).
    platform::Event idle{platform::EventReset::Manual, true};
    const std::string name;

private:
    bool failureReported_ = false;
    std::vector<platform::Waitable*> waitObjects_;
};

} // namespace media
