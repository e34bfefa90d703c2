#pragma once
// The manual recorder: records the newest frame of every frame pushed while the
// operator wants it, into "USER_MJPEG_" kdx files of at most 6000 frames. A lost
// connection suspends it with the file open; the next session's thread continues
// the same file after ResumeRecord. Every stop finishes the file (header, index,
// count), also when no thread runs any more.

#include <atomic>
#include <string>

#include "media/RecorderCore.h"

namespace media {

class CUserRecord {
public:
    CUserRecord(PreRecordRing& ring, RecordContext context);
    ~CUserRecord();
    CUserRecord(const CUserRecord&) = delete;
    CUserRecord& operator=(const CUserRecord&) = delete;

    RecorderLink& link() { return core_.link; }

    int AllocateBuffer() { return 1; }
    int FreeBuffer() { return 1; }
    int CreateResource();
    int CloseResource();
    // Starts Jpeg_User_Record_Thread; it ends (suspending a recording) when
    // sessionEnd is set. Resets nothing: a suspended recording carries over.
    int CreateThread(platform::Event* sessionEnd);
    // Joins the thread; at the program's end no longer than the stop's deadline.
    int CloseThread();

    // Opens a new file in folder ('/' appended) and starts recording; 0 when the
    // file cannot be created (the caller shows string 4018, and lastError says why).
    int StartRecord(std::string& folder, int unused = 0);
    // The errno value of the last failure of the recording file, 0 when none.
    int lastError() const { return lastError_.load(); }
    // Finishes the recording: through the thread when it records (waiting up to
    // kStopWaitMs for it, never on the file's disk calls), else here. At the
    // program's end it only asks: the thread, or a closer of its own when no thread
    // records, finishes the file without the frames still queued, and CloseThread
    // waits for it.
    int StopRecord();
    // After a successful re-login: continue an open file. 1 when one was open.
    int ResumeRecord();

    // Nonzero while a recording runs or is suspended (the record button's state).
    bool isRecording() const { return core_.link.feeding.load() != 0 || core_.fileOpen.load(); }
    bool waitIdle(uint32_t timeoutMs);

private:
    void Jpeg_User_Record_Thread();
    // Finishes the open file. Caller has the recording.
    void finishFile();
    // The recording is over. Caller holds the mutex.
    void markFinished();
    // Finishes here a recording that no thread records; false when the thread records it.
    bool finishHere();

    RecorderCore core_;
    // The thread records: from its pick-up of the file to the end of its close. Set
    // and cleared under core_.mutex.
    std::atomic<bool> active_{false};
    std::atomic<int> lastError_{0};
};

} // namespace media
