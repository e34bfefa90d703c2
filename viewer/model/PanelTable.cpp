/*
 * Holds the control panel's 68 keys for each of the 26 device classes and answers questions about
 * them. On first use PanelData expands the short text in kShownSpec into flags, lays the shown
 * keys out for the large and the small window, and joins each position with its control id,
 * tool-tip, style and pictures. Callers then get references into that one constant table. The
 * class number and the entry number index several parallel arrays here, so a reordering in one
 * must be made in all of them. Control-file records are bound to the same class numbers by name.
 */
#include "viewer/model/PanelTable.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "viewer/model/ControlFile.h"

namespace viewer {

// A row's position is the class number, which also indexes kShownSpec and the class tests in
// PanelData. The name is the key BindControlProtocols looks up in the control file, so even an odd
// spelling must not be changed on its own.
const std::array<DeviceClass, kDeviceClassCount> DeviceClassTable = {{
    {"CAMERA", DeviceClassCompact, 0},
    {"1CH DVR", 0, 1},
    {"4CH DVR (FULL)", 0, 2},
    {"4CH DVR (BASIC)", 0, 3},
    {"4CH DMR", 0, 4},
    {"9CH DMR", 0, 5},
    {"16CH DMR", 0, 6},
    {"4CH DQR", 0, 7},
    {"PTZ", 0, 8},
    {"4CH MEPG2 DVR", 0, 9},
    {"4CH NETWORK DVR", 0, 10},
    {"PTZ SLAVE", 0, 11},
    {"4CH NETWORK DVR (BASIC)", 0, 12},
    {"9CH NETWORK DMR", 0, 13},
    {"16CH NETWORK DMR", 0, 14},
    {"4CH NETWORK MEPG2 DVR", 0, 15},
    {"430W", 0, 16},
    {"PTZ SLAVE BASIC", 0, 17},
    {"PTZ PELCO", 0, 18},
    {"KRV 316 DVR", 0, 19},
    {"8CH NETWORK DMR", 0, 20},
    {"4CH NETWORK DMR", 0, 21},
    {"KRV 314 DVR", 0, 22},
    {"KRV 312 DVR", 0, 23},
    {"16CH NETWORK DVR", 0, 24},
    {"PTZ PELCO D", 0, 25},
}};

namespace {

// Control ids of entries 0-67 (entry 20 is 8573 "8 CUT" in classes 20 and 22).
constexpr std::array<uint16_t, kPanelEntryCount> kControlIds = {
    8250, 8251, 8252, 8253, 8254, 8255, 8256, 8257, 8258, 8259, 8260, 8261, 8262, 8263, 8264, 8265, 8322,
    8321, 8271, 8272, 8273, 8280, 8281, 8282, 8283, 8284, 8285, 8286, 8287, 8288, 8291, 8292, 8289, 8290,
    8313, 8314, 8323, 8324, 8325, 8326, 8327, 8328, 8220, 8222, 8223, 8224, 8225, 8226, 8227, 8228, 8229,
    8230, 8231, 8232, 8240, 8241, 8242, 8243, 8244, 8310, 8312, 8331, 8350, 8351, 8353, 8354, 8355, 8356,
};
// Replaces 8273 at entry 20, both as control id and as tool-tip, in the two classes that show an
// 8-picture key there.
constexpr uint16_t kEightCutControlId = 8573;
constexpr uint16_t kFirstPresetTip = 8333; // "Preset 1" ... "Preset 16"

// Picture stems of the plain keys, as the skin names its files. One set of key
// pictures serves every skin; only the joystick pictures carry the skin's name.
constexpr std::array<std::string_view, kPanelEntryCount> kKeyStems = {
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "key_up_pip",
    "key_up_quad",
    "key_4cut",
    "key_9cut",
    "key_16cut",
    "key_pip",
    "key_pop",
    "key_multicut",
    "key_auto",
    "key_esc",
    "key_vcr",
    "key_live",
    "key_quad",
    "key_freeze",
    "",
    "",
    "",
    "", // zoom and focus: 2Col_ pictures
    "key_plus",
    "key_minus",
    "key_remote_record",
    "key_reboot",
    "key_escape",
    "control_panel_enter",
    "key_stop_record",
    "key_rec",
    "key_zoom",
    "key_select",
    "key_lock",
    "key_search",
    "key_enter",
    "key_stop",
    "key_record",
    "key_rew",
    "key_ff",
    "key_pause",
    "key_slow",
    "key_play",
    "",
    "",
    "",
    "",
    "", // joystick: skin pictures
    "",
    "",
    "", // two-image keys
    "key_zoom_max_in",
    "key_zoom_max_out",
    "key_dzoom",
    "key_set",
    "key_seq",
    "",
};

// The order is that of the rectangles in PanelButton and of the numbers panelSkinSlot returns.
constexpr std::array<std::string_view, 4> kSkinNames = {"N_VGA", "N_QVGA", "P_VGA", "P_QVGA"};
// Indexed by entry - 54, so MENU is entry 56.
constexpr std::array<std::string_view, 5> kJoystick = {"LEFT", "UP", "MENU", "DOWN", "RIGHT"};
// Indexed by entry - 30; the turbo list below must keep the same order, as zoomFocusBitmap uses
// one index for both.
constexpr std::array<std::string_view, 4> kZoomFocus = {"zoom_in", "zoom_out", "focus_in", "focus_out"};
constexpr std::array<std::string_view, 4> kZoomFocusTurbo = {"zoom_turbo_in", "zoom_turbo_out", "focus_turbo_in",
                                                             "focus_turbo_out"};

// These entries must be the ones entryNames gives to twoImageNames, because their picture names
// are arranged differently from those of a push key.
bool isTwoImage(int entry) { return entry == 59 || entry == 60 || entry == 61 || entry == 67; }

// Which entries each class shows, with their flags: "entries:flags;..." where entries
// is a comma list of numbers and ranges and flags is hexadecimal.
constexpr std::array<std::string_view, kDeviceClassCount> kShownSpec = {
    /* 0 */ "",
    /* 1 */ "45-58:7;59:10b",
    /* 2 */ "0-3,34-35:3;42,44-58:7;59:10b",
    /* 3 */ "0-3,22,34-35:3;44-58:7;59:10b",
    /* 4 */ "0-3,18,21:3;42,44-58:7;59:10b",
    /* 5 */ "0-8,18-19,21:3;42-44,46-58:7;59:10b",
    /* 6 */ "0-15,18-21:3;42-44,46-58:7;59:10b",
    /* 7 */ "0-3,24,28:3;44-58:7;59:10b",
    /* 8 */ "0-15,24,30-33,46,62-63:3;54-58:7;59:10b",
    /* 9 */ "0-3,34-35:3;39,41-42,44-45,47,49-58:7;59:10b",
    /* 10 */ "0-3,34-35:3;42,44-58:7;59:10b",
    /* 11 */ "0-15,24,30-33,62-63:3;46,54-58:7;59-60:10b",
    /* 12 */ "0-3,21-22,28:3;44-58:7;59:10b",
    /* 13 */ "0-8,18-19,21:3;42-44,46-58:7;59:10b",
    /* 14 */ "0-15,18-20,34-35:3;45-60,64-66:7",
    /* 15 */ "0-3,34-35:3;39,41-42,45,47,49-58:7;44:47;59:10b;60:103;61:23",
    /* 16 */ "0-3,34-35:3;39,41-42,45,47,49-58:7;44:47;59:10b;60:103",
    /* 17 */ "0-15,24,30-33,62-63:3;46,54-58,64:7;59-60:10b",
    /* 18 */ "0-15,30-33,62-63:3;24:203;46,54-58:7;59-60:10b;67:8b",
    /* 19 */ "0-15,18-20,34-35:3;45-61,64-66:7",
    /* 20 */ "0-7,18-20,34-35:3;45-60,64-66:7",
    /* 21 */ "0-3,18,34-35:3;45-58,60,64-66:7;59:10b",
    /* 22 */ "0-7,18-20,34-35:3;45-61,64-66:7",
    /* 23 */ "0-3,18,34-35:3;45-58,60-61,64-66:7;59:10b",
    /* 24 */ "0-15,18-21:3;42-44,46-58:7;59:10b",
    /* 25 */ "0-15,30-33,62-63:3;24:203;46,54-58:7;59:10b;67:8b",
};

// Turns one class's text into a flags word per entry. "45-58:7;59:10b" sets entries 45 to 58 to
// 0x7 and entry 59 to 0x10b and leaves the rest 0, which means not shown. An entry named twice
// keeps the later value. The text is not validated: each group needs its colon, and the numbers
// must stay within 0 to 67.
std::array<uint16_t, kPanelEntryCount> parseShown(std::string_view groups)
{
    std::array<uint16_t, kPanelEntryCount> flags{};
    while (!groups.empty()) {
        const size_t semi = groups.find(';');
        std::string_view group = groups.substr(0, semi);
        // The npos test ends the loop: npos + 1 wraps to 0, so without it substr would return the
        // same text again and again.
        groups = semi == std::string_view::npos ? std::string_view{} : groups.substr(semi + 1);
        const size_t colon = group.find(':');
        // strtoul reads up to a terminator, which a string_view lacks, so the digits are copied
        // into a string first.
        const auto value =
            static_cast<uint16_t>(std::strtoul(std::string(group.substr(colon + 1)).c_str(), nullptr, 16));
        std::string_view list = group.substr(0, colon);
        while (!list.empty()) {
            const size_t comma = list.find(',');
            const std::string item(list.substr(0, comma));
            list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
            const size_t dash = item.find('-');
            // atoi stops at the dash, so "34-35" gives first 34, and the text after the dash gives
            // last 35. An item without a dash is a range of one.
            const int first = std::atoi(item.c_str());
            const int last = dash == std::string::npos ? first : std::atoi(item.c_str() + dash + 1);
            for (int e = first; e <= last; ++e)
                flags[static_cast<size_t>(e)] = value;
        }
    }
    return flags;
}

// ---------------------------------------------------------------- placement
//
// Every picture is drawn 1:1, so a button is exactly as large as its pictures: the
// channel and preset keys and + / - 18 x 18, the media keys 26 x 18, the joystick
// keys 21 x 23 (left, menu), 21 x 18 (up, down) and 18 x 23 (right), every other
// key 36 x 18. The 16 channel keys stand in the panel's first row and the joystick
// at its right; the other keys of a class follow in rows, in entry order with the
// four two-image keys last, around the joystick and the fold-in button. The P skins
// sit lower by the taller PAL picture: 96 pixels in the large window, 48 in the
// small one.

struct KeySize {
    int width;
    int height;
};

// These sizes must follow the picture files, as the layout reserves exactly this much room and the
// pictures are not scaled.
KeySize keySize(int e)
{
    if (e <= 15 || e == 34 || e == 35)
        return {18, 18};
    if (e >= 45 && e <= 53)
        return {26, 18};
    switch (e) {
    case 54: return {21, 23};
    case 55: return {21, 18};
    case 56: return {21, 23};
    case 57: return {21, 18};
    case 58: return {18, 23};
    default: return {36, 18};
    }
}

// The panel area of the N skins of one window size.
struct PanelGeometry {
    int left;
    int right;    // keys end at or before this x
    // Row tops run from here to lastRow in steps of rowPitch: 568, 592, 616 and 640 in the large
    // window, and six rows from 328 to 438 in the small one.
    int firstRow; // top of the channel keys' row
    int rowPitch;
    int lastRow;   // top of the lowest row
    int joystickX; // top left corner of the left key
    int joystickY;
    PanelRect foldIn;
    int pShift; // how much lower the P skins sit
};

// The fold-in rectangles repeat columns 28-31 of the N rows in LayoutTable as edges: x 345 with
// width 32 becomes 345 to 377. Moving the button there means moving it here, or keys may be placed
// under it.
constexpr PanelGeometry kLargePanel{8, 714, 568, 24, 640, 580, 600, {345, 643, 377, 675}, 96};
constexpr PanelGeometry kSmallPanel{9, 361, 328, 22, 438, 284, 375, {166, 424, 198, 456}, 48};

// The joystick keys around the left key's corner: up, menu and down one column
// right, right two columns right.
PanelRect joystickRect(const PanelGeometry& g, int e)
{
    const KeySize k = keySize(e);
    // In the large panel the left key is at 580, 600; up then starts at 610, 577, menu at 610,
    // 600, down at 610, 627 and right at 639, 600.
    int x = g.joystickX, y = g.joystickY;
    switch (e) {
    case 55:
        x += 30;
        y -= 23;
        break;
    case 56: x += 30; break;
    case 57:
        x += 30;
        y += 27;
        break;
    case 58: x += 59; break;
    default: break;
    }
    return {x, y, x + k.width, y + k.height};
}

// The comparisons are strict, so rectangles that merely share an edge do not overlap; a key may
// end exactly where a keep-out area begins.
bool overlaps(const PanelRect& a, const PanelRect& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The rectangles of one class's shown entries in the N skin of a window size.
std::array<PanelRect, kPanelEntryCount> layoutClass(const std::array<uint16_t, kPanelEntryCount>& flags,
                                                    const PanelGeometry& g)
{
    // kGap separates neighbouring keys and pads the fold-in button; kGroupGap is the wider space
    // after the channel keys and left of the joystick.
    constexpr int kGap = 4;
    constexpr int kGroupGap = 10;
    std::array<PanelRect, kPanelEntryCount> rects{};
    const auto shown = [&](int e) { return (flags[static_cast<size_t>(e)] & PanelShown) != 0; };

    // Keep-out areas: the joystick (when the class has it) and the fold-in button,
    // each with a margin.
    std::vector<PanelRect> blocked = {{g.foldIn.left - kGap, g.foldIn.top, g.foldIn.right + kGap, g.foldIn.bottom}};
    // One shown joystick entry is enough to reserve the whole area and give all five keys a
    // rectangle.
    bool joystick = false;
    for (int e = 54; e <= 58; ++e)
        joystick = joystick || shown(e);
    if (joystick) {
        // In the large panel the area runs from x 570 to 715 and y 577 to 645. A key that runs
        // into it continues at 719, beyond the right edge 714, and so wraps to the next row.
        const PanelRect up = joystickRect(g, 55), down = joystickRect(g, 57), left = joystickRect(g, 54),
                        right = joystickRect(g, 58);
        // Nothing stands right of the joystick either: a row ends where it begins.
        blocked.push_back({left.left - kGroupGap, up.top, std::max(right.right, g.right) + 1, down.bottom});
        for (int e = 54; e <= 58; ++e)
            rects[static_cast<size_t>(e)] = joystickRect(g, e);
    }

    int x = g.left;
    int y = g.firstRow;
    // The channel keys keep fixed places 22 apart (18 wide plus 4), whether shown or not. Only
    // shown ones move the start of the keys that follow: with channels 1 to 4 in the large panel
    // the fourth ends at 92 and the next key starts at 102. With none shown, the other keys start
    // at the left edge of this same row.
    for (int e = 0; e <= 15; ++e) {
        const KeySize k = keySize(e);
        const int kx = g.left + 22 * e;
        rects[static_cast<size_t>(e)] = {kx, y, kx + k.width, y + k.height};
        if (shown(e))
            x = kx + k.width + kGroupGap;
    }

    // Channel and joystick entries are absent because they already have their places. Entries 59,
    // 60, 61 and 67 go last, so 62 to 66 come before them.
    std::vector<int> order;
    for (int e = 16; e <= 53; ++e)
        order.push_back(e);
    for (int e = 62; e <= 66; ++e)
        order.push_back(e);
    for (int e : {59, 60, 61, 67})
        order.push_back(e);
    // Places the keys from left to right and then row by row. Class 1 in the large panel has no
    // channel keys, so its nine media keys start at x 8 in steps of 30, the last ending at 274,
    // and entry 59 follows at 278. A key that is not shown takes no room and keeps an empty
    // rectangle.
    for (int e : order) {
        if (!shown(e))
            continue;
        const KeySize k = keySize(e);
        // Each pass either places the key or moves x right or y down, so the loop ends. After a
        // move the key is tested again from the start, since leaving one keep-out area may bring
        // it into another or past the right edge.
        for (;;) {
            PanelRect r{x, y, x + k.width, y + k.height};
            const auto hit =
                std::find_if(blocked.begin(), blocked.end(), [&](const PanelRect& b) { return overlaps(r, b); });
            if (hit != blocked.end()) {
                // In the large panel's last row, a key that would reach past x 341 jumps over the
                // fold-in button to 381 + 4 = 385.
                x = hit->right + kGap;
                continue;
            }
            if (r.right > g.right) {
                if (y >= g.lastRow) {
                    // No room left: the key stays at the end of the last row (the
                    // panel tests keep every class inside the window).
                    rects[static_cast<size_t>(e)] = r;
                    x = r.right + kGap;
                    break;
                }
                x = g.left;
                y += g.rowPitch;
                continue;
            }
            rects[static_cast<size_t>(e)] = r;
            x = r.right + kGap;
            break;
        }
    }
    return rects;
}

// The rectangle is taken by value, so the caller's N rectangle stays as it was. A large key at top
// 568 moves to 664 for the P skin.
PanelRect shifted(PanelRect r, int dy)
{
    r.top += dy;
    r.bottom += dy;
    return r;
}

// Builds a picture path relative to the program folder: stem "ch1" with suffix "_a" gives
// "BMP/ch1_a.bmp".
std::string bmp(std::string_view stem, std::string_view suffix = {})
{
    std::string name = "BMP/";
    name.append(stem);
    name.append(suffix);
    name.append(".bmp");
    return name;
}

// A plain key: the flat picture and its "_a" picture (focus and selected), the
// same in every skin.
PanelBitmapNames plainNames(std::string_view stem, std::string_view active = "_a")
{
    PanelBitmapNames names;
    // Each skin slot has three consecutive names, and the third repeats the flat picture.
    for (int k = 0; k < kSkinSlotCount; ++k) {
        const auto at = static_cast<size_t>(3 * k);
        names[at] = bmp(stem);
        names[at + 1] = bmp(stem, active);
        names[at + 2] = bmp(stem);
    }
    return names;
}

PanelBitmapNames twoImageNames(std::string_view image0, std::string_view image1)
{
    PanelBitmapNames names;
    // Here four names form a set: the first image, its "_over" picture, the second image and its
    // "_over" picture. The sets start at 0 and 6; the positions between and after them are not
    // filled.
    for (size_t base : {size_t{0}, size_t{6}}) {
        names[base] = bmp(image0);
        names[base + 1] = bmp(image0, "_over");
        names[base + 2] = bmp(image1);
        names[base + 3] = bmp(image1, "_over");
    }
    return names;
}

// The special groups have to be handled before the last line: their stems in kKeyStems are empty
// and would give the useless path "BMP/.bmp". Zoom and focus keys get their normal pictures here;
// the turbo pictures come from zoomFocusBitmap when the mode is toggled.
PanelBitmapNames entryNames(int e)
{
    if (e <= 15) {
        const std::string stem = "ch" + std::to_string(e + 1);
        return plainNames(stem);
    }
    if (e >= 30 && e <= 33) {
        const std::string stem = "2Col_" + std::string(kZoomFocus[static_cast<size_t>(e - 30)]);
        return plainNames(stem);
    }
    if (e >= 54 && e <= 58) {
        PanelBitmapNames names;
        const std::string_view dir = kJoystick[static_cast<size_t>(e - 54)];
        for (int k = 0; k < kSkinSlotCount; ++k) {
            const std::string skin(kSkinNames[static_cast<size_t>(k)]);
            const auto at = static_cast<size_t>(3 * k);
            names[at] = normalArrowBitmap(skin, dir, false);
            names[at + 1] = normalArrowBitmap(skin, dir, true);
            names[at + 2] = names[at];
        }
        return names;
    }
    switch (e) {
    case 59: return twoImageNames("tubro_close", "tubro");
    case 60: return twoImageNames("ptz_off", "ptz_on");
    case 61: return twoImageNames("retr_off", "retr_on");
    case 67: return twoImageNames("action", "preset");
    default: break;
    }
    // Entry 39 is the one plain key whose active picture ends in "_down" instead of "_a".
    if (e == 39)
        return plainNames(kKeyStems[39], "_down");
    return plainNames(kKeyStems[static_cast<size_t>(e)]);
}

// The buttons hold pointers to the picture names stored in this same object, so it must not be
// copied or moved: the copied buttons would still point into the source. panelData builds it in
// place and hands it out by const reference.
struct PanelData {
    std::array<PanelBitmapNames, kPanelEntryCount> names;
    PanelBitmapNames eightCutNames;
    std::array<std::array<PanelButton, kPanelEntryCount>, kDeviceClassCount> buttons;

    PanelData()
    {
        for (int e = 0; e < kPanelEntryCount; ++e)
            names[static_cast<size_t>(e)] = entryNames(e);
        eightCutNames = plainNames("key_8cut");

        for (int c = 0; c < kDeviceClassCount; ++c) {
            const auto flags = parseShown(kShownSpec[static_cast<size_t>(c)]);
            // Only the N skins are laid out; the P rectangles below are the same ones moved down,
            // so both always have the same arrangement.
            const auto large = layoutClass(flags, kLargePanel);
            const auto small = layoutClass(flags, kSmallPanel);
            // In these classes entries 0 to 15 are named as presets instead of channels.
            const bool ptzClass = c == 8 || c == 11 || c == 17 || c == 18 || c == 25;
            for (int e = 0; e < kPanelEntryCount; ++e) {
                PanelButton& b = buttons[static_cast<size_t>(c)][static_cast<size_t>(e)];
                const PanelRect vga = large[static_cast<size_t>(e)];
                const PanelRect qvga = small[static_cast<size_t>(e)];
                // The order is N_VGA, N_QVGA, P_VGA, P_QVGA, matching panelSkinSlot.
                b.rects = {vga, qvga, shifted(vga, kLargePanel.pShift), shifted(qvga, kSmallPanel.pShift)};
                b.flags = flags[static_cast<size_t>(e)];
                b.controlId = kControlIds[static_cast<size_t>(e)];
                b.tooltipId = b.controlId;
                b.bitmaps = &names[static_cast<size_t>(e)];
                b.style = isTwoImage(e) ? kPanelStyleTwoImage : kPanelStylePush;
                b.entry = static_cast<uint32_t>(e);
                // Only the tool-tip changes: entry 4 gets 8333 + 4 = 8337, while its control id
                // stays 8254.
                if (ptzClass && e <= 15)
                    b.tooltipId = static_cast<uint16_t>(kFirstPresetTip + e);
                if ((c == 20 || c == 22) && e == 20) {
                    b.controlId = kEightCutControlId;
                    b.tooltipId = kEightCutControlId;
                    b.bitmaps = &eightCutNames;
                }
            }
        }
    }
};

// The table is built by the first call, once even if several threads make it, so other static
// initialisers can use it without depending on the order of files. References into it stay valid
// until the program ends.
const PanelData& panelData()
{
    static const PanelData data;
    return data;
}

} // namespace

// An index outside the table throws, so callers with unchecked numbers must test them first.
// Entries the class does not show are returned too, with flags 0.
const PanelButton& panelButton(int deviceClass, int entry)
{
    if (deviceClass < 0 || deviceClass >= kDeviceClassCount || entry < 0 || entry >= kPanelEntryCount)
        throw std::out_of_range("panelButton");
    return panelData().buttons[static_cast<size_t>(deviceClass)][static_cast<size_t>(entry)];
}

// Entry 56 counts as Once although it belongs to the joystick. The two-image keys and numbers
// outside the table give NoCommand.
PanelRepeat panelRepeat(int entry)
{
    switch (entry) {
    case 30:
    case 31:
    case 32:
    case 33:
    case 54:
    case 55:
    case 57:
    case 58: return PanelRepeat::Turbo;
    case 59:
    case 60:
    case 61:
    case 67: return PanelRepeat::NoCommand;
    default: return entry >= 0 && entry < kPanelEntryCount ? PanelRepeat::Once : PanelRepeat::NoCommand;
    }
}

// The search includes entries the class does not show, so a result other than -1 does not mean the
// key is visible. In classes 20 and 22, 8573 finds entry 20 and 8273 finds nothing.
int panelEntryOfControl(int deviceClass, int controlId)
{
    if (deviceClass < 0 || deviceClass >= kDeviceClassCount)
        return -1;
    for (const PanelButton& b : panelData().buttons[static_cast<size_t>(deviceClass)]) {
        if (b.controlId == controlId)
            return static_cast<int>(b.entry);
    }
    return -1;
}

std::string_view skinName(int layoutMode)
{
    static constexpr std::array<std::string_view, 6> names = {"N_VGA", "N_QVGA", "P_VGA", "P_QVGA", "N_QVGA", "P_QVGA"};
    // Adding 6 and taking the remainder again keeps the index in 0 to 5 for a negative mode, as %
    // keeps the sign: -1 becomes 5.
    return names[static_cast<size_t>(((layoutMode % 6) + 6) % 6)];
}

// Slots 4 and 5 reuse the small skins, so six mode slots share four sets of rectangles: mode 16
// gives slot 4 and then skin 1.
int panelSkinSlot(int layoutMode)
{
    static constexpr std::array<int, 6> slotOfMode = {0, 1, 2, 3, 1, 3};
    return slotOfMode[static_cast<size_t>(((layoutMode % 6) + 6) % 6)];
}

// "N_VGA" and "LEFT" with over set give "BMP/N_VGA_LEFT_TURBO_OVER.bmp".
std::string turboArrowBitmap(std::string_view skin, std::string_view direction, bool over)
{
    return bmp(std::string(skin) + "_" + std::string(direction), over ? "_TURBO_OVER" : "_TURBO");
}

std::string normalArrowBitmap(std::string_view skin, std::string_view direction, bool over)
{
    return bmp(std::string(skin) + "_" + std::string(direction), over ? "_OVER" : "");
}

// Entry 30 with turbo and pressed gives "BMP/2Col_zoom_turbo_in_a.bmp"; an entry outside 30 to 33
// gives an empty string, not a path.
std::string zoomFocusBitmap(int entry, bool turbo, bool pressed)
{
    if (entry < 30 || entry > 33)
        return {};
    const auto& stems = turbo ? kZoomFocusTurbo : kZoomFocus;
    return bmp("2Col_" + std::string(stems[static_cast<size_t>(entry - 30)]), pressed ? "_a" : "");
}

// "N_QVGA" with expand false and over true gives "BMP/N_QVGA_PANELDOWN_OVER.bmp".
std::string foldButtonBitmap(std::string_view skin, bool expand, bool over)
{
    std::string suffix = expand ? "_PANELUP" : "_PANELDOWN";
    if (over)
        suffix += "_OVER";
    return bmp(skin, suffix);
}

// A null result covers both a class outside the table and one without a record; the send functions
// answer either with the no-protocol message.
const ControlDevice* ControlBindings::device(int deviceClass) const
{
    if (deviceClass < 0 || deviceClass >= kDeviceClassCount)
        return nullptr;
    return bound_[static_cast<size_t>(deviceClass)];
}

// Overwrites the binding of each class, so binding a second file leaves nothing of the first. Only
// pointers are stored, so the records must outlive the bindings. The result is 1 however many
// names were found.
int BindControlProtocols(const ControlFile& file, ControlBindings& bindings)
{
    for (int c = 0; c < kDeviceClassCount; ++c)
        bindings.bound_[static_cast<size_t>(c)] = file.find(DeviceClassTable[static_cast<size_t>(c)].name);
    return 1;
}

} // namespace viewer
