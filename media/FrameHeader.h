#pragma once
// Frame headers of the live stream. Every JPEG picture of "/Getvideo.cgi" is
// preceded by a binary header in one of two formats:
//   format A (StreamHeaderFormatA): u16 version 1, u16 length, channel and view
//            nibbles, u16 flag word, optional fields, optional extension block;
//   format B (StreamHeaderFormatB): u32 flag word, optional fields.
// All fields are little-endian. The parser reads only the bytes it is given and
// says when a header runs past them, so a header split across two socket reads is
// parsed once the rest has arrived, and its actions run exactly once.
//
// This file has no Qt and no application-record dependency: what the parser does
// to the rest of the program goes through FrameHeaderEnvironment.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace media {

// Date and time in the SYSTEMTIME layout: year, month, day of week, day, hour,
// minute, second, milliseconds, each u16.
struct DeviceTime {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t dayOfWeek = 0;
    uint16_t day = 0;
    uint16_t hour = 0;
    uint16_t minute = 0;
    uint16_t second = 0;
    uint16_t milliseconds = 0;
    bool operator==(const DeviceTime&) const = default;
};

// Date and time packed in 32 bits: year - 2000 in bits 31-26, month 25-22,
// day 21-17, hour 16-12, minute 11-6, second 5-0.
DeviceTime unpackDeviceTime(uint32_t packed);
uint32_t packDeviceTime(const DeviceTime& time);

// The per-frame header record. Fields a header does not carry stay 0.
struct RTPH_Struct {
    uint32_t dwFrameLength = 0; // JPEG payload bytes that follow the header
    uint8_t byChannel = 0;
    uint8_t byResolution = 0; // 0 full width, nonzero half width
    uint8_t byExtra = 0;
    uint8_t szTitle[16] = {};
    uint32_t dwFormatBFlags = 0;
    uint32_t dwHeaderLength = 0;
    uint32_t dwTimeStamp = 0; // milliseconds (wire value x 5)
    uint16_t wAlarmInput = 0;
    uint16_t wMotionDetect = 0;
    uint16_t wOtherAlarm = 0;
    uint8_t byView = 0;
    uint8_t byVideoLoss = 0;
    DeviceTime stDeviceTime;
};

// Wire constants of both formats.
namespace header {
inline constexpr uint16_t kFormatAVersion = 1;
inline constexpr size_t kFormatAFixedLength = 8;
inline constexpr size_t kFormatBFixedLength = 4;
inline constexpr uint8_t kExtensionMarker = 0x32; // '2'
inline constexpr size_t kExtensionFixedLength = 4;
// The longest header either format can have (format A with every field and a
// full extension: 8 + 2+2+2+4+4+16+1 + 4+3 = 46; format B: 4 + 4+16+2+1+1+4+1+2+2+2+1+4 = 44).
inline constexpr size_t kMaxHeaderLength = 46;

// Format A flag word.
inline constexpr uint16_t kAMotion = 0x0002;
inline constexpr uint16_t kAAlarmInput = 0x0004;
inline constexpr uint16_t kAOtherAlarm = 0x0008;
inline constexpr uint16_t kATimeStamp = 0x0020;
inline constexpr uint16_t kADeviceTime = 0x0040;
inline constexpr uint16_t kATitle = 0x0080;
inline constexpr uint16_t kAExtra = 0x0100;
inline constexpr uint16_t kAExtension = 0x2000;
// Format A extension flag word.
inline constexpr uint16_t kExtResolution = 0x0001;
inline constexpr uint16_t kExtRetr = 0x0002;
inline constexpr uint16_t kExtVideoLoss = 0x0004;
inline constexpr uint16_t kExtNetworkBackup = 0x0008;
inline constexpr uint16_t kExtCmosState = 0x0010;
inline constexpr uint16_t kExtViewAll = 0x0020;
// Format B flag word.
inline constexpr uint32_t kBFrameLength = 0x0001;
inline constexpr uint32_t kBTitle = 0x0002;
inline constexpr uint32_t kBRetr = 0x0004;
inline constexpr uint32_t kBResolution = 0x0008;
inline constexpr uint32_t kBExtra = 0x0010;
inline constexpr uint32_t kBTimeStamp = 0x0020;
inline constexpr uint32_t kBChannel = 0x0040;
inline constexpr uint32_t kBAlarmInput = 0x0080;
inline constexpr uint32_t kBMotion = 0x0100;
inline constexpr uint32_t kBOtherAlarm = 0x0200;
inline constexpr uint32_t kBNetworkBackup = 0x0400;
inline constexpr uint32_t kBView = 0x0800;
inline constexpr uint32_t kBVideoLoss = 0x1000;
inline constexpr uint32_t kBDeviceTime = 0x2000;
} // namespace header

