// The generated files: every manifest name, at its size, as an uncompressed 24-bit
// BMP; hover, pressed and disabled faces differ from the plain face; and the alarm
// sound is a proper PCM WAVE file.
#include <gtest/gtest.h>

#include "core/SkinManifest.h"
#include "skin/SkinFiles.h"
#include "skin/SkinGenerator.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>

namespace {

// Keeps one QGuiApplication alive from before the first suite until after the last. The skin is
// generated in SetUpTestSuite, which runs after the environment's SetUp, and Qt's font and pixmap
// code needs an application object by then.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // QGuiApplication keeps a reference to argc and the argv pointer for its whole life, so
        // these must outlive SetUp. As plain locals they would dangle once it returns.
        static int argc = 1;
        static char name[] = "test_skin";
        static char* argv[] = {name, nullptr};
        m_app = std::make_unique<QGuiApplication>(argc, argv);
    }
    // Destroys the application while main is still running, not during static destruction, when
    // Qt's own globals may be gone.
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QGuiApplication> m_app;
};
// GoogleTest owns registered environments.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Returns the file's bytes unchanged. A file that cannot be opened gives an empty vector, not an
// error, so callers must check the size before they index.
std::vector<uint8_t> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
uint32_t le32(const std::vector<uint8_t>& b, size_t at)
{
    // The top byte is widened to unsigned before its shift, because a value from 0x80 up shifted
    // by 24 as an int would reach the sign bit. Bytes 36 10 0E 00 give 0x000E1036 = 921654. The
    // caller must make sure that at + 3 lies inside the buffer.
    return static_cast<uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16) | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// Checks the BMP headers field by field; returns the pixel bytes (bottom-up rows).
::testing::AssertionResult isBmp24(const std::vector<uint8_t>& b, int width, int height)
{
    // 54 is the 14-byte file header plus the 40-byte info header. The check comes first because
    // the later reads go up to offset 33.
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M')
        return ::testing::AssertionFailure() << "not a BMP";
    // Rows are padded to a multiple of four bytes. For width 13: 39 + 3 = 42, rounded down to 40,
    // so a 13 x 13 picture takes 54 + 40 * 13 = 574 bytes.
    const uint32_t stride = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    const uint32_t expectedSize = 54 + stride * static_cast<uint32_t>(height);
    if (le32(b, 2) != b.size() || b.size() != expectedSize)
        return ::testing::AssertionFailure() << "size " << b.size() << ", expected " << expectedSize;
    // Pixels that start at 54 right after a 40-byte info header leave no room for a palette or a
    // gap.
    if (le32(b, 10) != 54 || le32(b, 14) != 40)
        return ::testing::AssertionFailure() << "header layout";
    // Width and height are signed in the format. A top-down picture stores a negative height, so
    // it fails here even if its size is right.
    if (static_cast<int32_t>(le32(b, 18)) != width || static_cast<int32_t>(le32(b, 22)) != height)
        return ::testing::AssertionFailure() << "dimensions " << le32(b, 18) << " x " << le32(b, 22);
    if (le16(b, 26) != 1 || le16(b, 28) != 24 || le32(b, 30) != 0)
        return ::testing::AssertionFailure()
            << "planes/depth/compression " << le16(b, 26) << "/" << le16(b, 28) << "/" << le32(b, 30);
    return ::testing::AssertionSuccess();
}

// Cuts at the last dot; a path without one comes back whole, since rfind then gives npos.
std::string stemOf(const std::string& path) { return path.substr(0, path.rfind('.')); }

} // namespace

// Generates the skin once for the suite. The tests share the folder and just read from it, so
// their order does not matter.
class GeneratedSkin : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_dir->isValid());
        const skin::GenerateResult result = skin::generateSkin(s_dir->path().toStdString());
        EXPECT_TRUE(result.errors.empty());
        // One file for each manifest entry, plus alarm.wav, which is not in the manifest.
        EXPECT_EQ(result.written, static_cast<int>(skin::skinManifest().size()) + 1);
    }
    // Deleting the QTemporaryDir also removes the folder and the files in it.
    static void TearDownTestSuite() { s_dir.reset(); }
    static std::string file(const std::string& programPath)
    {
        return s_dir->path().toStdString() + "/" + skin::toFilePath(programPath);
    }
    static std::unique_ptr<QTemporaryDir> s_dir;
};
std::unique_ptr<QTemporaryDir> GeneratedSkin::s_dir;

TEST_F(GeneratedSkin, EveryManifestNameIsA24BitBmpOfItsSize)
{
    for (const auto& e : skin::skinManifest())
        EXPECT_TRUE(isBmp24(readAll(file(e.path)), e.width, e.height)) << e.path;
    // Both spellings that the login window loads are separate files.
    EXPECT_FALSE(readAll(file("BMP\\LOGIN\\download.BMP")).empty());
    EXPECT_FALSE(readAll(file("BMP\\LOGIN\\download.bmp")).empty());
}

