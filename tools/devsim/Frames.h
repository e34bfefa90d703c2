#pragma once
// What goes on the live stream: the two frame-header formats the device writes and
// the JPEG pictures behind them (files from a folder, or a test pattern made with
// TurboJPEG). All multi-byte header fields are little-endian.
//
// Format A (sent after a device-information request with NEWHR=1):
//   u16 version (1), u16 frame length, u8 channel (bits 0-3), u8 view (bits 4-7),
//   u16 flags, then by flag: 0x0002 motion u16, 0x0004 alarm input u16,
//   0x0008 other alarm u16, 0x0020 time stamp u32 (5 ms units), 0x0040 packed
//   device time u32, 0x0080 title 16 bytes, 0x0100 extra u8, 0x2000 extension:
//   '2', 0, u16 extension flags, then 0x0001 resolution u8, 0x0002 R.E.T.R. u8,
//   0x0010 camera-toolbar u8; extension bits without bytes: 0x0004 video loss,
//   0x0008 network-backup notice, 0x0020 view 16.
//   The 650C counts the header in the frame length.
// Format B: u32 flags, then by flag: 0x0001 frame length u32, 0x0002 title 16,
//   0x0004 R.E.T.R. u8 + one spare byte, 0x0008 resolution u8, 0x0010 extra u8,
//   0x0020 time stamp u32, 0x0040 channel u8, 0x0080 alarm input u16,
//   0x0100 motion u16, 0x0200 other alarm u16, 0x0400 network-backup notice (no
//   bytes), 0x0800 view u8, 0x2000 packed device time u32, 0x1000 video loss (no bytes).
// Packed device time: year-2000 in bits 31-26, month 25-22, day 21-17, hour 16-12,
//   minute 11-6, second 5-0.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devsim {

struct DeviceTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

enum class TimeMode { None, Now, Fixed };

// The per-frame status the header reports. A mask that is not set is left out of
// the header altogether; a mask set to 0 is sent as 0 (the client tells the two apart).
struct FrameFields {
    uint8_t channel = 0;
    uint8_t view = 0;
    std::optional<uint16_t> motion;
    std::optional<uint16_t> alarmInput;
    std::optional<uint16_t> otherAlarm;
    bool videoLoss = false;
    std::optional<uint8_t> retr;
    TimeMode timeMode = TimeMode::Now;
    DeviceTime fixedTime;
    std::optional<std::string> title; // at most 16 bytes are sent, zero-padded
    uint8_t resolution = 0;           // 0 full width, 1 half width
    std::optional<uint8_t> cmos;      // camera-toolbar state (format A extension)
    std::optional<uint8_t> extra;
    bool backupNotice = false;
    bool timeStamp = true;
};

uint32_t packDeviceTime(const DeviceTime& time);
DeviceTime currentDeviceTime();

struct HeaderWrite {
    uint32_t jpegLength = 0;
    uint32_t timeStamp = 0;              // 5 ms units
    bool lengthIncludesHeader = false;   // format A on the 650C
    uint16_t version = 1;                // format A only
    std::optional<uint32_t> lengthField; // written instead of the computed length
};

std::string writeHeaderA(const FrameFields& fields, const HeaderWrite& write);
std::string writeHeaderB(const FrameFields& fields, const HeaderWrite& write);

// Removes the APPn (FF E0-FF EF) and comment (FF FE) segments that follow the
// start-of-image marker, so the picture begins FF D8 FF DB as the device's do.
// Input that does not start FF D8 is returned unchanged.
std::string stripApplicationSegments(std::string_view jpeg);

// JPEG files of a folder (*.jpg, *.jpeg, sorted by name), stripped; files that do
// not start FF D8 are skipped with a line on stderr.
std::vector<std::string> loadJpegFolder(const std::string& folder, std::string& error);

// Encodes a moving test pattern: colour bars that shift with the frame number, a
// moving box, the frame counter and the channel number in large digits.
class PatternEncoder {
public:
    PatternEncoder();
    ~PatternEncoder();
    PatternEncoder(const PatternEncoder&) = delete;
    PatternEncoder& operator=(const PatternEncoder&) = delete;

    // A stripped JPEG no longer than maxBytes when the quality can be lowered enough
    // (down to 5); empty on an encoder failure.
    // grey: a one-channel (greyscale) JPEG, as a camera in night mode sends.
    std::string encode(int width, int height, int quality, uint64_t frameNumber, int channel, bool videoLoss,
                       size_t maxBytes, bool grey = false);
    // The same picture with its JFIF segment kept (begins FF D8 FF E0).
    std::string encodeWithApp0(int width, int height, int quality, uint64_t frameNumber, int channel);

private:
    std::string compress(const std::vector<uint8_t>& rgb, int width, int height, int quality, bool grey = false);
    void* handle_ = nullptr;
    std::vector<uint8_t> canvas_; // the frame being drawn, its storage kept between frames
};

} // namespace devsim
