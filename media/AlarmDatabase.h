#pragma once
// The alarm database "AlarmData.dat" in the program folder:
//   0          4    AlarmDataHeader {u16 magic 0x9987, u16 record count}
//   4 + 316k  316   AlarmDataRecord k
// At most 1024 records; an append to a full file drops the oldest. A header that
// counts more is damaged: such a file is neither listed nor written.
// One mutex serialises every read and write of the file and of the object's state
// (the alarm recorder thread appends, the alarm list page loads and rewrites), and
// every change of the file is read and written under the file's lock
// (platform::FileLock), which the other runs of the program sharing the folder take
// too.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "media/RecordFile.h"

namespace media {

struct AlarmDataHeader {
    static constexpr uint16_t kMagic = 0x9987;
    uint16_t magic = kMagic;
    uint16_t count = 0;
};

struct AlarmDataRecord {
    static constexpr size_t kSize = 316;
    static constexpr size_t kPathBytes = 260;
    static constexpr size_t kSourceBytes = 32;
    uint16_t number = 0;
    uint8_t flags = 0; // loaded copy only: 1 file missing, 2 marked for deletion
    SystemTime alarmTime;
    std::string path; // at most 259 characters
    uint32_t frames = 0;
    std::string source; // at most 31 characters

    void store(uint8_t* p) const;
    static AlarmDataRecord load(const uint8_t* p);
};

inline constexpr uint16_t kAlarmDbMaxRecords = 1024;
inline constexpr const char* kAlarmDbFileName = "AlarmData.dat";

class SystemConfig {
public:
    // folder: the program folder, where "AlarmData.dat" lives.
    explicit SystemConfig(std::string programFolder = {});
    void setProgramFolder(std::string folder);
    std::string databasePath() const;

    // The record of the running alarm recording: begun with the file's path...
    int AlarmDB_BeginRecord(const std::string& path);
    // ...given the alarm time (the first frame's arrival)...
    void AlarmDB_SetAlarmTime(const SystemTime& time);
    // ...and appended with its frame count and the "Server Name" text. 0 when the
    // file's magic is wrong or its count cannot be true (the file is left untouched),
    // or the file or its lock cannot be had, with the reason in *error when given; 1
    // otherwise. An append to a full file rewrites it through a temporary sibling. A name that is a
    // link to a missing file gets the file made where the link points. An append that
    // fails (a full disk) leaves the file as it was, and the running count too. On a
    // thread under a commit gate (platform::CommitGateScope) the append passes the
    // gate before its first byte is written and is done once the count is (a full
    // file: as its replacement); a closed gate fails it with nothing written.
    int AlarmDB_Append(uint32_t frameCount, const std::string& source, std::string* error = nullptr);

    // The alarm list page: loads the file's records into the loaded list, as many
    // of the header's count as the file holds whole; an empty file is an empty
    // database (as for an append). WrongMagic: the file is not an alarm database
    // (another magic, or shorter than a header); ReadFailed: its header cannot be
    // read (an I/O error); OpenFailed: it exists but cannot be opened (permissions,
    // a FIFO, a folder); Damaged: its header counts more records than a database
    // holds. None of them touches the file; *why (when given) says why.
    enum class LoadResult { Loaded, Missing, WrongMagic, ReadFailed, OpenFailed, Damaged };
    LoadResult AlarmDB_Load(std::string* why = nullptr);
    std::vector<AlarmDataRecord> loadedRecords() const;
    size_t loadedCount() const;
    // Marks loaded record i for deletion (flags value 2); false when i is out of range.
    bool markForDeletion(size_t i);
    void setLoadedFlags(size_t i, uint8_t flags);
    void setRewritePending(bool pending);
    // Rewrites the file without exactly the loaded records marked for deletion, when
    // a rewrite is pending, and lets the loaded records go. The marks go by the
    // records' places as loaded: the file must still hold the loaded records as they
    // were read (records appended since behind them, the oldest dropped by appends to
    // a full file, the last ones gone from a file cut short), and every other record
    // it holds is kept. 0 when the file cannot
    // be read or replaced (a full disk, a folder the operator cannot write), is no
    // alarm database (any more), is damaged or has changed otherwise since the load,
    // with the reason in *error when given: the file stays as it was, and the loaded
    // records stay too, their marks taken off.
    int AlarmDB_SaveSelection(std::string* error = nullptr);
    int AlarmDB_FreeBuffer();
    // Makes an empty database where no file is (the page's answer to a missing
    // one); false, leaving what is there as it is, when a file is there by now (an
    // append of the recorder may have made it) or none can be made. A name that is
    // a link to a missing file gets the file made where the link points.
    bool AlarmDB_CreateEmpty();

    // The running record number (loaded count plus appends since).
    uint16_t headerCount() const;

private:
    std::string pathLocked() const;
    // Once, on the first load or append: the temporaries a killed rewrite left that
    // are stale go (a database that never fills up again is not rewritten, and its
    // rewrite's start would never remove them).
    void tidyLocked();

    mutable std::mutex mutex_;
    std::string folder_;
    bool tidied_ = false;
    bool rewritePending_ = false;
    AlarmDataHeader header_;
    AlarmDataRecord current_;
    std::vector<AlarmDataRecord> loaded_; // kept apart from the running count
    std::vector<uint8_t> loadedImages_;   // the loaded records' bytes as the file held them
};

} // namespace media
