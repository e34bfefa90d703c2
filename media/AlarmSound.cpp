#include "media/AlarmSound.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "media/RecordFile.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"

namespace media {

using namespace recordio;

AlarmSound::AlarmSound(std::string programFolder, std::function<void(const std::string&)> trace)
    : programFolder_(std::move(programFolder)), trace_(std::move(trace))
{}

// RIFF/WAVE: the 12-byte RIFF header, then chunks {4-byte id, u32 size, data,
// a pad byte after an odd size}. The sound needs a "fmt " chunk of at least 16
// bytes with format tag 1 (PCM) and a non-empty "data" chunk.
bool AlarmSound::readWave(const std::string& file, PlayRecord& record, std::string* why)
{
    // The file type is checked on the open descriptor, so nothing can swap it in between.
    bool notRegular = false;
    FileHandle fd(platform::openRegularFile(file, O_RDONLY, 0, &notRegular));
    if (!fd.isOpen()) {
        *why = notRegular ? "not a regular file" : std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    const uint64_t fileSize = static_cast<uint64_t>(st.st_size);
    uint8_t riff[12];
    if (!preadAll(fd.get(), riff, 12, 0) || std::memcmp(riff, "RIFF", 4) != 0
        || std::memcmp(riff + 8, "WAVE", 4) != 0) {
        *why = "not a RIFF WAVE file";
        return false;
    }
    bool haveFormat = false;
    uint64_t at = 12;
    while (at + 8 <= fileSize) {
        uint8_t head[8];
        if (!preadAll(fd.get(), head, 8, at))
            break;
        const uint32_t size = getU32(head + 4);
        const uint64_t body = at + 8;
        if (std::memcmp(head, "fmt ", 4) == 0) {
            uint8_t f[16];
            if (size < 16 || body + 16 > fileSize || !preadAll(fd.get(), f, 16, body)) {
                *why = "format chunk shorter than 16 bytes";
                return false;
            }
            record.format.formatTag = getU16(f);
            record.format.channels = getU16(f + 2);
            record.format.samplesPerSec = getU32(f + 4);
            record.format.avgBytesPerSec = getU32(f + 8);
            record.format.blockAlign = getU16(f + 12);
            record.format.bitsPerSample = getU16(f + 14);
            record.format.extraSize = 0;
            // A format the output cannot play would start a thread that ends at once:
            // silence where the operator expects the alarm.
            if (std::string unplayable = unplayableFormat(record.format); !unplayable.empty()) {
                *why = std::move(unplayable);
                return false;
            }
            haveFormat = true;
        } else if (std::memcmp(head, "data", 4) == 0) {
            if (!haveFormat) {
                *why = "data before the format chunk";
                return false;
            }
            // A truncated file plays what it holds.
            const uint64_t available = std::min<uint64_t>(size, fileSize - body);
            if (available == 0) {
                *why = "empty data chunk";
                return false;
            }
            // The whole sound is held for looping: a bound keeps a huge or damaged
            // file from taking the program's memory for the rest of the session.
            if (available > kMaxAlarmSoundBytes) {
                *why = "data chunk of " + std::to_string(available) + " bytes, more than the "
                    + std::to_string(kMaxAlarmSoundBytes) + " an alarm sound may hold";
                return false;
            }
            record.sound.assign(static_cast<size_t>(available), 0);
            if (!preadAll(fd.get(), record.sound.data(), record.sound.size(), body)) {
                *why = "read error";
                return false;
            }
            record.dataSize = static_cast<uint32_t>(available);
            record.readPosition = 0;
            return true;
        }
        at = body + size + (size & 1u);
    }
    *why = haveFormat ? "no data chunk" : "no format chunk";
    return false;
}

int AlarmSound::LoadWaveFile(std::string path)
{
    path_ = path;
    loadedFrom_.clear();
    failure_.clear();
    record_ = std::make_unique<PlayRecord>();
    const std::string folder = withTrailingSlash(programFolder_.empty() ? platform::programFolder() : programFolder_);
    std::string file = path;
    if (::access(file.c_str(), R_OK) != 0) {
        // The file asked for is named too: it is the one the operator looks for.
        if (!path.empty())
            failure_ = path + ": " + std::strerror(errno) + "; ";
        file = folder + "alarm.wav";
    }
    std::string why;
    if (readWave(file, *record_, &why)) {
        loadedFrom_ = file;
        failure_.clear();
        return 1;
    }
    record_->sound.clear();
    record_->dataSize = 0;
    failure_ += file + ": " + why;
    if (trace_)
        trace_("Load alarm audio file failed: " + failure_);
    return 0;
}

void FillWaveBuffer(PlayRecord& record, int i)
{
    if (i < 0 || i >= kWaveBuffers)
        return;
    WaveHeader& h = record.headers[static_cast<size_t>(i)];
    uint8_t* out = record.buffers[static_cast<size_t>(i)].data();
    h.flags &= ~kWhdrDone;
    const uint32_t size = static_cast<uint32_t>(std::min<size_t>(record.dataSize, record.sound.size()));
    if (size == 0) {
        std::memset(out, 0, kWaveBufferBytes); // no sound: silence rather than stale bytes
    } else {
        uint32_t filled = 0;
        while (filled < kWaveBufferBytes) {
            if (record.readPosition >= size)
                record.readPosition = 0;
            const uint32_t n = std::min(kWaveBufferBytes - filled, size - record.readPosition);
            std::memcpy(out + filled, record.sound.data() + record.readPosition, n);
            filled += n;
            record.readPosition += n;
        }
    }
    h.data = out;
    h.length = kWaveBufferBytes;
}

void WaveOutCallback(WaveOut*, uint32_t message, PlayRecord* instance, WaveHeader*, uintptr_t)
{
    if (message == WOM_DONE && instance && instance->doneEvent)
        instance->doneEvent->set();
}

void WaveDoneTrace(WaveOut*, uint32_t, PlayRecord*, WaveHeader*, uintptr_t) {}

bool openWaveOut(PlayRecord& record)
{
    if (!record.waveOut)
        return false;
    WaveOut* device = record.waveOut.get();
    PlayRecord* instance = &record;
    return device->open(record.format, [device, instance](uint32_t message, WaveHeader* header) {
        WaveOutCallback(device, message, instance, header, 0);
    });
}

} // namespace media
