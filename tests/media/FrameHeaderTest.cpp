// Frame-header formats A and B: field decoding, lengths, headers cut short, and
// the actions on alarm masks, device time and the extension bits.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/FrameHeader.h"
#include "media/FrameHeaderBuilder.h"

using namespace media;
using namespace testing_media;

namespace {

// Records every call of the parser in order; model and settings are plain fields.
class RecordingEnvironment : public FrameHeaderEnvironment {
public:
    bool model467 = false, model412 = false, model650 = false, model427 = false;
    uint8_t multi = 0;
    bool soundActive = false;
    uint32_t trigger = 1, autoSwitch = 0;
    bool krvMaster = false;
    bool recording = false;
    DeviceTime shownTime;
    uint8_t retrHeld = 0;
    std::vector<std::string> calls;

    bool isModel467Family() const override { return model467; }
    bool isModel412() const override { return model412; }
    bool isModel650() const override { return model650; }
    bool isModel427Family() const override { return model427; }
    uint8_t multiChannel() const override { return multi; }
    bool alarmSoundActive() const override { return soundActive; }
    uint32_t alarmTriggerRecord() const override { return trigger; }
    uint32_t alarmAutoSwitchVideo() const override { return autoSwitch; }
    bool hasKrvDvrMaster() const override { return krvMaster; }
    bool alarmRecording() const override { return recording; }
    DeviceTime deviceTime() const override { return shownTime; }

    // As the camera target list does: the gate follows the state held before the call.
    void setRetrState(uint8_t state) override
    {
        trigger = retrHeld ? 1 : 0;
        retrHeld = state;
        calls.push_back("retr " + std::to_string(state));
    }
    void setChannelOnDevice(uint8_t channel) override { calls.push_back("channel " + std::to_string(channel)); }
    void setStatusText(const char* text) override { calls.push_back(std::string("status ") + text); }
    void postAlarmAudio(int lParam) override { calls.push_back("audio " + std::to_string(lParam)); }
    void postInfoRefresh() override { calls.push_back("info"); }
    void postCmosState(uint8_t state) override { calls.push_back("cmos " + std::to_string(state)); }
    void setDeviceTime(const DeviceTime& t) override
    {
        shownTime = t;
        calls.push_back("time");
    }
    void startAlarmRecord() override
    {
        recording = true;
        calls.push_back("record start");
    }
    void stopAlarmRecord() override
    {
        recording = false;
        calls.push_back("record stop");
    }
};

class FrameHeaderTest : public ::testing::Test {
protected:
    RecordingEnvironment env;
    FrameHeaderParser parser{&env};
    RTPH_Struct slot;
    uint32_t headerLength = 0xDEAD;

    HeaderStatus parseA(const Bytes& b)
    {
        parser.m_dwNewHeaderFormat = 1;
        return parser.ParseFrameHeader(b.data(), b.size(), headerLength, &slot);
    }
    HeaderStatus parseB(const Bytes& b)
    {
        parser.m_dwNewHeaderFormat = 0;
        return parser.ParseFrameHeader(b.data(), b.size(), headerLength, &slot);
    }
};

TEST_F(FrameHeaderTest, FormatAReadsEveryFieldInWireOrder)
{
    HeaderA h;
    h.length = 5000;
    h.channel = 3;
    h.view = 2;
    h.extraFlags = 0x0001 | 0x0010 | 0x8000; // bits that carry nothing
    h.motion = 0x0004;
    h.input = 0x0010;
    h.other = 0x0100;
    h.timeStamp = 1000;
    h.packedTime = packTime(2006, 7, 5, 9, 3, 4);
    h.title = "CAM-A";
    h.extra = 0x5A;
    h.extFlags = 0x0001 | 0x0004 | 0x0020;
    h.extResolution = 1;
    const Bytes b = h.bytes();
    ASSERT_EQ(b.size(), 8u + 2 + 2 + 2 + 4 + 4 + 16 + 1 + 4 + 1);

    ASSERT_EQ(parseA(b), HeaderStatus::Parsed);
    EXPECT_EQ(headerLength, b.size());
    const RTPH_Struct& r = parser.m_RTPH_Struct;
    EXPECT_EQ(r.dwHeaderLength, b.size());
    EXPECT_EQ(r.dwFrameLength, 5000u);
    EXPECT_EQ(r.byChannel, 3);
    EXPECT_EQ(r.byView, 16); // the extension's "all channels" bit wins over the nibble
    EXPECT_EQ(r.wMotionDetect, 0x0004);
    EXPECT_EQ(r.wAlarmInput, 0x0010);
    EXPECT_EQ(r.wOtherAlarm, 0x0100);
    EXPECT_EQ(r.dwTimeStamp, 5000u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.szTitle)), "CAM-A");
    EXPECT_EQ(r.byExtra, 0x5A);
    EXPECT_EQ(r.byResolution, 1);
    EXPECT_EQ(r.byVideoLoss, 1);
    EXPECT_EQ(r.dwFormatBFlags, 0u);
    EXPECT_EQ(r.stDeviceTime, (DeviceTime{2006, 7, 0, 5, 9, 3, 4, 0}));
    EXPECT_EQ(slot.dwFrameLength, 5000u);   // copied into the slot record
    EXPECT_EQ(parser.m_wAlarmData, 0x0100); // other alarm is handled last in format A
}

