#pragma once
// Shared pieces of the recording tests: a temporary folder, synthetic JPEG
// payloads, a context with a settable clock that records traces and message boxes.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fakes/ScratchFolder.h"
#include "media/PreRecordRing.h"
#include "media/RecordContext.h"

namespace recordtest {

class TempDir {
public:
    std::string path() const { return folder_.slashed(); }
    std::vector<std::string> files(const std::string& ext) const
    {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(folder_.path()))
            if (e.path().extension() == ext)
                out.push_back(e.path().string());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    testfakes::ScratchFolder folder_{"corvexa-rec"};
};

// A JPEG-looking payload: SOI, bytes that depend on seed, EOI.
inline std::vector<uint8_t> makeJpeg(uint32_t seed, size_t length)
{
    std::vector<uint8_t> j(length);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < length; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        j[i] = static_cast<uint8_t>(x);
    }
    if (length >= 4) {
        j[0] = 0xFF;
        j[1] = 0xD8;
        j[length - 2] = 0xFF;
        j[length - 1] = 0xD9;
    }
    return j;
}

struct Calls {
    std::mutex mutex;
    std::vector<std::string> traces;
    std::vector<uint32_t> boxes;
    std::vector<std::string> boxTexts; // what the operator reads in each box
    int alarmCleared = 0;
    std::atomic<int> recordingEnded{0}; // a recorder ended its recording by itself
    size_t boxCount()
    {
        std::lock_guard l(mutex);
        return boxes.size();
    }
    size_t traceCount()
    {
        std::lock_guard l(mutex);
        return traces.size();
    }
    // Each box as "box <id>: <text>", its line breaks shown as '|', one a line.
    std::string boxReport()
    {
        std::lock_guard l(mutex);
        std::string out;
        for (size_t i = 0; i < boxes.size(); ++i) {
            std::string text = boxTexts[i];
            std::replace(text.begin(), text.end(), '\n', '|');
            out += "box " + std::to_string(boxes[i]) + ": " + text + "\n";
        }
        return out;
    }
};

struct TestClock {
    std::atomic<uint32_t> seconds{0}; // seconds after 2006-07-27 09:05:03
    media::SystemTime now() const
    {
        uint32_t s = seconds.load() + 3 + 60 * 5 + 3600 * 9;
        media::SystemTime t;
        t.year = 2006;
        t.month = 7;
        t.day = static_cast<uint16_t>(27 + s / 86400);
        s %= 86400;
        t.hour = static_cast<uint16_t>(s / 3600);
        t.minute = static_cast<uint16_t>(s / 60 % 60);
        t.second = static_cast<uint16_t>(s % 60);
        return t;
    }
};

inline media::RecordContext makeContext(Calls& calls, TestClock& clock, std::string server = "192.168.1.10")
{
    media::RecordContext c;
    c.serverName = [server] { return server; };
    c.userName = [] { return std::string("operator"); };
    c.sessionId = [] { return std::string("AB12CD34"); };
    c.streamType = [] { return uint8_t(0); };
    c.localTime = [&clock] { return clock.now(); };
    c.tickCount = [] { return 5000u; };
    c.trace = [&calls](const std::string& s) {
        std::lock_guard l(calls.mutex);
        calls.traces.push_back(s);
    };
    c.messageBox = [&calls](uint32_t id, const std::string& text) {
        std::lock_guard l(calls.mutex);
        calls.boxes.push_back(id);
        calls.boxTexts.push_back(text);
    };
    c.clearAlarmState = [&calls] { ++calls.alarmCleared; };
    c.recordingEnded = [&calls] { ++calls.recordingEnded; };
    return c;
}

// Waits (bounded) until pred holds; the tests' way to meet a recorder thread.
template <typename Pred>
bool eventually(Pred pred, int ms = 5000)
{
    for (int i = 0; i < ms; ++i) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pred();
}

// One frame as the decode thread would feed it.
struct FedFrame {
    std::vector<uint8_t> jpeg;
    uint32_t stamp = 0;
    uint8_t loss = 0;
};

inline FedFrame feed(media::PreRecordRing& ring, uint32_t n, size_t length = 0, uint8_t loss = 0,
                     platform::Event* end = nullptr)
{
    FedFrame f;
    f.jpeg = makeJpeg(n, length ? length : 600 + (n * 37) % 900);
    f.stamp = 1000 + n * 40;
    f.loss = loss;
    media::FeedFrame ff;
    ff.data = f.jpeg.data();
    ff.length = static_cast<uint32_t>(f.jpeg.size());
    ff.timeStamp = f.stamp;
    ff.videoLoss = loss;
    ff.width = loss ? 640 : 704;
    ff.height = loss ? 228 : 480;
    ff.view = 2;
    ring.FeedRecorders(ff, end);
    return f;
}

} // namespace recordtest
