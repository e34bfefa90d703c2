#pragma once
// The control panel's key handlers on the main window: every command key of the 26
// device classes, turbo, the pan-tilt power key with the PTZ selection, the power
// key, R.E.T.R., click-to-aim mode and ACTION/PRESET. They register in the window's
// command table; what each key does is decided by the widget-free functions of
// PanelCommands.h, and every device request runs off the user-interface thread.
//
// installCameraControl is the viewer set-up's one call: it registers the handlers,
// routes the panel keys' clicks into the command table and, for the 650C, creates
// the camera image toolbar beside the window.

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace core {
struct AppKernel;
}

namespace viewer {

class CBrennixDlg;
class CCmosToolBarDialog;
class ControlBindings;
struct ControlProtocols;

class CameraControlPanel : public QObject {
public:
    CameraControlPanel(CBrennixDlg& dialog, core::AppKernel& kernel);
    ~CameraControlPanel() override;

    // Registers the handlers in the dialog's command table and connects the panel keys.
    void install();

    void OnPanelCommandButton(int controlId);
    void SendPanelCommand(bool turbo, int entry);
    void OnTurboButton();
    void OnPtzPowerButton();
    void OnPowerButton();
    void OnRetrButton();
    void OnPtzHotPoint();
    void OnActionPresetButton();

    // The modal PTZ selection (isMaster, ordinal, number out) -> 1, 2 or 20. Tests
    // replace it; by default PTZSelectDialog.
    std::function<int(bool currentIsMaster, int ordinal, int& number)> runPtzSelect;
    // The records the classes are bound to, for tests; when empty, the shared
    // record's, held by each request until it is done.
    std::function<const ControlBindings*()> bindings;

    CCmosToolBarDialog* cmosToolBar() const { return m_toolbar; }
    void createCmosToolBar();

private:
    // The bindings a key decides by, with the owner that keeps them (and the command
    // a request points into) alive while the request waits off the GUI thread.
    struct HeldBindings {
        std::shared_ptr<const ControlProtocols> owner;
        const ControlBindings* bindings = nullptr;
    };
    HeldBindings holdBindings() const;
    void setKeyImage(int entry, int image);
    void setKeyTip(int controlId, bool first);
    bool sendBody(const std::vector<uint8_t>& body);
    void message(uint32_t id);

    CBrennixDlg& dlg_;
    core::AppKernel& k_;
    CCmosToolBarDialog* m_toolbar = nullptr;
};

inline constexpr const char* kCameraControlPanelName = "CameraControlPanel";
// The panel installed on dialog, or none.
CameraControlPanel* cameraControlPanel(CBrennixDlg& dialog);

// Called by the viewer window's set-up, after its buttons are laid out and before the
// stream starts: installs the panel (and the 650C's image toolbar) and returns it,
// owned by dialog.
CameraControlPanel* installCameraControl(CBrennixDlg& dialog, core::AppKernel& kernel);

} // namespace viewer
