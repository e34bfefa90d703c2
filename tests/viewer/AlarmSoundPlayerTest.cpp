// The alarm sound on ALSA's own library with its "null" device, and on a recording
// sink: one thread however often "on" comes, "off" and the silencing click, a short
// sound looping seamlessly, the device closed at every stop, and a sound with no
// samples refused at load.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "core/AppKernel.h"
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

// A PCM WAV of n sample bytes (8 kHz, 16-bit mono).
std::string wav(size_t n)
{
    std::string fmt = le(1, 2) + le(1, 2) + le(8000, 4) + le(16000, 4) + le(2, 2) + le(16, 2);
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

    core::AppKernel k_;
    testfakes::ScratchFolder folder_{"corvexa-alarm"};
    std::string dir_ = folder_.path(), path_;
    std::atomic<int> open_{0};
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
    const auto waitQueued = [&](size_t n) {
        for (int i = 0; i < 500 && (!made.load() || made.load()->queued() < n); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return made.load() && made.load()->queued() >= n;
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

TEST_F(AlarmSoundPlayerTest, NoOutputDeviceEndsTheThreadAndALaterAlarmTriesAgain)
{
    AlarmSoundPlayer player(
        k_, [] { return media::createAlsaWaveOut("no-such-device"); }, dir_);
    ASSERT_EQ(player.on(), 0);
    EXPECT_TRUE(k_.h_PlayAudioWavThread.waitFinished(5000));
    player.off();
    EXPECT_EQ(player.on(), 0);
    player.off();
}

} // namespace
