// The alarm sound on ALSA's own library with its "null" device, and on a recording
// sink: one thread however often "on" comes, "off" and the silencing click, a short
// sound looping seamlessly, the device closed at every stop, and a sound with no
// samples refused at load.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "core/AppKernel.h"
#include "core/TraceLog.h"
#include "fakes/ScratchFolder.h"
#include "media/WaveOut.h"
#include "viewer/model/AlarmSoundPlayer.h"

namespace {

namespace fs = std::filesystem;
using viewer::AlarmSoundPlayer;

std::string le(uint32_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i)
        s += char((v >> (8 * i)) & 0xFF);
    return s;
}

// A PCM WAV of n sample bytes (8 kHz, 16-bit mono unless told).
std::string wav(size_t n, uint32_t channels = 1, uint32_t rate = 8000, uint32_t bits = 16)
{
    std::string fmt = le(1, 2) + le(channels, 2) + le(rate, 4) + le(16000, 4) + le(2, 2) + le(bits, 2);
    std::string data;
    for (size_t i = 0; i < n; ++i)
        data += char(i * 7 + 3);
    std::string chunks = "fmt " + le(16, 4) + fmt + "data" + le(uint32_t(n), 4) + data;
    return "RIFF" + le(uint32_t(4 + chunks.size()), 4) + "WAVE" + chunks;
}

// Counts open devices around another output.
class CountingOut final : public media::WaveOut {
public:
    CountingOut(std::unique_ptr<media::WaveOut> inner, std::atomic<int>& open) : inner_(std::move(inner)), open_(open)
    {}
    ~CountingOut() override { close(); }
    bool open(const media::WaveFormat& f, Callback cb) override
    {
        const bool ok = inner_->open(f, std::move(cb));
        if (ok && !isOpen_) {
            isOpen_ = true;
            open_.fetch_add(1);
        }
        return ok;
    }
    bool write(media::WaveHeader* h) override { return inner_->write(h); }
    void reset() override { inner_->reset(); }
    void close() override
    {
        inner_->close();
        if (isOpen_) {
            isOpen_ = false;
            open_.fetch_sub(1);
        }
    }

private:
    std::unique_ptr<media::WaveOut> inner_;
    std::atomic<int>& open_;
    bool isOpen_ = false;
};

class AlarmSoundPlayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        path_ = dir_ + "/alarm.wav";
        std::ofstream(path_, std::ios::binary) << wav(3000);
        k_.m_Settings.m_strTriggerWavPath.set(path_);
    }
    AlarmSoundPlayer::OutputFactory alsaNull()
    {
        return [this] { return std::make_unique<CountingOut>(media::createAlsaWaveOut("null"), open_); };
    }

    // trace.log of this test, in its own folder.
    std::string traceLog() const
    {
        std::ostringstream text;
        text << std::ifstream(traceFolder_.file(core::kTraceLogFileName), std::ios::binary).rdbuf();
        return text.str();
    }

    core::AppKernel k_;
    testfakes::ScratchFolder folder_{"corvexa-alarm"};
    testfakes::ScratchFolder traceFolder_{"corvexa-alarm-trace"};
    std::string dir_ = folder_.path(), path_;
    std::atomic<int> open_{0};
};

// The trace goes to this test's folder for the test's length.
class AlarmSoundTraceTest : public AlarmSoundPlayerTest {
protected:
    void SetUp() override
    {
        AlarmSoundPlayerTest::SetUp();
        core::TraceLogOpen(core::kTraceLogLines, traceFolder_.slashed());
    }
    void TearDown() override { core::TraceLogClose(); }
};

TEST_F(AlarmSoundPlayerTest, OnOffAndTheSilencingClick)
{
    AlarmSoundPlayer player(k_, alsaNull(), dir_);
    // Two "on" in a row: one thread.
    ASSERT_EQ(player.on(), 0);
    EXPECT_TRUE(k_.h_PlayAudioWavThread.isStarted());
    auto firstStop = k_.h_AlarmAudioStopEvent.get();
    EXPECT_EQ(player.on(), 0);
    EXPECT_EQ(k_.h_AlarmAudioStopEvent.get(), firstStop) << "the second on made nothing anew";
    EXPECT_TRUE(player.active());

    // The click silences it; the sound stays "on", so the next alarm does nothing.
    player.silence();
    EXPECT_FALSE(player.active());
    EXPECT_TRUE(k_.h_PlayAudioWavThread.waitFinished(5000));
    EXPECT_TRUE(player.soundOn());
    EXPECT_EQ(player.on(), 0);
    EXPECT_FALSE(player.active());

    // "off", then "on" plays again.
    player.off();
    EXPECT_FALSE(player.soundOn());
    EXPECT_FALSE(k_.h_PlayAudioWavThread.isStarted());
    EXPECT_EQ(open_.load(), 0);
    ASSERT_EQ(player.on(), 0);
    EXPECT_TRUE(player.active());
    player.off();
    EXPECT_EQ(open_.load(), 0);

    // "off" while silent only clears the flag.
    player.off();
    EXPECT_FALSE(player.soundOn());
    EXPECT_FALSE(k_.h_PlayAudioWavThread.isStarted());
}

