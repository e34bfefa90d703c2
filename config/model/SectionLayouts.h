#pragma once
// Field tables of the configuration sections the recorder, camera, detection,
// alarm, account, online-user and peripheral pages edit. Each field is an array
// of `count` elements of `width` bytes from `offset`; element n of a per-channel
// array belongs to channel n + 1. Multi-byte numbers are little-endian.

#include <cstdint>
#include <span>

#include "core/SectionLayouts.h"

namespace config::layout {

struct Field {
    const char* name;
    uint16_t offset;
    uint16_t width; // bytes of one element
    uint16_t count; // elements
    constexpr uint16_t end() const { return uint16_t(offset + width * count); }
    constexpr uint16_t at(int n) const { return uint16_t(offset + width * n); }
};

// RS485, 124 bytes: the RS-485 device on each channel's line (467E family).
namespace rs485 {
inline constexpr uint16_t kSize = 124;
inline constexpr Field kDeviceId{"device id", 12, 1, 16};
inline constexpr Field kDeviceType{"device type", 28, 1, 16}; // 0 CAMERA, 1 PTZ
inline constexpr Field kProtocol{"protocol", 44, 1, 16};      // 0 NORMAL, 1 P-D
inline constexpr Field kBaudRate{"baud rate", 60, 4, 16};
inline constexpr Field kFields[] = {kDeviceId, kDeviceType, kProtocol, kBaudRate};
} // namespace rs485

// DVRLIVE, 772 bytes: picture, title, covert and motion-detection fields.
namespace dvrlive {
inline constexpr uint16_t kSize = 772;
inline constexpr Field kBrightness{"brightness", 4, 1, 16};
inline constexpr Field kContrast{"contrast", 20, 1, 16};
inline constexpr Field kHue{"hue", 36, 1, 16};
inline constexpr Field kSaturation{"saturation", 52, 1, 16};
inline constexpr Field kCovert{"covert", 84, 1, 16};
inline constexpr Field kTitle{"title", 116, 6, 16};
inline constexpr Field kDetect{"detect", 308, 1, 16};
inline constexpr Field kLs{"LS", 324, 1, 16};
inline constexpr Field kSs{"SS", 340, 1, 16};
inline constexpr Field kTs{"TS", 356, 1, 16};
inline constexpr Field kRe{"RE", 372, 1, 16};
inline constexpr Field kMotionMask{"motion mask", 388, 24, 16};
inline constexpr Field kFields[] = {kBrightness, kContrast, kHue, kSaturation, kCovert, kTitle,
                                    kDetect,     kLs,       kSs,  kTs,         kRe,     kMotionMask};
} // namespace dvrlive

// DVRREC, 132 bytes: record switches and the seven timer rows.
namespace dvrrec {
inline constexpr uint16_t kSize = 132;
inline constexpr Field kRecord{"record", 20, 1, 16};
inline constexpr Field kTimerDay{"timer day", 87, 1, 7};
inline constexpr Field kTimerStart{"timer start", 94, 2, 7}; // hour * 256 + minute
inline constexpr Field kTimerEnd{"timer end", 108, 2, 7};
inline constexpr Field kFields[] = {kRecord, kTimerDay, kTimerStart, kTimerEnd};
} // namespace dvrrec

// ALARM, 24 bytes: the offsets and widths are core's ALARM table; this names its
// fields as the alarm and detection pages use them.
namespace alarm {
namespace core_alarm = core::alarm_section;
// Field `f` of core's table seen as `count` elements.
constexpr Field fromCore(const char* name, const core::SectionField& f, uint16_t count = 1)
{
    return {name, f.offset, uint16_t(f.width / count), count};
}
inline constexpr uint16_t kSize = 24;
inline constexpr Field kPostPictures = fromCore("post pictures", core_alarm::kPostPictures); // 1..10
inline constexpr Field kMethod = fromCore("method", core_alarm::kMethod);                     // bit 0 e-mail, bit 1 FTP
inline constexpr Field kResolution = fromCore("resolution", core_alarm::kResolution); // 1 VGA, 2 320*240, 3 160*120
inline constexpr Field kDuration = fromCore("duration", core_alarm::kDuration);       // seconds
// 467E family: 0, 1, 2 for each channel.
inline constexpr Field kAlarmInput = fromCore("alarm input", core_alarm::kInputModes, core_alarm::kInputModeChannels);
// 412E: bit k = source k+1 on CH2.
inline constexpr Field kVideoSource = fromCore("video source", core_alarm::kVideoSourceMap);
inline constexpr Field kFields[] = {kPostPictures, kMethod, kResolution, kDuration, kAlarmInput, kVideoSource};
} // namespace alarm

// SECURE, 196 bytes: five accounts.
namespace secure {
inline constexpr uint16_t kSize = 196;
inline constexpr Field kMaxUsers{"max users", 2, 1, 1};
inline constexpr Field kName{"name", 8, 16, 5};
inline constexpr Field kPassword{"password", 88, 16, 5};
inline constexpr Field kLevel{"level", 168, 1, 5};
inline constexpr Field kLifeTime{"life time", 176, 4, 5}; // minutes, 0xFFFFFFFF infinite
inline constexpr Field kFields[] = {kMaxUsers, kName, kPassword, kLevel, kLifeTime};
} // namespace secure

// ONLINE, 240 bytes: records of 24 bytes, the first five listed.
namespace online {
inline constexpr uint16_t kSize = 240;
inline constexpr uint16_t kEntrySize = 24;
inline constexpr int kListed = 5;
inline constexpr Field kName{"name", 0, 16, 1};
inline constexpr Field kAddress{"address", 16, 4, 1};
inline constexpr Field kLevel{"level", 20, 1, 1};
inline constexpr Field kChannel{"channel", 21, 1, 1};
inline constexpr Field kResolution{"resolution", 22, 1, 1};
inline constexpr Field kQuality{"quality", 23, 1, 1};
inline constexpr Field kFields[] = {kName, kAddress, kLevel, kChannel, kResolution, kQuality};
} // namespace online

// PERI, 16 bytes: the two devices on the 412E's RS-485 line.
namespace peri {
inline constexpr uint16_t kSize = 16;
inline constexpr Field kModel{"model", 2, 1, 2};
inline constexpr Field kBaudRate{"baud rate", 4, 4, 2};
inline constexpr Field kId{"id", 12, 1, 2};
inline constexpr Field kFields[] = {kModel, kBaudRate, kId};
} // namespace peri

} // namespace config::layout
