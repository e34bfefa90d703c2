#pragma once
// The program's wave output: an open device takes 8,000-byte PCM buffers in order,
// plays them and hands each back with a done notice (WOM_DONE) through the
// callback given at open; reset drops what is queued and hands it all back.
// ALSA's "default" PCM sits behind it in the program, a null sink in the tests.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace media {

// The wave format of the file's fmt chunk (the WAVEFORMATEX fields).
struct WaveFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
};

// Why the wave output cannot play a format; empty when it can: PCM (format tag 1),
// 1 to 8 channels, 8, 16, 24 or 32 bits a sample, a sample rate above 0. The alarm
// sound refuses such a file at load, so that it is reported rather than played as
// silence.
std::string unplayableFormat(const WaveFormat& format);

inline constexpr uint32_t kWhdrDone = 0x00000001;

// One queued buffer (the WAVEHDR fields the program uses).
struct WaveHeader {
    uint8_t* data = nullptr;
    uint32_t length = 0;
    std::atomic<uint32_t> flags{0};
};

// Wave-out callback messages.
inline constexpr uint32_t WOM_OPEN = 0x3BB;
inline constexpr uint32_t WOM_CLOSE = 0x3BC;
inline constexpr uint32_t WOM_DONE = 0x3BD;

class WaveOut {
public:
    // Runs on the device's own thread; it must only signal (set an event), never
    // call back into the device.
    using Callback = std::function<void(uint32_t message, WaveHeader* header)>;
    virtual ~WaveOut() = default;
    // Opens the device for the format; false (and a trace line) when it cannot.
    virtual bool open(const WaveFormat& format, Callback callback) = 0;
    // Queues a buffer; its done flag is set and WOM_DONE sent when it has been played.
    virtual bool write(WaveHeader* header) = 0;
    // Stops at once and hands every queued buffer back as done.
    virtual void reset() = 0;
    virtual void close() = 0;
};

// ALSA's PCM device (default "default"). trace receives the reason of a failure.
std::unique_ptr<WaveOut> createAlsaWaveOut(std::string device = "default",
                                           std::function<void(const std::string&)> trace = {});

// A sink that plays nothing: buffers are handed back when the test says so
// (or at once with autoComplete).
class NullWaveOut final : public WaveOut {
public:
    explicit NullWaveOut(bool autoComplete = false) : autoComplete_(autoComplete) {}
    bool open(const WaveFormat& format, Callback callback) override;
    bool write(WaveHeader* header) override;
    void reset() override;
    void close() override;
    // Hands the oldest queued buffer back; false when none is queued.
    bool completeOne();
    size_t queued() const;
    std::vector<uint8_t> played() const; // the bytes of every buffer handed back by completeOne

    bool failOpen = false;

private:
    void done(WaveHeader* h);
    mutable std::mutex mutex_;
    std::deque<WaveHeader*> queue_;
    std::vector<uint8_t> played_;
    Callback callback_;
    bool autoComplete_;
    bool open_ = false;
};

} // namespace media
