#pragma once
// The alarm sound: on a device alarm the sound loaded from "Trigger Wav Path" plays
// in an endless loop on its own thread (PlayAudioWavThread, eight buffers of 8,000
// bytes kept queued on the wave output) until it is switched off or silenced.
// Widget-free; the main window drives it from its alarm-sound message and clicks.
//
// on: nothing while the sound is on; else the old thread is stopped and joined,
// the sound loaded, the two events made anew and a new thread started.
// off: the sound is off and the thread stops. silence (a click): the thread stops
// but the sound stays "on", so the next alarm does not start it until an off came.

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "media/AlarmSound.h"

namespace core {
struct AppKernel;
}
namespace platform {
class Event;
}

namespace viewer {

class AlarmSoundPlayer {
public:
    using OutputFactory = std::function<std::unique_ptr<media::WaveOut>()>;

    // makeOutput: the wave output each thread opens (ALSA's "default" when empty).
    explicit AlarmSoundPlayer(core::AppKernel& kernel, OutputFactory makeOutput = {}, std::string programFolder = {});
    ~AlarmSoundPlayer();

    // 0, or -1 when the sound cannot be loaded (the caller shows 4096 and failure())
    // or the thread cannot start. The reason also goes to trace.log.
    int on();
    void off();
    void silence();

    bool soundOn() const { return on_.load(); }
    bool active() const;
    // Why the last on() failed (the file and its reason); empty after a start.
    // Read on the thread that called on(), after it returned.
    const std::string& failure() const { return failure_; }

private:
    void stopThread();

    core::AppKernel& k_;
    OutputFactory makeOutput_;
    media::AlarmSound sound_;
    std::atomic<bool> on_{false};
    std::string failure_;
    std::string tracedFailure_; // the load failure of this alarm in trace.log
    // The wave output's trouble is in trace.log already (shared with the threads).
    std::shared_ptr<std::atomic<bool>> outputTraced_ = std::make_shared<std::atomic<bool>>(false);
};

// The thread body: plays record until stopAlarm or threadStop is set. Opens the
// output that makeOutput gives, queues the eight buffers, refills each one handed
// back; on the stop resets, closes and drops the output. 0 after a stop, -1 when the
// output cannot be opened (no sound card: the player writes one trace.log line, and
// the alarm stays silent).
int PlayAudioWavThread(media::PlayRecord& record, const std::function<std::unique_ptr<media::WaveOut>()>& makeOutput,
                       platform::Event& bufferDone, platform::Event& stopAlarm, platform::Event& threadStop);

} // namespace viewer
