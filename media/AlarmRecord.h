#pragma once
// The alarm recorder: while the device reports an alarm it records the pre-alarm
// ring's frames and then every new frame into "ALARM_MJPEG_" kdx files of at most
// 6000 frames, and enters each finished alarm into the alarm database as one record.

#include <atomic>
#include <string>

#include "media/AlarmDatabase.h"
#include "media/RecorderCore.h"

namespace media {

class CAlarmRecord {
public:
    CAlarmRecord(PreRecordRing& ring, SystemConfig& database, RecordContext context);
    ~CAlarmRecord();
    CAlarmRecord(const CAlarmRecord&) = delete;
    CAlarmRecord& operator=(const CAlarmRecord&) = delete;

    RecorderLink& link() { return core_.link; }

    // Process lifetime (the index lives in the writer; kept for the set-up pairs).
    int AllocateBuffer() { return 1; }
    int FreeBuffer() { return 1; }
    // Session resources: the slot-free and frame-ready semaphores, events cleared.
    int CreateResource();
    int CloseResource();
    // Session set-up: resets the recorder and starts Alarm_Record_Thread, which
    // also ends when sessionEnd (h_EndofGetJpegImageEvent) is set.
    int CreateThread(platform::Event* sessionEnd);
    // Session tear-down: a running recording is finished (file and database
    // record), then the thread is joined; at the program's end no longer than the
    // stop's deadline.
    int CloseThread();

    // Begins a recording in folder (the "Record Path" setting; a trailing '/' is
    // appended to it). 0 when quitting or when the file cannot be created: the
    // operator is told once, and m_fAlarmRecording stays 1, so that alarm recording
    // stays off for the rest of the session.
    int StartRecord(std::string& folder, int unused = 0);
    // Asks the thread to finish the recording; waits up to 500 ms for its file to be
    // finished (its database record may still follow). Returns at once when the file
    // is finished already.
    int StopRecord();
    // Stream stop / shut-down: refuses further starts, finishes a running recording,
    // clears the parser's alarm state. At the program's end it only asks: the thread
    // drops the frames still queued (the pre-alarm dump among them), finishes the file
    // and enters the alarm, and CloseThread waits for it to the stop's deadline.
    int Quit();

    // 1 from StartRecord until the recording has been finished and entered. While it
    // is 1 the thread has the recording (RecorderCore).
    std::atomic<uint32_t> m_fAlarmRecording{0};

    // For callers that must know the file is done (tests, shut-down): waits until
    // no recording runs.
    bool waitIdle(uint32_t timeoutMs);

private:
    void Alarm_Record_Thread();
    void recordOne();
    bool splitFile();
    std::string fileStem() const;
    void finishPart();
    void enterAlarm();

    RecorderCore core_;
    SystemConfig& database_;
    std::atomic<bool> quit_{false};
    // The running recording has been asked to stop (StopRecord waits once).
    std::atomic<bool> stopAsked_{false};
    // The running alarm: its time, its first file and the frames of its finished
    // files; the thread's while it has the recording, else guarded by the core's mutex.
    SystemTime alarmTime_;
    std::string alarmPath_;
    uint32_t alarmFrames_ = 0;
    // A recording the database could not take has been told, and the database has
    // taken none since; as the running alarm.
    bool unlistedTold_ = false;
};

} // namespace media
