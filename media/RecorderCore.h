#pragma once
// What the alarm and the manual recorder share: the link to the pre-alarm ring,
// the kdx writer of the open file, the request events, the worker thread and the
// failure reporting.
//
// A recording belongs to one thread at a time. While the recorder's thread records
// it (from its pick-up of a start to the end of the recording, the file's close
// included) the thread writes without any lock: a disk call may take as long as the
// disk likes, and no caller waits for it on a lock. The mutex guards the hand-over:
// a start, the thread's pick-up and its end, and a recording finished while no
// thread records it.
//
// At the program's end (programEndStop) every recorder is asked at once: its thread
// drops the frames still queued, finishes the file with what it holds and, for an
// alarm, enters it into the alarm database. The stop of the thread (stopThread) waits
// for that until the program's end deadline less the settings save's share
// (platform::kProgramEndSaveReserveMs), one deadline for every recorder; a thread
// that its disk holds past it is left running (platform::Thread), and the recording
// it leaves unfinished is traced.

#include <atomic>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/PreRecordRing.h"
#include "media/RecordContext.h"
#include "media/RecordFile.h"
#include "platform/CommitGate.h"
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
    using Clock = std::chrono::steady_clock;

    RecorderCore(PreRecordRing& ring, RecordContext context, std::string name);

    // Creates a file "<folder><stem>[_n].kdx" (folder gets a trailing '/').
    // A failure is traced and told the operator by a message box, once until a
    // recording ends cleanly or the operator starts a new one; with showBox false
    // (the caller shows its own box) it is traced every time.
    // Caller has the recording (holds mutex while no thread records it).
    bool createFile(const std::string& folder, const std::string& stem, uint8_t recordingType, const char* what,
                    bool showBox = true);
    // Writes the frame of one ring slot; false on a failed write. Caller has the recording.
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
    // Caller has the recording.
    bool finishFile();
    // The slot token back in slot-free after a stop.
    void settleToken(bool held);

    // The start and stop steps both recorders take in the same way.
    // Session resources: the link's semaphores, the start and stopped requests cleared.
    // Neither touches them while a thread the program's end left running has them;
    // createResources is then false.
    bool createResources();
    void closeResources();
    // Starts the recorder thread for a session that ends with sessionEnd; the caller
    // has checked that none runs. False when it cannot be started.
    bool startThread(const char* threadName, platform::Event* sessionEnd, std::function<void()> body);
    // Joins the thread (reported when it takes longer than kCloseWaitMs) and lets go
    // of the session's end event; nothing when no thread runs. After programEndStop
    // it waits no longer than the program's end deadline, for the thread and the
    // closer: one still running then is left running, and what it leaves unfinished
    // is traced.
    void stopThread();
    // A thread is refused while one left running at the program's end may still
    // use this recorder.
    bool leftRunning() const { return leftRunning_.load(); }
    // Hands a freshly opened file to the thread: no longer idle, a stale stop and
    // stopped cleared, start raised.
    void requestStart();
    // Asks the thread to finish the recording / waits up to kStopWaitMs until it has.
    void requestStop() { stopEvent.set(); }
    bool waitStopped() { return stoppedEvent.wait(kStopWaitMs); }

    // The program's end: from now on the thread writes no frame still queued and
    // finishes the recording (the stop event is set); the deadline of stopThread is the
    // program's end deadline less the save's share (see above). False when it had been
    // asked already.
    bool programEndStop();
    // Set by programEndStop: the frames still queued (the pre-alarm dump among them)
    // are not written.
    bool closing() const { return closing_.load(); }

    // What stopThread traces of a recording left unfinished at the program's end:
    // the file being written (set while it has no index), and for an alarm the
    // recording whose record is not in the alarm database yet (empty: none).
    void noteUnlisted(const std::string& path);
    // The commit gate of that recording's entry into the alarm database (null while
    // none is noted): the entry is made under it, and stopThread closes it when it
    // leaves the thread running, so that what it traces stays true (not entered, being
    // entered, entered) whatever the thread does afterwards.
    std::shared_ptr<platform::CommitGate> unlistedGate();

    PreRecordRing& ring;
    RecordContext context;
    RecorderLink link;
    KdxWriter writer;
    std::mutex mutex; // the hand-over of the recording (see above)
    platform::Event startEvent{platform::EventReset::Auto, false};
    platform::Event stopEvent{platform::EventReset::Auto, false};
    platform::Event stoppedEvent{platform::EventReset::Auto, false};
    platform::Event exitEvent{platform::EventReset::Manual, false};
    // The session's end event while the thread runs (cleared once it has been
    // joined: the event goes with its session). A stop from another thread reads it.
    std::atomic<platform::Event*> endEvent{nullptr};
    platform::Thread thread;
    // Finishes at the program's end a recording that no thread records (one a lost
    // stream suspended); stopThread waits for it as for the thread.
    platform::Thread closer;
    std::atomic<bool> fileOpen{false};
    // Set while no recording runs (waitIdle of the recorders).
    platform::Event idle{platform::EventReset::Manual, true};
    const std::string name;

private:
    void noteOpenFile(const std::string& path);
    // The time stopThread waits: kCloseWaitMs, or what is left until the program's
    // end deadline once programEndStop has set one.
    uint32_t stopWaitMs() const;
    void traceLeftUnfinished();

    bool failureReported_ = false;
    std::vector<platform::Waitable*> waitObjects_;
    std::atomic<bool> closing_{false};
    std::atomic<Clock::rep> programEndDeadline_{0}; // Clock ticks; 0 while not asked
    std::atomic<bool> leftRunning_{false};
    // Read by the quit while the thread may sit in a disk call: a lock of its own,
    // never held across one.
    std::mutex notesMutex_;
    std::string openFile_;
    std::string unlisted_;
    std::shared_ptr<platform::CommitGate> unlistedGate_;
};

} // namespace media
