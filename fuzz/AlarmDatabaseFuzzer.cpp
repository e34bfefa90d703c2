// Arbitrary bytes as "AlarmData.dat", then a load, an append, a load, a deletion
// and a load. Checks that no whole record is ever lost: the load lists exactly the
// records the header counts as far as the file holds them whole, the append puts
// its record right after them (dropping the oldest only at the 1024 cap), and the
// deletion keeps every record but the deleted one. A file that is no alarm database,
// or whose count no database holds, is never written.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzScratch.h"
#include "media/AlarmDatabase.h"

using fuzzing::check;
using media::AlarmDataRecord;
using media::SystemConfig;

namespace {

std::string fileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> pathsOf(const std::vector<AlarmDataRecord>& records)
{
    std::vector<std::string> paths;
    for (const auto& r : records)
        paths.push_back(r.path);
    return paths;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = fuzzing::scratchFolder();
    fuzzing::writeWhole(folder + media::kAlarmDbFileName, data, size);
    SystemConfig db(folder);

    const auto first = db.AlarmDB_Load();
    if (size == 0) {
        check(first == SystemConfig::LoadResult::Loaded); // nothing written yet: empty
        check(db.loadedCount() == 0);
        return 0;
    }
    if (size < 4 || uint16_t(data[0] | data[1] << 8) != media::AlarmDataHeader::kMagic) {
        // Not an alarm database: neither the recorder's append nor a rewrite
        // touches it.
        check(first == SystemConfig::LoadResult::WrongMagic);
        check(db.AlarmDB_Append(1, "x") == 0);
        db.setRewritePending(true);
        check(db.AlarmDB_SaveSelection() == 0);
        check(fileBytes(folder + media::kAlarmDbFileName) == std::string(data, data + size));
        return 0;
    }
    const uint16_t count = uint16_t(data[2] | data[3] << 8);
    if (count > media::kAlarmDbMaxRecords) {
        // A count no database holds: damaged, and neither appended to nor rewritten.
        check(first == SystemConfig::LoadResult::Damaged);
        check(db.loadedCount() == 0);
        check(db.AlarmDB_Append(1, "x") == 0);
        db.setRewritePending(true);
        check(db.AlarmDB_SaveSelection() == 0);
        check(fileBytes(folder + media::kAlarmDbFileName) == std::string(data, data + size));
        return 0;
    }
    check(first == SystemConfig::LoadResult::Loaded);
    const size_t intact = std::min<size_t>(count, (size - 4) / AlarmDataRecord::kSize);
    const std::vector<std::string> before = pathsOf(db.loadedRecords());
    check(before.size() == intact);
    for (size_t k = 0; k < intact; ++k)
        check(before[k] == AlarmDataRecord::load(data + 4 + k * AlarmDataRecord::kSize).path);

    db.AlarmDB_BeginRecord("appended.kdx");
    check(db.AlarmDB_Append(5, "10.0.0.1") == 1);
    check(db.AlarmDB_Load() == SystemConfig::LoadResult::Loaded);
    std::vector<std::string> expected = before;
    expected.push_back("appended.kdx");
    if (before.size() >= media::kAlarmDbMaxRecords)
        expected.erase(expected.begin());
    const std::vector<std::string> after = pathsOf(db.loadedRecords());
    check(after == expected);

    // Delete the first record: every other record stays, in order, also one that
    // has the same path.
    check(db.markForDeletion(0));
    db.setRewritePending(true);
    check(db.AlarmDB_SaveSelection() == 1);
    check(db.AlarmDB_Load() == SystemConfig::LoadResult::Loaded);
    check(pathsOf(db.loadedRecords()) == std::vector<std::string>(after.begin() + 1, after.end()));
    return 0;
}
