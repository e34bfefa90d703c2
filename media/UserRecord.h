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
    int CloseThread();

    // Opens a new file in folder ('/' appended) and starts recording; 0 when the
    // file cannot be created (the caller shows string 4018, and lastError says why).
    int StartRecord(std::string& folder, int unused = 0);
    // The errno value of the last failure of the recording file, 0 when none.
    int lastError();
    // Finishes the recording: through the thread when it records, else here.
    int StopRecord();
    // After a successful re-login: continue an open file. 1 when one was open.
    int ResumeRecord();

    // Nonzero while a recording runs or is suspended (the record button's state).
    bool isRecording() const { return core_.link.feeding.load() != 0 || core_.fileOpen.load(); }
    bool waitIdle(uint32_t timeoutMs);

private:
    void Jpeg_User_Record_Thread();
    void finishLocked();

    RecorderCore core_;
    bool active_ = false; // the thread is in its recording loop; guarded by core_.mutex
};

} // namespace media
