/*
 * Plays the alarm sound on a worker thread that keeps refilling wave buffers until an event ends
 * it. Starting loads the file, makes fresh events and launches the worker; silencing only signals
 * it, while switching off also waits for it and allows a new start. The worker uses the play
 * record owned by the loaded sound, so the previous worker is stopped before anything is loaded
 * again.
 */
#include "viewer/model/AlarmSoundPlayer.h"

#include "core/AppKernel.h"
#include "core/ProcessResources.h"
#include "core/TraceLog.h"
#include "platform/Sync.h"

namespace viewer {

namespace {
void traceLine(const std::string& line) { core::TraceLogWrite(line); }
} // namespace

int PlayAudioWavThread(media::PlayRecord& record, const std::function<std::unique_ptr<media::WaveOut>()>& makeOutput,
                       platform::Event& bufferDone, platform::Event& stopAlarm, platform::Event& threadStop)
{
    record.doneEvent = &bufferDone;
    record.waveOut = makeOutput ? makeOutput() : media::createAlsaWaveOut();
    if (!media::openWaveOut(record)) {
        record.waveOut.reset();
        return -1;
    }
    // All buffers are queued before the first wait, because the wake-ups come from buffers the
    // device hands back.
    for (int i = 0; i < media::kWaveBuffers; ++i) {
        media::FillWaveBuffer(record, i);
        record.waveOut->write(&record.headers[size_t(i)]);
    }
    for (;;) {
        // The result is the index in the list: 0 is a returned buffer, 1 or 2 is a request to stop
        // and leaves the loop.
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
{
    // The sound card's complaints go to trace.log, once: without a card every alarm
    // would write the same line again and push the session's record out of the log.
    if (!makeOutput_)
        makeOutput_ = [traced = outputTraced_] {
            return media::createAlsaWaveOut("default", [traced](const std::string& line) {
                if (!traced->exchange(true))
                    traceLine(line);
            });
        };
}

AlarmSoundPlayer::~AlarmSoundPlayer() { stopThread(); }

bool AlarmSoundPlayer::active() const { return k_.dw_AlarmSoundActive.load() != 0; }

void AlarmSoundPlayer::stopThread()
{
    core::setEvent(k_.h_AlarmAudioStopEvent);
    // Joined before anything of the play record changes.
    k_.h_PlayAudioWavThread.stop(core::stopwait::kPlayAudio);
}

// Returns 0 when the sound was started or is already on, -1 on failure. After silence() on_ is
// still true, so repeated calls stay without effect until off().
int AlarmSoundPlayer::on()
{
    if (on_.load())
        return 0;
    stopThread();
    failure_.clear();
    if (sound_.LoadWaveFile(k_.m_Settings.m_strTriggerWavPath.get()) == 0) {
        failure_ = sound_.failure();
        // Every frame of a running alarm asks again: the same failure is traced once
        // an alarm.
        if (failure_ != tracedFailure_) {
            tracedFailure_ = failure_;
            traceLine("Load alarm audio file failed: " + failure_);
        }
        return -1;
    }
    tracedFailure_.clear();
    // stopThread() sets the stop event even when no worker is there to consume it. A new event
    // starts unsignalled; the old one could end the new worker at its first wait.
    k_.h_AlarmAudioDoneEvent.close();
    k_.h_AlarmAudioStopEvent.close();
    if (!k_.h_AlarmAudioDoneEvent.create(platform::EventReset::Auto, false)
        || !k_.h_AlarmAudioStopEvent.create(platform::EventReset::Auto, false)) {
        failure_ = "the alarm sound's events could not be made";
        traceLine("Alarm sound: " + failure_);
        return -1;
    }
    // The worker's lambda holds these shared pointers, so its events outlive a close of the
    // kernel's handles.
    std::shared_ptr<platform::Event> done = k_.h_AlarmAudioDoneEvent.get();
    std::shared_ptr<platform::Event> stop = k_.h_AlarmAudioStopEvent.get();
    media::PlayRecord* record = sound_.playRecord();
    record->doneEvent = done.get();
    const bool started = k_.h_PlayAudioWavThread.start(
        "PlayAudioWav",
        [record, done, stop, makeOutput = makeOutput_, traced = outputTraced_](platform::Event& threadStop) {
            if (PlayAudioWavThread(*record, makeOutput, *done, *stop, threadStop) != 0 && !traced->exchange(true))
                traceLine("Alarm sound: the wave output could not be opened; the alarm stays silent");
        });
    if (!started) {
        failure_ = "the alarm sound thread could not be started";
        traceLine("Alarm sound: " + failure_);
        return -1;
    }
    // Set only after a successful start: after a failure on_ stays false and the next call tries
    // again.
    k_.dw_AlarmSoundActive = 1;
    on_ = true;
    return 0;
}

void AlarmSoundPlayer::off()
{
    on_ = false;
    tracedFailure_.clear();
    // The exchange lets one caller alone signal the stop; after silence() the flag is already 0
    // and only the wait for the thread remains.
    if (k_.dw_AlarmSoundActive.exchange(0) != 0)
        core::setEvent(k_.h_AlarmAudioStopEvent);
    k_.h_PlayAudioWavThread.stop(core::stopwait::kPlayAudio);
}

// Does not wait for the worker and leaves on_ set, so the running alarm cannot restart the sound.
void AlarmSoundPlayer::silence()
{
    if (k_.dw_AlarmSoundActive.exchange(0) != 0)
        core::setEvent(k_.h_AlarmAudioStopEvent);
}

} // namespace viewer
