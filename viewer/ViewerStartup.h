#pragma once
// The viewer's place in the program: ViewerHooksQt, the core's ViewerHooks as the
// main viewer window implements them (each call queued to the GUI thread, in order;
// the painter runs on the calling kernel-message thread), and InstallViewer, which
// registers the main dialog's modal run with the application object and the channel
// bar with the live pipeline.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "core/ViewerHooks.h"

namespace core {
class CBrennixApp;
struct AppKernel;
} // namespace core

namespace viewer {

class CBrennixDlg;

class ViewerHooksQt final : public core::ViewerHooks {
public:
    // The one instance, registered for the whole run: worker threads may hold a
    // reference to it, so it is never destroyed; the dialog attaches and detaches.
    static ViewerHooksQt& instance();

    void attach(CBrennixDlg* dialog);
    void detach(CBrennixDlg* dialog);

    void setStatusText(const std::string& text) override;
    void clearSecondaryStatusTexts() override;
    void clearRateText() override;
    void paintVideoFrame(core::AppKernel& k) override;
    void setMainButtonImage(uint32_t commandMask, int image) override;
    void setControlImage(int controlId, int image) override;
    void changeItemPositionForDeviceModified() override;
    void layoutControls() override;
    void repaintMainWindow(bool erase) override;
    void reloadPanelLayout(core::PanelLayout layout) override;
    void updateChannelButtons(uint8_t currentChannel) override;
    void placeChannelButtons() override;
    void closeMainWindow() override;
    void showMessageBox(uint32_t stringId) override;
    void showMessageText(const std::string& text) override;
    void manualRecordingEnded() override;

    // The channel bar's calls from the pipeline (decode thread, channel worker).
    void setCurrentChannel(uint8_t view);
    bool setChannelOnDevice(core::AppKernel& k, uint8_t channel);

private:
    ViewerHooksQt() = default;
    template <class F>
    void queue(F&& f);

    std::mutex mutex_;
    std::condition_variable idle_; // painting_ dropped to 0
    CBrennixDlg* dialog_ = nullptr;
    int painting_ = 0; // painter calls running outside the lock
};

// What the program adds to a main dialog once it is constructed, before its set-up
// runs (the configuration sheet's hook, which the viewer does not know); may be empty.
using MainDialogExtension = std::function<void(CBrennixDlg&)>;

// The main dialog's run: constructs the window, hands it to extend, runs its set-up,
// shows it and waits until it has gone. Registered as CBrennixApp::runMainDialog.
void RunMainDialog(core::AppKernel& kernel, const MainDialogExtension& extend = {});
// The same, calling whileShown once the window is set up and shown (tests and the
// screenshot tool drive the window from there).
void RunMainDialog(core::AppKernel& kernel, const MainDialogExtension& extend,
                   const std::function<void(CBrennixDlg&)>& whileShown);

// Registers the viewer with the application object, the core's hooks and the
// pipeline's services; every main dialog it runs is handed to extend.
void InstallViewer(core::CBrennixApp& app, MainDialogExtension extend = {});

} // namespace viewer
