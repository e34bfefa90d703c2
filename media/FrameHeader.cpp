/*
 * Decodes the binary header in front of each live picture and turns its alarm masks, clock and
 * status fields into calls on the environment. ParseFrameHeader picks the wire format from
 * m_dwNewHeaderFormat, which therefore has to be set beforehand. Either format reads through a
 * Reader into a local record and acts only once the header is complete. handleMask updates the
 * alarm state kept between headers and collects flags; after the record is stored, runAlarmActions
 * turns those flags into sound and recorder calls.
 */
#include "media/FrameHeader.h"

#include <cstring>

#include "platform/Bytes.h"

namespace media {

namespace {

// Reads little-endian fields from a byte range; any read past the end marks the
// reader as short and yields 0, so a caller checks short() once at the end.
class Reader {
public:
    Reader(const uint8_t* bytes, size_t length) : bytes_(bytes), length_(length) {}

    // Once a read has run short, later reads fail too, even ones that would fit, so no field is
    // taken from the wrong place. pos_ moves only after a successful check and so never passes
    // length_, which keeps the subtraction from wrapping.
    bool has(size_t n) const { return !short_ && length_ - pos_ >= n && pos_ <= length_; }
    uint8_t u8()
    {
        if (!has(1)) {
            short_ = true;
            return 0;
        }
        return bytes_[pos_++];
    }
    uint16_t u16()
    {
        if (!has(2)) {
            short_ = true;
            return 0;
        }
        const uint16_t v = platform::bytes::getU16(bytes_ + pos_);
        pos_ += 2;
        return v;
    }
    uint32_t u32()
    {
        if (!has(4)) {
            short_ = true;
            return 0;
        }
        const uint32_t v = platform::bytes::getU32(bytes_ + pos_);
        pos_ += 4;
        return v;
    }
    void copy(uint8_t* out, size_t n)
    {
        if (!has(n)) {
            short_ = true;
            return;
        }
        std::memcpy(out, bytes_ + pos_, n);
        pos_ += n;
    }
    // The next byte without consuming it; -1 when none is held.
    int peek() const { return has(1) ? bytes_[pos_] : -1; }
    bool isShort() const { return short_; }
    // Bytes consumed so far; this is the header's length once its fields were read without running
    // short.
    size_t position() const { return pos_; }

private:
    const uint8_t* bytes_;
    size_t length_;
    size_t pos_ = 0;
    bool short_ = false;
};

// One shared do-nothing instance stands in for a null environment, so env_ can be called without a
// check.
FrameHeaderEnvironment& defaultEnvironment()
{
    static FrameHeaderEnvironment none;
    return none;
}

// A mask of 0x000C gives 2. -1 means an empty mask, which handleMask rules out before it calls.
int lowestSetBit(uint16_t mask)
{
    for (int bit = 0; bit < 16; ++bit) {
        if (mask & (1u << bit))
            return bit;
    }
    return -1;
}

} // namespace

// The 6-bit year covers 2000 to 2063. 0x60CA0000 holds 24, 3 and 5 in its top three fields: 5
// March 2024, 00:00:00. Day of week and milliseconds stay 0.
DeviceTime unpackDeviceTime(uint32_t packed)
{
    DeviceTime t;
    t.year = uint16_t((packed >> 26) + 2000);
    t.month = uint16_t((packed >> 22) & 0x0F);
    t.day = uint16_t((packed >> 17) & 0x1F);
    t.hour = uint16_t((packed >> 12) & 0x1F);
    t.minute = uint16_t((packed >> 6) & 0x3F);
    t.second = uint16_t(packed & 0x3F);
    return t;
}

// Masking keeps an oversized value out of the neighbouring field; year 2064 becomes 0 and unpacks
// as 2000.
uint32_t packDeviceTime(const DeviceTime& t)
{
    return (uint32_t(t.year - 2000) & 0x3F) << 26 | (uint32_t(t.month) & 0x0F) << 22 | (uint32_t(t.day) & 0x1F) << 17
        | (uint32_t(t.hour) & 0x1F) << 12 | (uint32_t(t.minute) & 0x3F) << 6 | (uint32_t(t.second) & 0x3F);
}

// Collected over the three handleMask calls of one header and used once, so several masks in a
// header lead to at most one sound message and one recorder call.
struct FrameHeaderParser::Flags {
    bool soundOn = false;
    bool sourceGone = false;
    bool alarmRecord = false;
};

// The environment is not owned: it must outlive its use here or be replaced through
// setEnvironment.
FrameHeaderParser::FrameHeaderParser(FrameHeaderEnvironment* environment)
    : env_(environment ? environment : &defaultEnvironment())
{}

void FrameHeaderParser::setEnvironment(FrameHeaderEnvironment* environment)
{
    env_ = environment ? environment : &defaultEnvironment();
}

// The caller's environment is dropped as well and must be set again before headers can act on the
// program.
void FrameHeaderParser::reset()
{
    setEnvironment(nullptr);
    m_wAlarmData = 0;
    storeRecord(RTPH_Struct{});
    m_dwAlarmSource = 0;
    m_dwNewHeaderFormat = 0;
}

HeaderStatus FrameHeaderParser::ParseFrameHeader(const uint8_t* bytes, size_t length, uint32_t& headerLength,
                                                 RTPH_Struct* slotRecord)
{
    return m_dwNewHeaderFormat ? ParseFrameHeaderA(bytes, length, headerLength, slotRecord)
                               : ParseFrameHeaderB(bytes, length, headerLength, slotRecord);
}

// Both formats are decoded in two passes: first the whole header is read into a
// local record without side effects (so a header cut short by the end of the bytes
// received changes nothing), then the actions run in the order of the format's
// fields, which matters because the R.E.T.R. state rewrites the "Alarm Trigger
// Record" gate that the mask handling reads.

HeaderStatus FrameHeaderParser::ParseFrameHeaderA(const uint8_t* bytes, size_t length, uint32_t& headerLength,
                                                  RTPH_Struct* slotRecord)
{
    using namespace header;
    Reader in(bytes, length);
    RTPH_Struct rec;

    const uint16_t version = in.u16();
    if (in.isShort())
        return HeaderStatus::NeedMore;
    if (version != kFormatAVersion) {
        // Empties the stored record, so lastRecord() no longer returns the previous frame's
        // fields; headerLength and slotRecord are left alone.
        storeRecord(RTPH_Struct{});
        return HeaderStatus::Rejected;
    }
    rec.dwFrameLength = in.u16();
    // Channel is the low nibble of one byte and view the high nibble of the next: 0x03, 0x20 give
    // channel 3, view 2.
    rec.byChannel = in.u8() & 0x0F;
    rec.byView = in.u8() >> 4;
    const uint16_t flags = in.u16();

    const bool hasMotion = flags & kAMotion;
    const bool hasInput = flags & kAAlarmInput;
    const bool hasOther = flags & kAOtherAlarm;
    const bool hasTime = flags & kADeviceTime;
    if (hasMotion)
        rec.wMotionDetect = in.u16();
    if (hasInput)
        rec.wAlarmInput = in.u16();
    if (hasOther)
        rec.wOtherAlarm = in.u16();
    if (flags & kATimeStamp) {
        const uint32_t stamp = in.u32();
        // The limit keeps the product within 32 bits, as 0x33333333 * 5 is 0xFFFFFFFF. Larger
        // stamps become 0, which the decode thread's frameInterval takes as no previous stamp.
        rec.dwTimeStamp = stamp < 0x33333333u ? stamp * 5 : 0;
    }
    if (hasTime)
        rec.stDeviceTime = unpackDeviceTime(in.u32());
    if (flags & kATitle)
        in.copy(rec.szTitle, sizeof rec.szTitle);
    if (flags & kAExtra)
        rec.byExtra = in.u8();

    bool extension = false;
    uint16_t extFlags = 0;
    uint8_t retrState = 0, cmosState = 0;
    if (flags & kAExtension) {
        // The extension is read only when its marker follows; otherwise the header
        // ends here and the byte belongs to the payload. Deciding needs that byte.
        if (!in.isShort() && in.peek() < 0)
            return HeaderStatus::NeedMore;
        if (in.peek() == kExtensionMarker) {
            extension = true;
            // Consumes the marker that peek() only looked at; the byte after it is skipped unused.
            in.u8();
            in.u8();
            extFlags = in.u16();
            if (extFlags & kExtResolution)
                rec.byResolution = in.u8();
            if (extFlags & kExtRetr)
                retrState = in.u8();
            if (extFlags & kExtVideoLoss)
                rec.byVideoLoss = 1;
            // Replaces the view read from the nibble with a value outside the nibble's range of 0
            // to 15.
            if (extFlags & kExtViewAll)
                rec.byView = 16;
            if (extFlags & kExtCmosState)
                cmosState = in.u8();
        }
    }
    if (in.isShort())
        return HeaderStatus::NeedMore;

    const uint32_t length32 = uint32_t(in.position());
    rec.dwHeaderLength = length32;
    // The length field counts the header too on this model: 1000 with a 20-byte header leaves 980
    // payload bytes.
    if (env_->isModel650())
        rec.dwFrameLength -= length32; // wraps when the length field is short; the receiver rejects it

    Flags f;
    handleMask(hasMotion, rec.wMotionDetect, kAlarmSourceMotion, f);
    handleMask(hasInput, rec.wAlarmInput, kAlarmSourceInput, f);
    handleMask(hasOther, rec.wOtherAlarm, kAlarmSourceOther, f);
    if (hasTime)
        handleDeviceTime(rec.stDeviceTime);
    if (extension) {
        // Comes after the masks, so a changed recording gate first counts for the next header's
        // masks; format B sets it before them.
        if (extFlags & kExtRetr)
            env_->setRetrState(retrState);
        if (extFlags & kExtNetworkBackup)
            env_->setStatusText(kNetworkBackupStatusText);
        if ((extFlags & kExtCmosState) && env_->isModel650())
            env_->postCmosState(cmosState);
    }

    storeRecord(rec);
    headerLength = length32;
    if (slotRecord)
        *slotRecord = rec;
    // storeRecord has released the mutex by now, so an action may call lastRecord() without
    // deadlock and gets this header's record.
    runAlarmActions(f);
    return HeaderStatus::Parsed;
}

HeaderStatus FrameHeaderParser::ParseFrameHeaderB(const uint8_t* bytes, size_t length, uint32_t& headerLength,
                                                  RTPH_Struct* slotRecord)
{
    using namespace header;
    Reader in(bytes, length);
    RTPH_Struct rec;

    const uint32_t flags = in.u32();
    rec.dwFormatBFlags = flags;
    if (flags & kBFrameLength)
        rec.dwFrameLength = in.u32();
    if (flags & kBTitle)
        in.copy(rec.szTitle, sizeof rec.szTitle);
    uint8_t retrState = 0;
    if (flags & kBRetr) {
        // The state byte is followed by one that is read only to keep the later fields aligned.
        retrState = in.u8();
        in.u8();
    }
    if (flags & kBResolution)
        rec.byResolution = in.u8();
    if (flags & kBExtra)
        rec.byExtra = in.u8();
    if (flags & kBTimeStamp)
        rec.dwTimeStamp = in.u32() * 5u;
    if (flags & kBChannel)
        rec.byChannel = in.u8();
    const bool hasInput = flags & kBAlarmInput;
    const bool hasMotion = flags & kBMotion;
    const bool hasOther = flags & kBOtherAlarm;
    if (hasInput)
        rec.wAlarmInput = in.u16();
    if (hasMotion)
        rec.wMotionDetect = in.u16();
    if (hasOther)
        rec.wOtherAlarm = in.u16();
    if (flags & kBView)
        rec.byView = in.u8();
    const bool hasTime = flags & kBDeviceTime;
    if (hasTime)
        rec.stDeviceTime = unpackDeviceTime(in.u32());
    if (flags & kBVideoLoss)
        rec.byVideoLoss = 1;
    // Covers a cut flag word too: flags is then 0, no optional field is read, and the reader is
    // still marked short. This check must stay ahead of the first environment call, or a header
    // split over two reads would run its actions twice.
    if (in.isShort())
        return HeaderStatus::NeedMore;

    const uint32_t length32 = uint32_t(in.position());
    rec.dwHeaderLength = length32;

    Flags f;
    if (flags & kBRetr)
        env_->setRetrState(retrState);
    // Input comes before motion here, the reverse of format A. When the alarm moves from input to
    // motion, the missing input mask is noted as a lost source before motion takes over; in format
    // A motion has already claimed m_dwAlarmSource by then.
    handleMask(hasInput, rec.wAlarmInput, kAlarmSourceInput, f);
    handleMask(hasMotion, rec.wMotionDetect, kAlarmSourceMotion, f);
    handleMask(hasOther, rec.wOtherAlarm, kAlarmSourceOther, f);
    if (flags & kBNetworkBackup)
        env_->setStatusText(kNetworkBackupStatusText);
    if (hasTime)
        handleDeviceTime(rec.stDeviceTime);

    storeRecord(rec);
    headerLength = length32;
    if (slotRecord)
        *slotRecord = rec;
    runAlarmActions(f);
    return HeaderStatus::Parsed;
}

void FrameHeaderParser::handleMask(bool present, uint16_t value, uint32_t code, Flags& f)
{
    if (!present) {
        // Only the mask that was the last one present counts as a lost source; the absence of
        // another mask changes nothing.
        if (m_dwAlarmSource == code) {
            m_dwAlarmSource = 0;
            f.sourceGone = true;
        }
        return;
    }
    // A present mask is stored even when it is 0, and a later one in the same header overwrites
    // it.
    m_wAlarmData = value;
    m_dwAlarmSource = code;
    const uint32_t trigger = env_->alarmTriggerRecord();
    // The sound depends on the mask being present, while recording below also needs a nonzero
    // value. Both need the trigger setting.
    if (!env_->alarmSoundActive() && trigger)
        f.soundOn = true;
    if (value && trigger)
        f.alarmRecord = true;
    if (code == kAlarmSourceMotion && value && env_->isModel467Family() && env_->multiChannel()
        && env_->alarmAutoSwitchVideo()) {
        // Bit 0 stands for channel 1, hence the + 1: a motion mask of 0x000C has lowest bit 2 and
        // selects channel 3.
        env_->setChannelOnDevice(uint8_t(lowestSetBit(value) + 1));
    }
}

void FrameHeaderParser::handleDeviceTime(const DeviceTime& t)
{
    const DeviceTime shown = env_->deviceTime();
    // Day of week and milliseconds are not on the wire, so they do not count.
    if (t.year == shown.year && t.month == shown.month && t.day == shown.day && t.hour == shown.hour
        && t.minute == shown.minute && t.second == shown.second)
        return;
    // Stored before the refresh is posted, so whoever handles the message can already read the new
    // time. Headers repeating the same second stop at the comparison above and post nothing.
    env_->setDeviceTime(t);
    if (env_->isModel412() || env_->isModel650())
        env_->postInfoRefresh();
}

void FrameHeaderParser::runAlarmActions(const Flags& f)
{
    // On other devices the flags are dropped, not kept for a later header.
    if (!(env_->hasKrvDvrMaster() || env_->isModel412() || env_->isModel427Family()))
        return;
    // soundOn takes precedence, so a source that vanishes while another mask starts the sound
    // sends no stop.
    if (!env_->alarmSoundActive() && f.soundOn)
        env_->postAlarmAudio(kAlarmAudioStart);
    else if (f.sourceGone)
        env_->postAlarmAudio(kAlarmAudioStop);
    // Recording follows the current header alone: the first one without a nonzero mask, or with
    // the trigger setting off, stops a running alarm recording.
    const bool recording = env_->alarmRecording();
    if (f.alarmRecord && !recording)
        env_->startAlarmRecord();
    else if (!f.alarmRecord && recording)
        env_->stopAlarmRecord();
}

// The exchange reads and clears in one step, so a mask the receive thread stores at the same
// moment is either returned or kept, never lost. m_dwAlarmSource is not touched.
int FrameHeaderParser::ResetAlarmMask() { return m_wAlarmData.exchange(0) != 0 ? 1 : 0; }

void FrameHeaderParser::storeRecord(const RTPH_Struct& record)
{
    std::lock_guard lock(recordMutex_);
    m_RTPH_Struct = record;
}

RTPH_Struct FrameHeaderParser::lastRecord() const
{
    std::lock_guard lock(recordMutex_);
    return m_RTPH_Struct;
}

int FindStreamMarker(const uint8_t* bytes, size_t length, size_t* position)
{
    // Fewer than 5 bytes would make length - 4 below zero or wrap.
    if (!bytes || length < 5)
        return 0;
    for (size_t i = 0; i + 1 < length; ++i) {
        if ((bytes[i + 1] & 0xC0) != 0x80)
            continue;
        // The last start tried is length - 5, so j + 3 stays inside the buffer. In 12 80 00 00 E0
        // 01 00 the byte 80 qualifies at i = 0, the code matches at j = 2, and position becomes 7.
        for (size_t j = i; j < length - 4 && j < i + 50; ++j) {
            if (bytes[j] == 0 && bytes[j + 1] == 0 && bytes[j + 3] == 1
                && (bytes[j + 2] == 0xC0 || bytes[j + 2] == 0xD0 || bytes[j + 2] == 0xE0)) {
                if (position)
                    *position = length;
                return 1;
            }
        }
    }
    return 0;
}

} // namespace media