// Which mask last carried alarm data.
inline constexpr uint32_t kAlarmSourceMotion = 0x100;
inline constexpr uint32_t kAlarmSourceInput = 0x80;
inline constexpr uint32_t kAlarmSourceOther = 0x200;

// lParam of WM_POSTALARMAUDIO.
inline constexpr int kAlarmAudioStart = 0;
inline constexpr int kAlarmAudioStop = 2;

inline constexpr const char* kNetworkBackupStatusText = "Network backup,stop video!!";

// What the parser reads from and does to the rest of the program. Every call runs
// on the receive thread, so an implementation must not block it (no device
// request, no message box: queue such work elsewhere). The defaults do nothing.
class FrameHeaderEnvironment {
public:
    virtual ~FrameHeaderEnvironment() = default;

    // Model family of the connected device.
    virtual bool isModel467Family() const { return false; }
    virtual bool isModel412() const { return false; }
    virtual bool isModel650() const { return false; }
    virtual bool isModel427Family() const { return false; }
    virtual uint8_t multiChannel() const { return 0; }

    // dw_AlarmSoundActive of the main dialog.
    virtual bool alarmSoundActive() const { return false; }
    // In-memory settings "Alarm Trigger Record" and "Alarm auto switch video".
    virtual uint32_t alarmTriggerRecord() const { return 1; }
    virtual uint32_t alarmAutoSwitchVideo() const { return 0; }

    // Camera target list.
    virtual void setRetrState(uint8_t state) {}
    virtual bool hasKrvDvrMaster() const { return false; }
    // Ask the device to show a channel (1 = first). Must return at once.
    virtual void setChannelOnDevice(uint8_t channel) {}

    virtual void setStatusText(const char* text) {}
    virtual void postAlarmAudio(int lParam) {}   // WM_POSTALARMAUDIO to the main dialog
    virtual void postInfoRefresh() {}            // WM_INFO_REFRESH to the main dialog
    virtual void postCmosState(uint8_t state) {} // WM_CMOS_STATE to the camera toolbar

    // st_DeviceTime of the application record.
    virtual DeviceTime deviceTime() const { return {}; }
    virtual void setDeviceTime(const DeviceTime& time) {}

    // The alarm recorder.
    virtual bool alarmRecording() const { return false; }
    virtual void startAlarmRecord() {} // with "Record Path"
    virtual void stopAlarmRecord() {}
};

enum class HeaderStatus {
    Rejected, // format A with a version other than 1: nothing done, nothing written
    Parsed,   // header complete: record filled, actions run, length reported
    NeedMore, // the header runs past the bytes given: nothing done, nothing written
};

class FrameHeaderParser {
public:
    explicit FrameHeaderParser(FrameHeaderEnvironment* environment = nullptr);

    void setEnvironment(FrameHeaderEnvironment* environment);

    // Back to the state of a new parser with the default environment.
    void reset();

    // Parses the header at bytes[0..length). On Parsed: headerLength and the
    // record's dwHeaderLength hold the header's length, m_RTPH_Struct the record,
    // copied into slotRecord when given, and the header's actions have run.
    // Selects format A when m_dwNewHeaderFormat is nonzero, else format B.
    HeaderStatus ParseFrameHeader(const uint8_t* bytes, size_t length, uint32_t& headerLength, RTPH_Struct* slotRecord);
    HeaderStatus ParseFrameHeaderA(const uint8_t* bytes, size_t length, uint32_t& headerLength,
                                   RTPH_Struct* slotRecord);
    HeaderStatus ParseFrameHeaderB(const uint8_t* bytes, size_t length, uint32_t& headerLength,
                                   RTPH_Struct* slotRecord);

    // 1 when an alarm mask was held (it is then cleared), else 0.
    int ResetAlarmMask();

    // A copy of the last header's record for readers on other threads (the painter's
    // title, the window's channel number); the receive thread reads m_RTPH_Struct.
    RTPH_Struct lastRecord() const;

    // Written by the receive thread, cleared by the alarm recorder, read by the painter.
    std::atomic<uint16_t> m_wAlarmData{0};
    RTPH_Struct m_RTPH_Struct;
    uint32_t m_dwAlarmSource = 0;
    uint32_t m_dwNewHeaderFormat = 0;

private:
    struct Flags;
    void handleMask(bool present, uint16_t value, uint32_t code, Flags& flags);
    void handleDeviceTime(const DeviceTime& time);
    void runAlarmActions(const Flags& flags);
    void storeRecord(const RTPH_Struct& record);

    FrameHeaderEnvironment* env_;
    mutable std::mutex recordMutex_; // guards m_RTPH_Struct against lastRecord()
};

// The scan for MPEG stream start codes 00 00 X 01 (X = C0, D0 or E0) within 50
// bytes after a byte whose top bits are 10. 1 when found (position = length).
int FindStreamMarker(const uint8_t* bytes, size_t length, size_t* position);

} // namespace media
