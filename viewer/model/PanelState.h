#pragma once
// What the fold buttons, the control panel and the window outline show after each
// event that changes them: one pure function of the inputs, so the set-up, a
// device change (channel switch, re-login), the two fold buttons, a re-layout and
// the way back from full screen all follow the same rule. The dialog applies the
// decision in one place (CBrennixDlg::applyPanelState).

#include <optional>

namespace viewer {

// Control ids the panel rules name.
inline constexpr int kIdConnect = 1002;
inline constexpr int kIdSnapshot = 1004;
inline constexpr int kIdRecord = 1005;
inline constexpr int kIdSystemSetting = 1006;
inline constexpr int kIdResolution = 1007;
inline constexpr int kIdQuality = 1008;
inline constexpr int kIdImageAdjust = 999;
inline constexpr int kIdFitScreen = 32773;
inline constexpr int kIdPtzPower = 8312;
inline constexpr int kIdTurbo = 8310;
inline constexpr int kIdRetr = 8331;
inline constexpr int kIdActionPreset = 8356;
inline constexpr int kIdSlowPlay = 8231;

enum class PanelEvent {
    SetUp,          // end of the window's set-up
    DeviceModified, // the current target changed (channel switch, re-login, apply)
    FoldOut,        // button 8192
    FoldIn,         // button 8193
    Relayout,       // the layout row changed (picture size, resolution)
    FullScreenOff,  // Esc or the fit-screen command in full screen
};

struct PanelInputs {
    PanelEvent event = PanelEvent::DeviceModified;
    bool compact = false;       // the current target's class has the compact camera window
    bool expanded = false;      // the panel is folded out now
    bool fullScreen = false;    // the full-screen view is on
    bool foldOutAllowed = true; // the user's row enables position 6 (8192)
    bool foldInAllowed = true;  // the user's row enables position 7 (8193)
};

enum class PanelKeys {
    Keep,        // leave the 68 panel buttons as they are
    Hide,        // hide them all
    Place,       // place them by the visibility rule
    PlaceLimited // place them by the visibility rule with the user's privilege limits
};

struct PanelDecision {
    bool expanded = false;
    bool foldOutVisible = false;
    bool foldInVisible = false;
    PanelKeys keys = PanelKeys::Keep;
    // The window's outline: the expanded (true) or collapsed (false) rectangle of the
    // layout row with this corner ellipse; none leaves the window alone.
    std::optional<bool> windowExpanded;
    int cornerEllipse = 0;
    bool centre = false; // centre the window in the work area
    // The controls of the user's row are enabled by their flags (full screen off).
    bool enableRowControls = false;
    // The fold buttons keep their state (a re-layout).
    bool keepFoldButtons = false;

    bool operator==(const PanelDecision&) const = default;
};

PanelDecision decidePanelState(const PanelInputs& in);

} // namespace viewer
