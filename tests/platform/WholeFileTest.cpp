// A file written whole or not at all, on a disk that fills up part-way.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fakes/FileSizeLimit.h"
#include "fakes/ScratchFolder.h"
#include "platform/WholeFile.h"

namespace {

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct WholeFileCase {
    const char* name;
    std::optional<std::string> before; // a file of the name that was there already
    rlim_t limit;                      // the disk's room for one file
    int error;                         // 0: written whole
};

void PrintTo(const WholeFileCase& c, std::ostream* out) { *out << c.name; }

class ReplaceFileWhole : public ::testing::TestWithParam<WholeFileCase> {};

// The new content is 3000 bytes in two parts. Whatever happens, the folder ends with
// the target alone, holding either all of the new content or what it held before.
TEST_P(ReplaceFileWhole, LeavesTheOldFileOrTheNewOneWhole)
{
    const WholeFileCase& c = GetParam();
    testfakes::ScratchFolder folder("corvexa-whole");
    const std::string path = folder.file("060705T090304.jpg");
    if (c.before)
        std::ofstream(path, std::ios::binary) << *c.before;
    const std::string head(1000, 'h'), body(2000, 'b');
    const int result = testfakes::runWithFileSizeLimit(c.limit, [&] {
        const bool ok = platform::replaceFileWhole(path, {{head.data(), head.size()}, {body.data(), body.size()}});
        return ok ? 0 : errno;
    });
    EXPECT_EQ(result, c.error);
    if (c.error == 0) {
        EXPECT_EQ(readAll(path), head + body);
        // The mode of a plain create: the umask decides.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    } else if (c.before) {
        EXPECT_EQ(readAll(path), *c.before);
    }
    const std::vector<std::string> left = namesIn(folder.path());
    EXPECT_EQ(left,
              (c.error == 0 || c.before ? std::vector<std::string>{"060705T090304.jpg"} : std::vector<std::string>{}));
}

const rlim_t kNoLimit = RLIM_INFINITY;

INSTANTIATE_TEST_SUITE_P(
    Disk, ReplaceFileWhole,
    ::testing::Values(WholeFileCase{"NewFile", std::nullopt, kNoLimit, 0},
                      WholeFileCase{"ReplacesAnOlderFile", std::string("an older picture"), kNoLimit, 0},
                      WholeFileCase{"FullInTheSecondPart", std::nullopt, 2048, EFBIG},
                      WholeFileCase{"FullInTheFirstPart", std::nullopt, 500, EFBIG},
                      WholeFileCase{"FullBeforeTheFirstByte", std::nullopt, 0, EFBIG},
                      WholeFileCase{"FullKeepsTheOlderFile", std::string("an older picture"), 2048, EFBIG}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(ReplaceFileWholeFolder, MissingFolderWritesNothing)
{
    testfakes::ScratchFolder folder("corvexa-whole");
    const std::string data = "x";
    errno = 0;
    EXPECT_FALSE(platform::replaceFileWhole(folder.file("missing/a.jpg"), {{data.data(), data.size()}}));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

} // namespace
