#pragma once
// The camera control panel as data: the 26 device classes, the 68 panel buttons of
// each class (place per skin slot, flags, tooltip, pictures, command id) and the
// binding of each class to its record of the control file. The main dialog creates,
// places and paints the buttons from these tables; the RS-485 sender takes the
// command of slot "entry" from the class's bound record.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace viewer {

class ControlFile;
struct ControlDevice;

constexpr int kDeviceClassCount = 26;
constexpr int kPanelEntryCount = 68;
constexpr int kSkinSlotCount = 4; // N_VGA, N_QVGA, P_VGA, P_QVGA

// PanelButton::flags
enum PanelFlag : uint16_t {
    PanelEnabled = 0x1,
    PanelShown = 0x2,           // placed at its rectangle in this class; otherwise hidden
    PanelReloadImages = 0x4,    // pictures reloaded at every re-layout (else once, when first enabled)
    PanelOneImage = 0x10,       // one picture (name 3k + 2) for all three states
    PanelSupervisorOnly = 0x20, // shown only when the device's USERLEVEL is 30
    PanelHighUserOnly = 0x40,   // shown only for a supervisor or high user
    PanelTipFirst = 0x80,       // tooltip is the part of its string before "$"
    PanelTipSecond = 0x100,     // tooltip is the part after "$"
    PanelNoPelco = 0x200,       // RS-485 request without the PELCO parameters
};

// CVtxButton styles used by the panel.
constexpr uint16_t kPanelStylePush = 2;
constexpr uint16_t kPanelStyleTwoImage = 0x40;

struct PanelRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    friend bool operator==(const PanelRect&, const PanelRect&) = default;
};

// Twelve picture names, relative to the program folder ("BMP/..."), three per skin
// slot k: name 3k flat, 3k + 1 focus and selected, 3k + 2 the one picture of
// PanelOneImage. Two-image buttons use names 0-3 for the N skins and 6-9 for the
// P skins as (image 0 normal, image 0 hover, image 1 normal, image 1 hover).
using PanelBitmapNames = std::array<std::string, 12>;

struct PanelButton {
    std::array<PanelRect, kSkinSlotCount> rects; // place in the expanded window, by skin slot
    uint16_t flags = 0;
    uint16_t tooltipId = 0;
    const PanelBitmapNames* bitmaps = nullptr;
    uint16_t style = kPanelStylePush;
    uint16_t controlId = 0;
    uint32_t entry = 0; // position 0-67, also the command slot of the bound record
};

// The trailer of a class's block.
struct DeviceClass {
    std::string_view name; // the record name the control file must use
    uint32_t flags = 0;    // DeviceClassCompact: compact camera window
    uint32_t index = 0;
};
constexpr uint32_t DeviceClassCompact = 0x2;

extern const std::array<DeviceClass, kDeviceClassCount> DeviceClassTable;

// The button of entry (0-67) in class (0-25).
const PanelButton& panelButton(int deviceClass, int entry);

// How many times a panel entry's command is repeated on the RS-485 line: once, or
// the turbo repeat step while turbo is on (zoom, focus and the four arrows).
enum class PanelRepeat { Once, Turbo, NoCommand };
PanelRepeat panelRepeat(int entry);
// Whether the entry sends its control-file command (59 turbo, 60 pan-tilt power,
// 61 R.E.T.R. and 67 ACTION/PRESET are local keys).
inline bool panelSendsCommand(int entry) { return panelRepeat(entry) != PanelRepeat::NoCommand; }

// The entry (0-67) of the class whose control id is controlId, or -1.
int panelEntryOfControl(int deviceClass, int controlId);

// Skin name of a layout mode: mode modulo 6 -> 0 N_VGA, 1 N_QVGA, 2 P_VGA, 3 P_QVGA,
// 4 N_QVGA, 5 P_QVGA.
std::string_view skinName(int layoutMode);
// Skin slot 0-3 of the panel rectangles for a layout mode (slots 4 and 5 fold onto 1 and 3).
int panelSkinSlot(int layoutMode);

// Turbo and fold-button picture names of a skin (Parts of the panel re-layout).
std::string turboArrowBitmap(std::string_view skin, std::string_view direction, bool over);
std::string normalArrowBitmap(std::string_view skin, std::string_view direction, bool over);
std::string zoomFocusBitmap(int entry, bool turbo, bool pressed); // entries 30-33
std::string foldButtonBitmap(std::string_view skin, bool expand, bool over);

// Each device class bound to the first record of its name (BindControlProtocols).
class ControlBindings {
public:
    // The record bound to the class, or none (the panel then reports message 4093).
    const ControlDevice* device(int deviceClass) const;
    void clear() { bound_.fill(nullptr); }

private:
    friend int BindControlProtocols(const ControlFile& file, ControlBindings& bindings);
    std::array<const ControlDevice*, kDeviceClassCount> bound_{};
};

// For each class 0-25 in order, the first record whose name equals the class name
// exactly; a class without a record stays unbound. Returns 1. The bindings point into
// file and are valid while it holds its records.
int BindControlProtocols(const ControlFile& file, ControlBindings& bindings);

} // namespace viewer
