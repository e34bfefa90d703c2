#include "viewer/model/AlarmSoundPlayer.h"

#include "core/AppKernel.h"
#include "core/ProcessResources.h"
#include "platform/Sync.h"

namespace viewer {

int PlayAudioWavThread(media::PlayRecord& record, const std::function<std::unique_ptr<media::WaveOut>()>& makeOutput,
                       platform::Event& bufferDone, platform::Event& stopAlarm, platform::Event& threadStop)
{
    record.doneEvent = &bufferDone;
    record.waveOut = makeOutput ? makeOutput() : media::createAlsaWaveOut();
    if (!media::openWaveOut(record)) {
        record.waveOut.reset();
        return -1;
    }
    for (int i = 0; i < media::kWaveBuffers; ++i) {
        media::FillWaveBuffer(record, i);
        record.waveOut->write(&record.headers[size_t(i)]);
    }
    for (;;) {
        const int woke = platform::waitAny({&bufferDone, &stopAlarm, &threadStop}, platform::kInfinite);
        if (woke != 0)
            break;
        // One wake may stand for several buffers handed back: look at all eight.
        for (int i = 0; i < media::kWaveBuffers; ++i) {
            media::WaveHeader& h = record.headers[size_t(i)];
            if ((h.flags.load() & media::kWhdrDone) != 0) {
                media::FillWaveBuffer(record, i);
                record.waveOut->write(&h);
            }
        }
    }
    // Every queued buffer comes back; the device is closed, so the next start finds
    // it free.
    record.waveOut->reset();
    record.waveOut->close();
    record.waveOut.reset();
    return 0;
}

AlarmSoundPlayer::AlarmSoundPlayer(core::AppKernel& kernel, OutputFactory makeOutput, std::string programFolder)
    : k_(kernel), makeOutput_(std::move(makeOutput)), sound_(std::move(programFolder))
{}

AlarmSoundPlayer::~AlarmSoundPlayer() { stopThread(); }

bool AlarmSoundPlayer::active() const { return k_.dw_AlarmSoundActive.load() != 0; }

void AlarmSoundPlayer::stopThread()
{
    core::setEvent(k_.h_AlarmAudioStopEvent);
    // Joined before anything of the play record changes.
    k_.h_PlayAudioWavThread.stop(core::stopwait::kPlayAudio);
}

int AlarmSoundPlayer::on()
{
    if (on_.load())
        return 0;
    stopThread();
    if (sound_.LoadWaveFile(k_.m_Settings.m_strTriggerWavPath.get()) == 0)
        return -1;
    k_.h_AlarmAudioDoneEvent.close();
    k_.h_AlarmAudioStopEvent.close();
    if (!k_.h_AlarmAudioDoneEvent.create(platform::EventReset::Auto, false)
        || !k_.h_AlarmAudioStopEvent.create(platform::EventReset::Auto, false))
        return -1;
    std::shared_ptr<platform::Event> done = k_.h_AlarmAudioDoneEvent.get();
    std::shared_ptr<platform::Event> stop = k_.h_AlarmAudioStopEvent.get();
    media::PlayRecord* record = sound_.playRecord();
    record->doneEvent = done.get();
    const bool started = k_.h_PlayAudioWavThread.start(
        "PlayAudioWav", [record, done, stop, makeOutput = makeOutput_](platform::Event& threadStop) {
            PlayAudioWavThread(*record, makeOutput, *done, *stop, threadStop);
        });
    if (!started)
        return -1;
    k_.dw_AlarmSoundActive = 1;
    on_ = true;
    return 0;
}

void AlarmSoundPlayer::off()
{
    on_ = false;
    if (k_.dw_AlarmSoundActive.exchange(0) != 0)
        core::setEvent(k_.h_AlarmAudioStopEvent);
    k_.h_PlayAudioWavThread.stop(core::stopwait::kPlayAudio);
}

void AlarmSoundPlayer::silence()
{
    if (k_.dw_AlarmSoundActive.exchange(0) != 0)
        core::setEvent(k_.h_AlarmAudioStopEvent);
}

} // namespace viewer
