// The alarm sound: WAV parsing, the looping buffers and the wave-out layer.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "RecordFormatReader.h"
#include "RecordTestSupport.h"
#include "media/AlarmSound.h"

using namespace media;
using namespace recordtest;

namespace {

// Low byte first, as WAV stores its numbers: 16000, which is 0x3E80, becomes the bytes 80 3E.
void le16(std::string& s, uint16_t v) { s.append({char(v & 0xFF), char(v >> 8)}); }
// Writes the low half and then the high half through le16, so all four bytes come out lowest
// first.
void le32(std::string& s, uint32_t v)
{
    le16(s, static_cast<uint16_t>(v));
    le16(s, static_cast<uint16_t>(v >> 16));
}
// The size field holds the body's own length without the pad byte. A 7-byte body is written with
// size 7 but takes 8 bytes after its header, so a reader has to step over the extra zero by
// itself.
std::string chunk(const char* id, const std::string& body, bool pad = true)
{
    // Exactly four characters are taken, so an id must have at least four; that is why the format
    // chunk is spelled "fmt " with its trailing space.
    std::string s(id, 4);
    le32(s, static_cast<uint32_t>(body.size()));
    s += body;
    if (pad && body.size() % 2)
        s += '\0';
    return s;
}
// The fields add up to 16 bytes: tag 2, channels 2, rate 4, bytes per second 4, frame size 2, bits
// 2. Bytes per second and frame size stay at 16000 and 2, the values for 16-bit mono at 8000 Hz,
// whatever the other arguments say.
std::string fmtBody(uint16_t tag, size_t size = 16, uint16_t channels = 1, uint32_t rate = 8000, uint16_t bits = 16)
{
    std::string s;
    le16(s, tag);
    le16(s, channels);
    le32(s, rate);
    le32(s, 16000);
    le16(s, 2);
    le16(s, bits);
    // Cuts or extends the finished chunk: size 14 drops the bits field, size 18 adds two zero
    // bytes after it.
    s.resize(size, '\0');
    return s;
}
// A 16-byte PCM format chunk with the given channels, rate and sample size.
std::string pcmFormat(uint16_t channels, uint32_t rate, uint16_t bits) { return fmtBody(1, 16, channels, rate, bits); }
// Byte i is i * 13 + 1 modulo 256 (1, 14, 27, ...). As 13 is odd, no value comes twice within 256
// bytes, so a sound read from a wrong offset compares unequal.
std::string samples(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s += char(i * 13 + 1);
    return s;
}
std::string riff(const std::string& chunks)
{
    std::string s = "RIFF";
    // The RIFF size counts the four letters "WAVE" and the chunks, but not the eight bytes of
    // "RIFF" and the size itself.
    le32(s, static_cast<uint32_t>(4 + chunks.size()));
    return s + "WAVE" + chunks;
}

// One WAV image and what loading it must give. soundBytes alone settles the expected result, the
// number of traces and the length of the sound kept.
struct WaveCase {
    const char* name;
    std::string bytes;
    size_t soundBytes; // 0: the load fails
};

class WaveParse : public ::testing::TestWithParam<WaveCase> {};

TEST_P(WaveParse, LoadsPcmOrFailsCleanly)
{
    const WaveCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.path() + "sound.wav";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the load opens it.
    std::ofstream(path, std::ios::binary) << c.bytes;
    std::vector<std::string> traces;
    // The folder given here has no alarm.wav, so the default sound cannot stand in for a file that
    // is refused.
    AlarmSound sound(dir.path(), [&](const std::string& s) { traces.push_back(s); });
    const int r = sound.LoadWaveFile(path);
    EXPECT_EQ(r, c.soundBytes ? 1 : 0);
    // The record exists after a failed load as well, with an empty sound.
    ASSERT_NE(sound.playRecord(), nullptr);
    EXPECT_EQ(sound.playRecord()->sound.size(), c.soundBytes);
    EXPECT_EQ(traces.size(), c.soundBytes ? 0u : 1u);
    if (c.soundBytes) {
        // Each case that loads uses fmtBody's default rate and sample size, so fixed values will
        // do here. A new loading case with another format would need its own expectations.
        EXPECT_EQ(sound.playRecord()->format.samplesPerSec, 8000u);
        EXPECT_EQ(sound.playRecord()->format.bitsPerSample, 16);
        EXPECT_EQ(std::string(sound.playRecord()->sound.begin(), sound.playRecord()->sound.end()),
                  samples(c.soundBytes));
    }
}

// In "truncatedData" the headers take 12 + 24 + 8 = 44 bytes and the cut leaves 40 of the 100
// bytes declared: the load keeps those 40. "listBetween" and "oddChunkPadded" put a chunk of odd
// length before the data, which is found only if the pad byte is skipped. "hugeChunkSize" declares
// 0x7FFFFFFF bytes with nothing behind them, and "shortFormat" ends before the bits field.
INSTANTIATE_TEST_SUITE_P(
    Wav, WaveParse,
    ::testing::Values(
        WaveCase{"plain", riff(chunk("fmt ", fmtBody(1)) + chunk("data", samples(100))), 100},
        WaveCase{"listBetween", riff(chunk("fmt ", fmtBody(1)) + chunk("LIST", "INFOabc") + chunk("data", samples(64))),
                 64},
        WaveCase{"longFormat", riff(chunk("fmt ", fmtBody(1, 18)) + chunk("data", samples(10))), 10},
        WaveCase{"oddChunkPadded", riff(chunk("fmt ", fmtBody(1)) + chunk("junk", "xyz") + chunk("data", samples(8))),
                 8},
        WaveCase{"truncatedData", riff(chunk("fmt ", fmtBody(1)) + chunk("data", samples(100))).substr(0, 44 + 40), 40},
        WaveCase{"notPcm", riff(chunk("fmt ", fmtBody(3)) + chunk("data", samples(100))), 0},
        WaveCase{"shortFormat", riff(chunk("fmt ", fmtBody(1, 14)) + chunk("data", samples(100))), 0},
        WaveCase{"noData", riff(chunk("fmt ", fmtBody(1)) + chunk("LIST", "INFO")), 0},
        WaveCase{"emptyData", riff(chunk("fmt ", fmtBody(1)) + chunk("data", "")), 0},
        WaveCase{"noFormat", riff(chunk("data", samples(10))), 0},
        WaveCase{"hugeChunkSize", riff(chunk("fmt ", fmtBody(1)) + std::string("LIST\xff\xff\xff\x7f", 8)), 0},
        WaveCase{"notRiff", std::string("RIFX") + std::string(40, '\0'), 0}, WaveCase{"tiny", std::string("RI"), 0},
        // PCM that no output plays: refused at load rather than played as silence.
        WaveCase{"noChannels", riff(chunk("fmt ", pcmFormat(0, 8000, 16)) + chunk("data", samples(100))), 0},
        WaveCase{"sevenBits", riff(chunk("fmt ", pcmFormat(1, 8000, 7)) + chunk("data", samples(100))), 0},
        WaveCase{"rateZero", riff(chunk("fmt ", pcmFormat(1, 0, 16)) + chunk("data", samples(100))), 0}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

// The sound is held whole for looping, up to a bound: a file with more sound data
// (hundreds of megabytes) is refused with a trace, and nothing of it is kept.
TEST(AlarmSound, SoundDataIsBounded)
{
    struct Case {
        uint64_t dataBytes;
        int result;
    };
    // The bound is inclusive: exactly kMaxAlarmSoundBytes loads, and one byte more is refused.
    for (const Case c : {Case{kMaxAlarmSoundBytes, 1}, Case{kMaxAlarmSoundBytes + 1, 0}, Case{256ull << 20, 0}}) {
        SCOPED_TRACE(c.dataBytes);
        TempDir dir;
        const std::string path = dir.path() + "big.wav";
        std::string head = riff(chunk("fmt ", fmtBody(1)) + chunk("data", ""));
        // The empty data chunk ends the file, so its last four bytes are the data size, rewritten
        // here lowest byte first: 256 MB (0x10000000) becomes 00 00 00 10. The RIFF size keeps its
        // small value, so the load at the bound succeeds only if the data chunk's own size counts.
        head.replace(
            head.size() - 4, 4,
            std::string{char(c.dataBytes), char(c.dataBytes >> 8), char(c.dataBytes >> 16), char(c.dataBytes >> 24)});
        std::ofstream(path, std::ios::binary) << head;
        std::filesystem::resize_file(path, head.size() + c.dataBytes); // sparse: costs no disk
        std::vector<std::string> traces;
        AlarmSound sound(dir.path(), [&](const std::string& t) { traces.push_back(t); });
        EXPECT_EQ(sound.LoadWaveFile(path), c.result);
        EXPECT_EQ(sound.playRecord()->sound.size(), c.result ? c.dataBytes : 0u);
        if (!c.result) {
            ASSERT_EQ(traces.size(), 1u);
            EXPECT_NE(traces[0].find(std::to_string(c.dataBytes) + " bytes"), std::string::npos) << traces[0];
        }
    }
}

TEST(AlarmSound, MissingFileFallsBackToTheDefaultBesideTheProgram)
{
    TempDir dir;
    std::filesystem::copy_file(std::string(CORVEXA_TEST_DATA) + "/alarm-3000.wav", dir.path() + "alarm.wav");
    ::chmod((dir.path() + "alarm.wav").c_str(), 0444); // read-only files load
    AlarmSound sound(dir.path());
    EXPECT_EQ(sound.LoadWaveFile(dir.path() + "nowhere.wav"), 1);
    // loadedFrom() names the file that was really read, while path() keeps the name that was asked
    // for.
    EXPECT_EQ(sound.loadedFrom(), dir.path() + "alarm.wav");
    EXPECT_EQ(sound.path(), dir.path() + "nowhere.wav");
    EXPECT_EQ(sound.playRecord()->sound.size(), 3000u);
    EXPECT_EQ(sound.playRecord()->format.bitsPerSample, 8);

    // With no alarm.wav in the folder either, there is nothing to fall back on and the load
    // reports 0.
    TempDir empty;
    AlarmSound none(empty.path());
    EXPECT_EQ(none.LoadWaveFile(empty.path() + "nowhere.wav"), 0);
}

// Why a load failed, for the operator's box and trace.log: the file and the reason.
// A name that is no regular file (a pipe, a folder) is refused at once, before any
// read: a pipe without a writer would otherwise hold the load (and the program's
// end) for good. Should the load wait on the pipe all the same, the watchdog feeds
// it after a while, and notes that.
TEST(AlarmSound, AFailureNamesTheFileAndWhy)
{
    TempDir dir;
    const std::string wavFile = dir.path() + "sound.wav";
    struct Case {
        const char* name;
        // Puts the thing under test at wavFile, after whatever the previous case left there has
        // been removed.
        std::function<void()> make;
        std::vector<std::string> reason; // substrings of the failure
    };
    const Case cases[] = {
        {"missing", [] {}, {wavFile, "No such file", "alarm.wav"}},
        {"pipe", [&] { ASSERT_EQ(::mkfifo(wavFile.c_str(), 0600), 0); }, {wavFile, "not a regular file"}},
        {"folder", [&] { std::filesystem::create_directory(wavFile); }, {wavFile, "not a regular file"}},
        {"notWav",
         [&] { std::ofstream(wavFile, std::ios::binary) << std::string(100, 'x'); },
         {wavFile, "not a RIFF WAVE file"}},
        {"unsupported",
         [&] {
             std::ofstream(wavFile, std::ios::binary)
                 << riff(chunk("fmt ", pcmFormat(0, 0, 7)) + chunk("data", samples(100)));
         },
         {wavFile, "unsupported format", "channels 0", "bits 7", "rate 0 Hz"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(wavFile);
        c.make();
        std::vector<std::string> traces;
        // No "alarm.wav" in this folder: the fallback fails too.
        AlarmSound sound(dir.path() + "none/", [&](const std::string& t) { traces.push_back(t); });
        std::atomic<bool> loaded{false};
        std::atomic<bool> fedByTheWatchdog{false};
        // Waits up to 500 * 10 ms = 5 s for the load to end, then tries to open the name for
        // writing every 10 ms. On a pipe, a non-blocking open for writing succeeds only while a
        // reader has it open, so success shows the load is stuck there; closing again gives that
        // reader its end of file and frees it.
        std::thread watchdog([&] {
            for (int i = 0; i < 500 && !loaded; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            while (!loaded) {
                const int fd = ::open(wavFile.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    fedByTheWatchdog = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        // An EXPECT and not an ASSERT: returning before the join would destroy a running
        // std::thread, which ends the whole process.
        EXPECT_EQ(sound.LoadWaveFile(wavFile), 0);
        // Must come before the join, as this flag is what ends the watchdog's loops.
        loaded = true;
        watchdog.join();
        EXPECT_FALSE(fedByTheWatchdog) << "the load waited on the file";
        ASSERT_EQ(traces.size(), 1u);
        for (const std::string& part : c.reason) {
            EXPECT_NE(sound.failure().find(part), std::string::npos) << part << " in " << sound.failure();
            EXPECT_NE(traces[0].find(part), std::string::npos) << part << " in " << traces[0];
        }
    }
    // A load that succeeds clears the reason.
    std::filesystem::remove_all(wavFile);
    std::ofstream(wavFile, std::ios::binary) << riff(chunk("fmt ", fmtBody(1)) + chunk("data", samples(10)));
    AlarmSound sound(dir.path());
    // A failure comes first on the same object, so that there is a reason for the later success to
    // clear.
    ASSERT_EQ(sound.LoadWaveFile(dir.path() + "nowhere.wav"), 0);
    EXPECT_FALSE(sound.failure().empty());
    ASSERT_EQ(sound.LoadWaveFile(wavFile), 1);
    EXPECT_EQ(sound.failure(), "");
}

TEST(AlarmSound, BuffersLoopTheSoundWithoutAGap)
{
    AlarmSound sound(std::string(CORVEXA_TEST_DATA) + "/");
    ASSERT_EQ(sound.LoadWaveFile(std::string(CORVEXA_TEST_DATA) + "/alarm-3000.wav"), 1);
    PlayRecord& rec = *sound.playRecord();
    const std::vector<uint8_t> s = rec.sound;
    ASSERT_EQ(s.size(), 3000u);
    std::vector<uint8_t> stream;
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < kWaveBuffers; ++i) {
            // Marks the buffer as played, so that the check after the fill shows FillWaveBuffer
            // itself clearing the flag.
            rec.headers[static_cast<size_t>(i)].flags = kWhdrDone;
            FillWaveBuffer(rec, i);
            EXPECT_EQ(rec.headers[static_cast<size_t>(i)].flags.load() & kWhdrDone, 0u);
            EXPECT_EQ(rec.headers[static_cast<size_t>(i)].length, kWaveBufferBytes);
            const uint8_t* d = rec.headers[static_cast<size_t>(i)].data;
            // Copied out at once, because the second round fills the same buffers again.
            stream.insert(stream.end(), d, d + kWaveBufferBytes);
        }
    for (size_t k = 0; k < stream.size(); ++k)
        ASSERT_EQ(stream[k], s[k % 3000]) << k;
    // 16 fills of 8000 bytes take 128,000 bytes: 42 whole sounds (126,000) and 2000 bytes of the
    // next, so reading goes on at 2000.
    EXPECT_EQ(rec.readPosition, (16 * 8000) % 3000);
}

TEST(AlarmSound, PlaysThroughTheWaveOutLayer)
{
    AlarmSound sound(std::string(CORVEXA_TEST_DATA) + "/");
    ASSERT_EQ(sound.LoadWaveFile(std::string(CORVEXA_TEST_DATA) + "/alarm-3000.wav"), 1);
    PlayRecord& rec = *sound.playRecord();
    platform::Event done(platform::EventReset::Auto, false);
    rec.doneEvent = &done;
    auto sink = std::make_unique<NullWaveOut>();
    // The record takes ownership of the sink below; this pointer stays usable only until
    // rec.waveOut is replaced at the end of the test.
    NullWaveOut* null = sink.get();
    rec.waveOut = std::move(sink);
    ASSERT_TRUE(openWaveOut(rec));
    for (int i = 0; i < kWaveBuffers; ++i) {
        FillWaveBuffer(rec, i);
        ASSERT_TRUE(rec.waveOut->write(&rec.headers[static_cast<size_t>(i)]));
    }
    // Queuing alone finishes no buffer, so the event stays unset until the sink completes one.
    EXPECT_FALSE(done.isSet());
    ASSERT_TRUE(null->completeOne());
    EXPECT_TRUE(done.wait(0));
    EXPECT_TRUE(rec.headers[0].flags.load() & kWhdrDone);
    // The playing thread's refill pass.
    for (int i = 0; i < kWaveBuffers; ++i)
        if (rec.headers[static_cast<size_t>(i)].flags.load() & kWhdrDone) {
            // Only buffer 0 is done at this point; refilling and queuing it brings the seven still
            // waiting back to eight.
            FillWaveBuffer(rec, i);
            rec.waveOut->write(&rec.headers[static_cast<size_t>(i)]);
        }
    EXPECT_EQ(null->queued(), 8u);
    rec.waveOut->reset();
    EXPECT_EQ(null->queued(), 0u);
    for (const auto& h : rec.headers)
        EXPECT_TRUE(h.flags.load() & kWhdrDone);
    rec.waveOut->close();
    const auto played = null->played();
    // Only the buffer that was completed counts as played; the eight that reset handed back add
    // nothing.
    ASSERT_EQ(played.size(), 8000u);
    for (size_t k = 0; k < played.size(); ++k)
        ASSERT_EQ(played[k], rec.sound[k % 3000]);

    // An output that cannot be opened reports false.
    auto failing = std::make_unique<NullWaveOut>();
    failing->failOpen = true;
    rec.waveOut = std::move(failing);
    EXPECT_FALSE(openWaveOut(rec));
}

// ALSA without a sound card (or with one): open fails with a trace line or
// plays; either way nothing crashes and reset hands every buffer back.
TEST(AlarmSound, AlsaOutputFailsCleanlyOrPlays)
{
    std::vector<std::string> traces;
    auto bad = createAlsaWaveOut("corvexa_no_such_pcm", [&](const std::string& s) { traces.push_back(s); });
    WaveFormat f{1, 1, 8000, 8000, 1, 8, 0};
    EXPECT_FALSE(bad->open(f, {}));
    ASSERT_EQ(traces.size(), 1u);
    EXPECT_NE(traces[0].find("corvexa_no_such_pcm"), std::string::npos);

    auto out = createAlsaWaveOut("default", [&](const std::string& s) { traces.push_back(s); });
    // Counts the done messages only, as the comparison adds 1 or 0. It is atomic because the
    // callback may run on another thread than the test's.
    std::atomic<int> doneCount{0};
    if (!out->open(f, [&](uint32_t m, WaveHeader*) { doneCount += m == WOM_DONE; })) {
        // One trace from the device that does not exist and one from this failed open.
        EXPECT_EQ(traces.size(), 2u);
        return;
    }
    // 0x80 is the middle of unsigned 8-bit samples, so silence; 8000 bytes last one second at this
    // format.
    std::vector<uint8_t> silence(8000, 0x80);
    WaveHeader h[2];
    for (auto& x : h) {
        x.data = silence.data();
        x.length = 8000;
        EXPECT_TRUE(out->write(&x));
    }
    // Both buffers must be reported done by the time reset returns, each exactly once, whether or
    // not they were played to their end.
    out->reset();
    EXPECT_EQ(doneCount.load(), 2);
    out->close();
}

// 24-bit stereo frames are 6 bytes, and 8,000-byte buffers cut one in two at every
// third buffer's end: the device still gets every sample in order, the cut frame
// completed from the next buffer (ALSA's file plugin records what is played).
TEST(AlarmSound, BuffersThatCutAFrameInTwoPlayEverySampleInOrder)
{
    TempDir dir;
    const std::string raw = dir.path() + "played.raw";
    auto out = createAlsaWaveOut("file:'" + raw + "',raw");
    std::atomic<int> doneCount{0};
    const WaveFormat f{1, 2, 8000, 48000, 6, 24, 0};
    ASSERT_TRUE(out->open(f, [&](uint32_t m, WaveHeader*) { doneCount += m == WOM_DONE; }));
    std::vector<uint8_t> sound(3 * 8000);
    // The k / 256 term shifts the pattern with each block of 256 bytes, so a lost or repeated
    // block shows as well as a single byte.
    for (size_t k = 0; k < sound.size(); ++k)
        sound[k] = static_cast<uint8_t>(k * 7 + k / 256);
    WaveHeader h[3];
    // 8000 bytes are 1333 frames and 2 bytes over. After the second buffer 4 bytes are over, and
    // after the third none, so both inner borders cut a frame.
    for (size_t i = 0; i < 3; ++i) {
        h[i].data = sound.data() + i * 8000;
        h[i].length = 8000;
        ASSERT_TRUE(out->write(&h[i]));
    }
    // Waits at most 1000 * 10 ms = 10 s, so an output that never finishes fails the test instead
    // of hanging it.
    for (int spins = 0; doneCount.load() < 3 && spins < 1000; ++spins)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(doneCount.load(), 3);
    out->close();
    EXPECT_EQ(readFile(raw), sound); // 24,000 bytes are 4,000 whole frames
}

} // namespace