TEST_F(FrameHeaderTest, FormatAEdgeRules)
{
    // Version other than 1: rejected, nothing written.
    HeaderA bad;
    bad.version = 2;
    bad.length = 100;
    bad.motion = 1;
    EXPECT_EQ(parseA(bad.bytes()), HeaderStatus::Rejected);
    EXPECT_EQ(headerLength, 0xDEADu);
    EXPECT_EQ(parser.m_RTPH_Struct.dwFrameLength, 0u);
    EXPECT_EQ(parser.m_wAlarmData, 0);
    EXPECT_TRUE(env.calls.empty());

    // Extension flag without the '2' marker: the header ends after the fixed part.
    HeaderA noExt;
    noExt.length = 10;
    noExt.extensionFlag = true;
    Bytes b = noExt.bytes();
    b.push_back(0xFF);
    ASSERT_EQ(parseA(b), HeaderStatus::Parsed);
    EXPECT_EQ(headerLength, 8u);

    // Time stamps: 0x33333333 and above give 0, below are multiplied by 5.
    HeaderA ts;
    ts.timeStamp = 0x33333333;
    ASSERT_EQ(parseA(ts.bytes()), HeaderStatus::Parsed);
    EXPECT_EQ(slot.dwTimeStamp, 0u);
    ts.timeStamp = 0x33333332;
    ASSERT_EQ(parseA(ts.bytes()), HeaderStatus::Parsed);
    EXPECT_EQ(slot.dwTimeStamp, 0xFFFFFFFAu);

    // 650C: the length field includes the header.
    env.model650 = true;
    HeaderA c;
    c.length = 1000;
    c.extFlags = 0x0010;
    c.extCmos = 0x81;
    ASSERT_EQ(parseA(c.bytes()), HeaderStatus::Parsed);
    EXPECT_EQ(headerLength, 13u);
    EXPECT_EQ(slot.dwFrameLength, 1000u - 13u);
    EXPECT_EQ(env.calls.back(), "cmos 129");
    c.length = 5; // shorter than the header: wraps (the receiver drops such a frame)
    ASSERT_EQ(parseA(c.bytes()), HeaderStatus::Parsed);
    EXPECT_EQ(slot.dwFrameLength, uint32_t(5 - 13));
}

TEST_F(FrameHeaderTest, FormatBReadsEveryFieldInWireOrder)
{
    HeaderB h;
    h.extraFlags = 0x4000 | 0x80000000u;
    h.length = 200000; // longer than a slot: that is the receiver's to refuse
    h.title = "B-TITLE";
    h.retr = 1;
    h.resolution = 1;
    h.extra = 9;
    h.timeStamp = 0x40000000; // x5 wraps modulo 2^32
    h.channel = 4;
    h.input = 0x0003;
    h.motion = 0x0008;
    h.view = 7;
    h.packedTime = packTime(2063, 12, 31, 23, 59, 59);
    h.videoLoss = true;
    const Bytes b = h.bytes();

    ASSERT_EQ(parseB(b), HeaderStatus::Parsed);
    EXPECT_EQ(headerLength, b.size());
    const RTPH_Struct& r = slot;
    EXPECT_EQ(r.dwFormatBFlags, 0x80000000u | 0x4000 | 0x39FF);
    EXPECT_EQ(r.dwFrameLength, 200000u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.szTitle)), "B-TITLE");
    EXPECT_EQ(r.byResolution, 1);
    EXPECT_EQ(r.byExtra, 9);
    EXPECT_EQ(r.dwTimeStamp, 0x40000000u * 5u);
    EXPECT_EQ(r.byChannel, 4);
    EXPECT_EQ(r.wAlarmInput, 3);
    EXPECT_EQ(r.wMotionDetect, 8);
    EXPECT_EQ(r.byView, 7);
    EXPECT_EQ(r.byVideoLoss, 1);
    EXPECT_EQ(r.stDeviceTime, (DeviceTime{2063, 12, 0, 31, 23, 59, 59, 0}));
    EXPECT_EQ(parser.m_wAlarmData, 0x0008); // input, then motion
}

