#pragma once
// What the core and the worker threads ask of the viewer window. The viewer
// implements this by queuing each call, in order, to the GUI thread (a posted event
// or a queued invocation): a call returns at once and never waits for the GUI
// thread, because the GUI thread may itself be waiting for the calling worker (when
// it stops it). Tests implement it with a recorder (tests/fakes/FakeViewerHooks.h).
// No widget type appears here.

#include <cstdint>
#include <string>

namespace core {

struct AppKernel;

enum class PanelLayout { NtscQvga, NtscVga, PalQvga, PalVga };

// Command bits of the main button bar (setMainButtonImage).
inline constexpr uint32_t kButtonConnect = 0x01;
inline constexpr uint32_t kButtonResolution = 0x02;
inline constexpr uint32_t kButtonImageQuality = 0x04;
inline constexpr uint32_t kButtonPicture = 0x08; // brightness, contrast, hue
inline constexpr uint32_t kButtonSnapshot = 0x10;
inline constexpr uint32_t kButtonRecord = 0x20;
inline constexpr uint32_t kButtonSystemConfig = 0x40;

// Main-dialog controls the core sets images of.
inline constexpr int kControlPtzControl = 8312;
inline constexpr int kControlRetr = 8331;

class ViewerHooks {
public:
    virtual ~ViewerHooks() = default;

    // Status line of the main dialog (ignored in full-screen mode).
    virtual void setStatusText(const std::string& text) = 0;
    // Empties both secondary status texts: the rate text and the alarm-number text.
    virtual void clearSecondaryStatusTexts() = 0;
    // Empties the rate text only.
    virtual void clearRateText() = 0;
    // Paints the frame at k.lp_PaintImage and then sets k.h_FinishShowImageJobEvent
    // (also when nothing is painted, except while dw_VideoRunning is 0). k is the
    // record of the kernel-message thread that asks.
    virtual void paintVideoFrame(AppKernel& k) = 0;
    // Gives the first main-bar button whose command mask shares a bit with mask the image.
    virtual void setMainButtonImage(uint32_t commandMask, int image) = 0;
    // Sets the current image of a skinned button of the main dialog; ignored when the
    // dialog has no such control.
    virtual void setControlImage(int controlId, int image) = 0;
    // Re-applies panel bitmaps, tool-tips and window shape for the current device.
    virtual void changeItemPositionForDeviceModified() = 0;
    // Places the title-bar, main-bar and panel buttons of the current device class.
    virtual void layoutControls() = 0;
    // Repaints the whole main window.
    virtual void repaintMainWindow(bool erase) = 0;
    // Loads the panel bitmaps of a layout and lays the controls out again.
    virtual void reloadPanelLayout(PanelLayout layout) = 0;
    // Shows the channel buttons of the current channel / lays them out for the size mode.
    virtual void updateChannelButtons(uint8_t currentChannel) = 0;
    virtual void placeChannelButtons() = 0;
    // The main dialog's Close command (stops recorders, releases, saves, closes).
    virtual void closeMainWindow() = 0;
    // A message box with a string-table text / a literal text. Never waits for the operator.
    virtual void showMessageBox(uint32_t stringId) = 0;
    virtual void showMessageText(const std::string& text) = 0;
    // The manual recorder ended its recording by itself (a write or a file that
    // failed): the record button shows the recorder's state again.
    virtual void manualRecordingEnded() = 0;
};

// Does nothing: the hooks while no viewer is registered, and the base of hooks that
// serve only a few of the calls.
class NullViewerHooks : public ViewerHooks {
public:
    void setStatusText(const std::string&) override {}
    void clearSecondaryStatusTexts() override {}
    void clearRateText() override {}
    void paintVideoFrame(AppKernel&) override {}
    void setMainButtonImage(uint32_t, int) override {}
    void setControlImage(int, int) override {}
    void changeItemPositionForDeviceModified() override {}
    void layoutControls() override {}
    void repaintMainWindow(bool) override {}
    void reloadPanelLayout(PanelLayout) override {}
    void updateChannelButtons(uint8_t) override {}
    void placeChannelButtons() override {}
    void closeMainWindow() override {}
    void showMessageBox(uint32_t) override {}
    void showMessageText(const std::string&) override {}
    void manualRecordingEnded() override {}
};

// The registered viewer (the null one when none is). Register before the threads that
// call it start and unregister (nullptr) only after they have stopped.
ViewerHooks& viewerHooks();
void setViewerHooks(ViewerHooks* hooks);

} // namespace core