TEST_F(GeneratedSkin, TheBuildWroteTheSkinBesideTheProgram)
{
    // Reads the folder the build filled, not the suite's temporary one, so this test depends on
    // the build having run its generation step.
    const std::string bin = CORVEXA_BIN_DIR;
    for (const auto& e : skin::skinManifest())
        EXPECT_TRUE(isBmp24(readAll(bin + "/" + skin::toFilePath(e.path)), e.width, e.height)) << e.path;
    EXPECT_FALSE(readAll(bin + "/alarm.wav").empty());
}

TEST_F(GeneratedSkin, EveryPictureShowsSomethingAndVariantsDifferFromThePlainFace)
{
    // Filled completely before any comparison, because a plain face may come later in the manifest
    // than its variants.
    std::map<std::string, std::vector<uint8_t>> bytes;
    for (const auto& e : skin::skinManifest()) {
        auto& b = bytes[e.path] = readAll(file(e.path));
        // More than the headers and one three-byte pixel. The assertion ends the test on a missing
        // file, as the comparisons below need the bytes of each picture.
        ASSERT_GT(b.size(), 57u) << e.path;
        std::set<uint32_t> colours;
        for (size_t i = 54; i + 2 < b.size() && colours.size() < 2; i += 3)
            colours.insert(static_cast<uint32_t>(b[i] | b[i + 1] << 8 | b[i + 2] << 16));
        EXPECT_GE(colours.size(), 2u) << e.path << " is a single colour";
    }
    // Counts the pairs really compared, so the test cannot pass because no name matched a suffix.
    int compared = 0;
    for (const auto& e : skin::skinManifest()) {
        const std::string stem = stemOf(e.path);
        // The match is case-sensitive, hence the repeated spellings. "BMP\power_down.bmp" has the
        // stem "BMP\power_down", which loses "_down" and is compared with "BMP\power.bmp" if that
        // exists.
        for (const char* suffix : {"_over", "_OVER", "_a", "_down", "_Down", "_DOWN", "_n"}) {
            const std::string s = suffix;
            // The length test must come first: the unsigned subtraction in the second half would
            // wrap for a stem shorter than the suffix, and compare would throw.
            if (stem.size() <= s.size() || stem.compare(stem.size() - s.size(), s.size(), s) != 0)
                continue;
            const std::string base = stem.substr(0, stem.size() - s.size());
            // A variant and its plain face may differ in the case of their extension, so both are
            // tried.
            for (const char* ext : {".bmp", ".BMP"}) {
                const auto it = bytes.find(base + ext);
                // A variant without a plain face is passed over, not failed.
                if (it == bytes.end())
                    continue;
                EXPECT_NE(it->second, bytes[e.path]) << e.path << " looks like " << it->first;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 150);
}

TEST_F(GeneratedSkin, AlarmSoundIsAShortPcmWave)
{
    const std::vector<uint8_t> b = readAll(s_dir->path().toStdString() + "/alarm.wav");
    // 44 bytes hold the RIFF header (12), the fmt chunk (8 + 16) and the data chunk's header (8),
    // so the fixed offsets below stay in range.
    ASSERT_GE(b.size(), 44u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    // The RIFF size leaves out its own eight bytes of id and size.
    EXPECT_EQ(le32(b, 4), b.size() - 8);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    // A format block of exactly 16 bytes has no extension, which is what puts the data chunk at
    // offset 36.
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(le16(b, 20), 1); // PCM
    const uint16_t channels = le16(b, 22);
    const uint32_t rate = le32(b, 24);
    EXPECT_TRUE(channels == 1 || channels == 2);
    EXPECT_GE(rate, 8000u);
    EXPECT_LE(rate, 22050u);
    EXPECT_EQ(le16(b, 34), 16);
    // Two bytes for each channel's sample. Mono at 8000 Hz gives a block of 2 bytes and 16000
    // bytes a second.
    EXPECT_EQ(le16(b, 32), channels * 2);
    EXPECT_EQ(le32(b, 28), rate * channels * 2);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    const uint32_t dataBytes = le32(b, 40);
    // The samples must run to the end of the file, with no chunk after them.
    EXPECT_EQ(dataBytes, b.size() - 44);
    const double seconds = static_cast<double>(dataBytes) / (rate * channels * 2);
    EXPECT_GE(seconds, 1.0);
    EXPECT_LE(seconds, 2.0);
    // Audible, not clipped: the loudest sample lies between a quarter and the full range.
    int peak = 0;
    // The sample is widened to int before abs, so -32768 becomes 32768 and fails the upper limit
    // instead of overflowing.
    for (size_t i = 44; i + 1 < b.size(); i += 2)
        peak = std::max(peak, std::abs(static_cast<int16_t>(le16(b, i))));
    EXPECT_GT(peak, 8000);
    EXPECT_LT(peak, 32767);
}