TEST_F(FrameHeaderTest, HeaderCutShortDoesNothingUntilComplete)
{
    env.model412 = true;
    HeaderA a;
    a.length = 700;
    a.motion = 1;
    a.packedTime = packTime(2010, 1, 2, 3, 4, 5);
    a.title = "T";
    a.extFlags = 0x0002 | 0x0008 | 0x0010;
    HeaderB b;
    b.length = 700;
    b.retr = 1;
    b.motion = 1;
    b.packedTime = packTime(2010, 1, 2, 3, 4, 5);
    for (int format = 0; format < 2; ++format) {
        const Bytes full = format ? a.bytes() : b.bytes();
        for (size_t cut = 0; cut < full.size(); ++cut) {
            env.calls.clear();
            headerLength = 0xDEAD;
            parser.m_dwNewHeaderFormat = uint32_t(format);
            EXPECT_EQ(parser.ParseFrameHeader(full.data(), cut, headerLength, &slot), HeaderStatus::NeedMore)
                << "format " << format << " cut " << cut;
            EXPECT_TRUE(env.calls.empty());
            EXPECT_EQ(headerLength, 0xDEADu);
        }
        env.shownTime = {};
        env.calls.clear();
        ASSERT_EQ(parser.ParseFrameHeader(full.data(), full.size(), headerLength, &slot), HeaderStatus::Parsed);
        EXPECT_EQ(headerLength, full.size());
        EXPECT_FALSE(env.calls.empty());
    }
    // The extension flag with nothing after the fixed part: the marker byte decides.
    HeaderA ext;
    ext.extensionFlag = true;
    const Bytes e = ext.bytes();
    parser.m_dwNewHeaderFormat = 1;
    EXPECT_EQ(parser.ParseFrameHeader(e.data(), e.size(), headerLength, &slot), HeaderStatus::NeedMore);
}

TEST_F(FrameHeaderTest, AlarmMasksStartAndStopSoundAndRecording)
{
    env.model412 = true; // a model of the alarm gate
    HeaderB zeroMask;
    zeroMask.length = 10;
    zeroMask.motion = 0;
    HeaderB motion = zeroMask;
    motion.motion = 0x0002;
    HeaderB none;
    none.length = 10;

    // A present zero mask starts the sound but not the recording.
    parseB(zeroMask.bytes());
    EXPECT_EQ(env.calls, (std::vector<std::string>{"audio 0"}));
    env.soundActive = true;
    env.calls.clear();
    // A nonzero mask while the sound plays: recording only.
    parseB(motion.bytes());
    EXPECT_EQ(env.calls, (std::vector<std::string>{"record start"}));
    EXPECT_EQ(parser.m_dwAlarmSource, kAlarmSourceMotion);
    env.calls.clear();
    // The mask is gone: sound off and recording stopped.
    parseB(none.bytes());
    EXPECT_EQ(env.calls, (std::vector<std::string>{"audio 2", "record stop"}));
    EXPECT_EQ(parser.m_dwAlarmSource, 0u);
    env.calls.clear();
    parseB(none.bytes()); // only the first header without the mask stops the sound
    EXPECT_TRUE(env.calls.empty());

    // "Alarm Trigger Record" off: neither sound nor recording.
    env.soundActive = false;
    env.trigger = 0;
    parseB(motion.bytes());
    EXPECT_TRUE(env.calls.empty());
    EXPECT_EQ(parser.m_wAlarmData, 0x0002);
    EXPECT_EQ(parser.ResetAlarmMask(), 1);
    EXPECT_EQ(parser.ResetAlarmMask(), 0);

    // Outside the gate (no KRV master, not 412E or 427W family): no actions at all.
    env.model412 = false;
    env.trigger = 1;
    parseB(motion.bytes());
    parseB(none.bytes());
    EXPECT_TRUE(env.calls.empty());
    env.krvMaster = true;
    parseB(motion.bytes());
    EXPECT_EQ(env.calls, (std::vector<std::string>{"audio 0", "record start"}));
}

