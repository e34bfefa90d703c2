#pragma once
// The main window's SYSTEM CONFIG command: reads the device's configuration and
// opens the configuration sheet, or closes the open one. Created once with the
// shared application record and the main window (the sheet's parent).
//
//   auto* config = new config::ConfigSheetController(dialog.kernel(), mainWindow);
//   dialog.openOrCloseConfigSheet = [config] { config->openOrClose(); };
//   config->resetAlarmState = [] { /* the frame-header parser's ResetAlarmMask() */ };
//   config->showChannel = [dialog](int channel) { /* that channel onto the live view; 1, 0 or -1 */ };
//   config->videoStandard = [dialog] { return dialog->by_VideoStandard; };
//   painter: if (config->motionFrames().wanted()) config->motionFrames().offer(bgr, w, h);

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "config/gui/ConfigSheet.h"
#include "config/model/MotionFrameHandOff.h"

namespace core {
struct AppKernel;
}

namespace config {

class ConfigSheetController : public QObject {
public:
    ConfigSheetController(core::AppKernel& kernel, QWidget* mainWindow);
    ~ConfigSheetController() override;

    // The setup button: closes an open sheet; otherwise (video running) reads the
    // configuration and opens a new sheet. readSections false: the caller has just
    // read them into the shared record.
    void openOrClose(bool readSections = true);

    ConfigSheet* sheet() const { return sheet_; }

    // After APPLY changed the peripheral or RS-485 device rows and the camera
    // target list was rebuilt: the main window re-applies its panel for the device.
    std::function<void()> onDeviceModified;
    // After the RS-485 rebuild fell back to master 0: the PTZ power button shows its
    // first state ("PTZ_CONTROL_ON" tool tip, first image).
    std::function<void()> onPtzFallback;
    // After APPLY changed the device title (kept in the shared record).
    std::function<void()> onDeviceTitleChanged;

    // The motion-area editor's pictures: the painter offers the picture it is about
    // to show whenever wanted() (from its own thread; it never waits).
    MotionFrameHandOff& motionFrames() { return motionFrames_; }
    // "Alarm Refresh" of the Alarm page: the frame-header parser forgets its alarm
    // state (ResetAlarmMask).
    std::function<void()> resetAlarmState;
    // The Detection editor's row: brings a channel (from 1) onto the live view. The
    // sheet calls it off the user-interface thread; 1 when shown, 0 when the channel
    // request got no answer, -1 when the device refused it.
    std::function<int(int channel)> showChannel;
    // The video standard recorded at login (0 NTSC, otherwise PAL); NTSC when unset.
    std::function<uint8_t()> videoStandard;

private:
    void closeSheet();
    void store(const ApplyResult& result);
    void place();

    core::AppKernel& kernel_;
    QPointer<QWidget> mainWindow_;
    QPointer<ConfigSheet> sheet_; // cleared should the main window delete the sheet first
    MotionFrameHandOff motionFrames_;
};

} // namespace config