TEST_F(AlarmSoundPlayerTest, HundredStartsAndStopsLeaveNothingOpen)
{
    AlarmSoundPlayer player(k_, alsaNull(), dir_);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(player.on(), 0) << i;
        if (i % 2)
            player.silence();
        player.off();
        ASSERT_FALSE(k_.h_PlayAudioWavThread.isStarted()) << i;
        ASSERT_EQ(open_.load(), 0) << i;
    }
}

TEST_F(AlarmSoundPlayerTest, AShortSoundLoopsSeamlessly)
{
    // The recording sink: the test hands buffers back one by one. The player's
    // thread makes it while this thread polls for it.
    std::atomic<media::NullWaveOut*> made{nullptr};
    AlarmSoundPlayer player(
        k_,
        [&made] {
            auto out = std::make_unique<media::NullWaveOut>();
            made.store(out.get());
            return out;
        },
        dir_);
    ASSERT_EQ(player.on(), 0);
    const auto queued = [&](size_t n) { return made.load() && made.load()->queued() >= n; };
    // Only a failing run waits the bound out.
    const auto waitQueued = [&](size_t n) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!queued(n) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return queued(n);
    };
    ASSERT_TRUE(waitQueued(8));
    media::NullWaveOut* const sink = made.load();
    // Play 12 buffers: each one handed back is refilled and queued again.
    for (int i = 0; i < 12; ++i) {
        ASSERT_TRUE(sink->completeOne());
        ASSERT_TRUE(waitQueued(8)) << i;
    }
    const std::vector<uint8_t> played = sink->played();
    ASSERT_EQ(played.size(), 12u * 8000u);
    for (size_t i = 0; i < played.size(); ++i)
        ASSERT_EQ(played[i], uint8_t((i % 3000) * 7 + 3)) << i;
    player.off();
    EXPECT_FALSE(k_.h_PlayAudioWavThread.isStarted());
}

TEST_F(AlarmSoundPlayerTest, ASoundWithoutSamplesIsRefused)
{
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << wav(0);
    // No "alarm.wav" fallback either: the folder's only sound is the empty one.
    AlarmSoundPlayer player(k_, alsaNull(), dir_ + "/none");
    EXPECT_EQ(player.on(), -1);
    EXPECT_FALSE(player.soundOn());
    EXPECT_FALSE(k_.h_PlayAudioWavThread.isStarted());
}

// No sound card: the thread ends, the alarm stays silent, and trace.log says so
// once, however many alarms follow (each one tries again).
TEST_F(AlarmSoundTraceTest, NoOutputDeviceEndsTheThreadWithOneTraceLineAndALaterAlarmTriesAgain)
{
    std::atomic<int> made{0};
    AlarmSoundPlayer player(
        k_,
        [&made] {
            made.fetch_add(1);
            return media::createAlsaWaveOut("no-such-device");
        },
        dir_);
    for (int alarm = 1; alarm <= 3; ++alarm) {
        ASSERT_EQ(player.on(), 0);
        EXPECT_TRUE(k_.h_PlayAudioWavThread.waitFinished(5000));
        player.off();
        EXPECT_EQ(made.load(), alarm);
    }
    const std::string trace = traceLog();
    const std::string line = "Alarm sound: the wave output could not be opened";
    const size_t first = trace.find(line);
    EXPECT_NE(first, std::string::npos) << trace;
    EXPECT_EQ(trace.find(line, first + 1), std::string::npos) << trace;
}

// A sound the output cannot play is refused at load, as a missing file is (the
// caller's box), with the values in the reason and in trace.log; no thread starts
// to play silence. Every frame of the alarm asks again: one trace line an alarm.
TEST_F(AlarmSoundTraceTest, AnUnplayableFormatIsRefusedAtLoadWithItsReason)
{
    struct Case {
        uint32_t channels, rate, bits;
        const char* values;
    };
    for (const Case& c :
         {Case{0, 8000, 16, "channels 0, bits 16, rate 8000 Hz"}, Case{1, 8000, 7, "channels 1, bits 7, rate 8000 Hz"},
          Case{1, 0, 16, "channels 1, bits 16, rate 0 Hz"}}) {
        SCOPED_TRACE(c.values);
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << wav(3000, c.channels, c.rate, c.bits);
        AlarmSoundPlayer player(k_, alsaNull(), dir_ + "/none");
        for (int frame = 0; frame < 3; ++frame) {
            EXPECT_EQ(player.on(), -1);
            EXPECT_FALSE(player.soundOn());
            EXPECT_FALSE(k_.h_PlayAudioWavThread.isStarted());
        }
        const std::string reason = path_ + ": unsupported format: " + c.values;
        EXPECT_EQ(player.failure(), reason);
        const std::string trace = traceLog();
        const std::string line = "Load alarm audio file failed: " + reason;
        const size_t first = trace.find(line);
        EXPECT_NE(first, std::string::npos) << trace;
        EXPECT_EQ(trace.find(line, first + 1), std::string::npos) << trace;
    }
}

} // namespace