TEST_F(FrameHeaderTest, MotionSwitchesChannelOnMultiChannel467)
{
    HeaderA h;
    h.motion = 0x0006;
    env.model467 = true;
    env.multi = 1;
    env.autoSwitch = 1;
    parseA(h.bytes());
    EXPECT_EQ(env.calls, (std::vector<std::string>{"channel 2"}));
    env.calls.clear();
    h.motion = 0;
    parseA(h.bytes()); // a zero mask switches nothing
    env.multi = 0;
    h.motion = 1;
    parseA(h.bytes());
    EXPECT_TRUE(env.calls.empty());
}

TEST_F(FrameHeaderTest, DeviceTimeKeptAndRefreshedOnChange)
{
    HeaderB h;
    h.packedTime = packTime(2011, 3, 4, 5, 6, 7);
    env.model650 = true;
    parseB(h.bytes());
    EXPECT_EQ(env.calls, (std::vector<std::string>{"time", "info"}));
    EXPECT_EQ(env.shownTime, (DeviceTime{2011, 3, 0, 4, 5, 6, 7, 0}));
    env.calls.clear();
    env.shownTime.dayOfWeek = 3; // not on the wire: no change
    env.shownTime.milliseconds = 500;
    parseB(h.bytes());
    EXPECT_TRUE(env.calls.empty());
    env.model650 = false; // other models keep the time without the refresh
    h.packedTime = packTime(2011, 3, 4, 5, 6, 8);
    parseB(h.bytes());
    EXPECT_EQ(env.calls, (std::vector<std::string>{"time"}));
}

TEST_F(FrameHeaderTest, RetrStateGatesAlarmsOneHeaderLateInBTwoInA)
{
    // The target list sets the gate from the state it held before the call.
    env.model412 = true;
    env.soundActive = true; // look at the recording only
    env.retrHeld = 1;
    env.trigger = 1;

    HeaderB b;
    b.retr = 0;
    b.motion = 1;
    parseB(b.bytes()); // state before: 1 -> gate on for this header's masks
    EXPECT_EQ(env.calls, (std::vector<std::string>{"retr 0", "record start"}));
    env.calls.clear();
    parseB(b.bytes()); // now the held state is 0: gate off, recording stops
    EXPECT_EQ(env.calls, (std::vector<std::string>{"retr 0", "record stop"}));

    // Format A: the state follows the masks, so the masks see the gate of the
    // header before.
    env.calls.clear();
    env.retrHeld = 1;
    env.trigger = 0;
    HeaderA a;
    a.motion = 1;
    a.extFlags = 0x0002 | 0x0008;
    a.extRetr = 1;
    parseA(a.bytes());
    EXPECT_EQ(env.calls, (std::vector<std::string>{"retr 1", "status Network backup,stop video!!"}));
    env.calls.clear();
    parseA(a.bytes());
    EXPECT_EQ(env.calls, (std::vector<std::string>{"retr 1", "status Network backup,stop video!!", "record start"}));
}

TEST(FrameHeaderPackedTime, RoundTripsAndFindsStreamMarker)
{
    const DeviceTime t{2024, 2, 0, 29, 13, 45, 59, 0};
    EXPECT_EQ(unpackDeviceTime(packDeviceTime(t)), t);
    EXPECT_EQ(packDeviceTime(t), packTime(2024, 2, 29, 13, 45, 59));

    const uint8_t withMarker[] = {0x11, 0x80, 0x00, 0x00, 0x00, 0xE0, 0x01, 0x22, 0x33};
    const uint8_t without[] = {0x11, 0x80, 0x00, 0x00, 0x00, 0xE1, 0x01, 0x22, 0x33};
    size_t pos = 0;
    EXPECT_EQ(FindStreamMarker(withMarker, sizeof withMarker, &pos), 1);
    EXPECT_EQ(pos, sizeof withMarker);
    EXPECT_EQ(FindStreamMarker(without, sizeof without, &pos), 0);
}

} // namespace
