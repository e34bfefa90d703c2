#pragma once
// A frame-header environment whose model, settings and alarm state come from the
// fuzz input, so every branch of the header actions is reachable.

#include <cstdint>

#include "media/FrameHeader.h"

namespace fuzzing {

class FuzzEnvironment : public media::FrameHeaderEnvironment {
public:
    explicit FuzzEnvironment(uint8_t bits) : bits_(bits) {}

    bool isModel467Family() const override { return bits_ & 0x01; }
    bool isModel412() const override { return bits_ & 0x02; }
    bool isModel650() const override { return bits_ & 0x04; }
    bool isModel427Family() const override { return bits_ & 0x08; }
    uint8_t multiChannel() const override { return (bits_ >> 4) & 1; }
    bool alarmSoundActive() const override { return sound_; }
    uint32_t alarmTriggerRecord() const override { return trigger_; }
    uint32_t alarmAutoSwitchVideo() const override { return (bits_ >> 5) & 1; }
    bool hasKrvDvrMaster() const override { return bits_ & 0x40; }
    bool alarmRecording() const override { return recording_; }
    media::DeviceTime deviceTime() const override { return time_; }

    void setRetrState(uint8_t state) override
    {
        trigger_ = retr_ ? 1 : 0;
        retr_ = state;
    }
    void setChannelOnDevice(uint8_t channel) override
    {
        if (channel < 1 || channel > 16)
            __builtin_trap(); // the lowest set bit of a 16-bit mask, counted from 1
    }
    void postAlarmAudio(int lParam) override { sound_ = lParam == media::kAlarmAudioStart; }
    void setDeviceTime(const media::DeviceTime& t) override { time_ = t; }
    void startAlarmRecord() override { recording_ = true; }
    void stopAlarmRecord() override { recording_ = false; }

private:
    uint8_t bits_;
    bool sound_ = false;
    bool recording_ = false;
    uint32_t trigger_ = 1;
    uint8_t retr_ = 0;
    media::DeviceTime time_;
};

} // namespace fuzzing
