#pragma once
// Copying the program into another folder (for example a removable disk): the list
// of files that make up the program, the copy itself with its progress, and the
// copy's "Setting.ini" pointed at its new folder. No widgets here.

#include <functional>
#include <string>
#include <vector>

namespace connection {

// The files to copy, relative to the program folder ('/' separators): the data
// files, the program file (programFile: the running executable's name), the
// playback program, "Setting.ini", then every skin bitmap of the skin manifest.
std::vector<std::string> CopyFileList(const std::string& programFile);

// The running executable's file name (without folder).
std::string RunningProgramName();

// true when both name the same existing folder.
bool IsSameFolder(const std::string& a, const std::string& b);

enum class CopyResult { Done, SameFolder, Stopped };

// A file of the program that the copy did not copy, and why ("No space left on
// device").
struct SkippedFile {
    std::string name; // as listed
    std::string reason;
    bool operator==(const SkippedFile&) const = default;
};

struct CopyOutcome {
    CopyResult result = CopyResult::Done;
    // In list order, one per name; a listed file that the source folder does not hold
    // has nothing to copy and is not among them.
    std::vector<SkippedFile> skipped;
};

// Copies every listed file from source to destination (both folders), replacing
// existing files; a file that cannot be copied is skipped and named in the outcome
// with its reason. progress(percent) follows each file ((i + 1) * 100 / count).
// Afterwards the destination's "Setting.ini" points "Record Path" and "Snapshot Path"
// at the destination and "Trigger Wav Path" at its "alarm.wav" (a failure there is
// named as "Setting.ini").
//
// The source is only read, never written: copying a folder onto itself is refused
// before anything is touched, and a destination name that leads to a source file (a
// link to it, a hard link of it, through a linked folder too) or whose write would
// land in a source folder (the program folder, a folder a listed file is copied
// from, or one inside them, but for the copy's own folder and what lies in it) is
// skipped, whatever links, relative ones too, lead there and whether their end is
// there or not. A file at the destination that the user may not write is skipped
// too, also behind a link.
//
// Each file is copied in blocks into a new file beside its destination and put in
// place under its name once whole, so that a copy cut short never stands under the
// real name: a file whose copy fails half-way (a full disk) is removed and skipped,
// and the destination's earlier file of that name stays as it was.
//
// stopRequested (when given) is asked before every block: once it says yes, the file
// being copied is removed, nothing further is copied or written, and the result is
// Stopped. The program's quit ends a copy of a large file this way.
CopyOutcome CopyProgramFiles(const std::string& source, const std::string& destination,
                             const std::vector<std::string>& files, const std::function<void(int)>& progress,
                             const std::function<bool()>& stopRequested = {});

} // namespace connection
