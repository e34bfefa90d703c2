#pragma once
// The alarm sound: a PCM WAV file held in memory and the play record through
// which the viewer's alarm-sound thread feeds the wave output, eight buffers of
// 8,000 bytes refilled from the sound in a loop.
//
// The playing thread (viewer) does, with record = playRecord():
//   record->doneEvent = &bufferDoneEvent;
//   record->waveOut = createAlsaWaveOut();
//   if (!openWaveOut(*record)) end with -1;
//   for i in 0..7: FillWaveBuffer(*record, i); record->waveOut->write(&record->headers[i]);
//   wait {bufferDone, stop}: on bufferDone refill and re-queue every header with kWhdrDone set;
//   on stop: record->waveOut->reset(), then close().

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/WaveOut.h"
#include "platform/Sync.h"

namespace media {

inline constexpr int kWaveBuffers = 8;
// The most sound data a file may hold: minutes of CD-quality audio. A larger file
// is refused (load failure) rather than held in memory.
inline constexpr uint64_t kMaxAlarmSoundBytes = 16u * 1024 * 1024;
inline constexpr uint32_t kWaveBufferBytes = 8000;

struct PlayRecord {
    std::unique_ptr<WaveOut> waveOut;     // owned by the playing thread while it plays
    platform::Event* doneEvent = nullptr; // set on every buffer handed back
    WaveFormat format;
    std::vector<uint8_t> sound; // the samples of the "data" chunk
    uint32_t readPosition = 0;
    uint32_t dataSize = 0;
    std::array<WaveHeader, kWaveBuffers> headers;
    std::array<std::array<uint8_t, kWaveBufferBytes>, kWaveBuffers> buffers{};
};

class AlarmSound {
public:
    // programFolder: where the default "alarm.wav" lives (empty: the program folder).
    explicit AlarmSound(std::string programFolder = {}, std::function<void(const std::string&)> trace = {});

    // Loads path, or "alarm.wav" in the program folder when path cannot be opened.
    // 1 when a sound the wave output can play was read; 0 otherwise (the caller
    // shows string 4096), with a trace line saying why. Only a regular file is read:
    // a pipe, a device or a folder is refused without waiting on it.
    int LoadWaveFile(std::string path);

    PlayRecord* playRecord() { return record_.get(); }
    const std::string& path() const { return path_; }
    const std::string& loadedFrom() const { return loadedFrom_; }
    // Why the last load failed: each file tried and its reason ("missing", "not a
    // regular file", "not a RIFF WAVE file", the unsupported format's values).
    // Empty after a load that succeeded.
    const std::string& failure() const { return failure_; }

private:
    bool readWave(const std::string& file, PlayRecord& record, std::string* why);

    std::string programFolder_;
    std::function<void(const std::string&)> trace_;
    std::string path_;
    std::string loadedFrom_;
    std::string failure_;
    std::unique_ptr<PlayRecord> record_;
};

// Refills buffer i with the next 8,000 bytes of the sound, wrapping to its start
// as often as needed; clears the buffer's done flag.
void FillWaveBuffer(PlayRecord& record, int i);
// The wave-out callback: WOM_DONE sets the record's buffer-done event.
void WaveOutCallback(WaveOut* device, uint32_t message, PlayRecord* instance, WaveHeader* param1, uintptr_t param2);
// A second callback of the same shape that shows nothing.
void WaveDoneTrace(WaveOut* device, uint32_t message, PlayRecord* instance, WaveHeader* param1, uintptr_t param2);
// Opens record.waveOut with the record's format and WaveOutCallback.
bool openWaveOut(PlayRecord& record);

} // namespace media
