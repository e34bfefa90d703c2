// Arbitrary bytes as the alarm sound file. Checks that a load either fails with
// nothing held or holds a PCM sound of 1 byte up to the bound and no more than the
// file, and that the looping buffers never read past the sound.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzScratch.h"
#include "media/AlarmSound.h"

using fuzzing::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string folder = fuzzing::scratchFolder();
    const std::string path = folder + "sound.wav";
    fuzzing::writeWhole(path, data, size);
    int traces = 0;
    media::AlarmSound sound(folder, [&traces](const std::string&) { ++traces; });
    const int loaded = sound.LoadWaveFile(path);
    media::PlayRecord& record = *sound.playRecord();
    if (!loaded) {
        check(record.sound.empty() && record.dataSize == 0 && traces == 1);
        return 0;
    }
    check(traces == 0);
    check(record.format.formatTag == 1);
    check(!record.sound.empty() && record.sound.size() <= media::kMaxAlarmSoundBytes && record.sound.size() < size);
    check(record.dataSize == record.sound.size());
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < media::kWaveBuffers; ++i) {
            media::FillWaveBuffer(record, i);
            check(record.readPosition <= record.dataSize);
        }
    return 0;
}
