/*
 * Lists the bitmaps of the program's windows as one flat table: for each image its path, pixel
 * size, description, group, and the look, state, glyph, host and offset that go with it. The first
 * call of skinManifest runs build, which passes one Builder through a function per window or
 * window part. Those functions set the Builder's group and then add entries, so the order of the
 * calls is the order of the list. Paths are kept with backslashes, and toFilePath turns one into
 * the forward-slash form. Nothing here opens, loads or draws an image.
 */
#include "core/SkinManifest.h"

#include <algorithm>

namespace skin {

namespace {

// Prefixes of the files that exist once per skin: the fold buttons and the joystick keys. The
// window backgrounds repeat these names in a table of their own, because they also need sizes, so
// a new skin has to be entered in both places.
const char* const kSkins[] = {"N_VGA", "N_QVGA", "P_VGA", "P_QVGA"};

// Collects the entries while the window functions run. It carries one piece of state from call to
// call, the current group, so a function that adds entries without setting the group files them
// under the previous one.
class Builder {
public:
    std::vector<SkinBitmap> list;
    // Copied into an entry at the moment it is added; changing it later leaves the earlier entries
    // as they are.
    std::string group;

    // Appends one entry under the current group. The defaults suit a plain image: normal state, no
    // glyph, no host and offset 0, 0. The returned reference points into the vector, so the next
    // add may reallocate and leave it dangling.
    SkinBitmap& add(std::string path, int w, int h, std::string what, Look look, State state = State::Normal,
                    std::string glyph = {}, Host host = Host::None, int x = 0, int y = 0)
    {
        // The values are matched to the fields of SkinBitmap by position, so this order must
        // follow the order in which the struct declares them.
        list.push_back({std::move(path), w, h, std::move(what), group, look, state, std::move(glyph), host, x, y});
        return list.back();
    }

    // Flat / over / pressed images of one push button.
    void threeFaces(const std::string& stem, const std::string& over, const std::string& down, int w, int h,
                    const std::string& what, Look look, const std::string& glyph, Host host = Host::None, int x = 0,
                    int y = 0)
    {
        // The over and down arguments are suffixes put between the stem and ".bmp": "BMP\\power"
        // with "_over" and "_down" gives power.bmp, power_over.bmp and power_down.bmp.
        add(stem + ".bmp", w, h, what, look, State::Normal, glyph, host, x, y);
        add(stem + over + ".bmp", w, h, what + ", mouse over", look, State::Hover, glyph, host, x, y);
        // An empty down suffix means the button has no pressed image, and two entries are added
        // instead of three. The over suffix has no such test: an empty one would list the flat
        // image's path a second time.
        if (!down.empty())
            add(stem + down + ".bmp", w, h, what + ", pressed", look, State::Down, glyph, host, x, y);
    }
};

// Adds the window backgrounds, the status line, the title-bar buttons and the main button bar. The
// group changes halfway, so an entry's place in this function decides which heading it gets.
void mainWindow(Builder& b)
{
    b.group = "Main window";
    // Window rectangles of the layout table: panel folded in / folded out.
    struct Bg {
        const char* skin;
        // One width serves both heights, since folding the panel out only makes the window taller:
        // N_VGA grows from 608 to 680, by 72 pixels.
        int w, hIn, hOut;
    };
    const Bg bgs[] = {
        {"N_VGA", 722, 608, 680}, {"N_QVGA", 370, 366, 461}, {"P_VGA", 722, 705, 776}, {"P_QVGA", 370, 414, 509}};
    for (const Bg& bg : bgs) {
        // The glyph joins the skin name and the fold state, as in "N_VGA:in", so the two
        // backgrounds of a skin differ in it although look and state are the same.
        b.add(std::string("BMP\\") + bg.skin + "_BG.bmp", bg.w, bg.hIn,
              std::string(bg.skin) + " window background, control panel folded in", Look::WindowBackground,
              State::Normal, std::string(bg.skin) + ":in");
        b.add(std::string("BMP\\") + bg.skin + "_BG_EX.bmp", bg.w, bg.hOut,
              std::string(bg.skin) + " window background, control panel folded out", Look::WindowBackground,
              State::Normal, std::string(bg.skin) + ":out");
    }
    // Stretched into the status-line rectangle (6, 63)-(714, 83) and (6, 63)-(362, 83).
    b.add("BMP\\VGA_Status_Bar.bmp", 708, 20, "status line of the large windows", Look::StatusBar);
    // The size is the rectangle's right minus left and bottom minus top: 362 - 6 = 356 and 83 - 63
    // = 20.
    b.add("BMP\\StatusBar.bmp", 356, 20, "status line of the small windows", Look::StatusBar);
    // Stretched into the 13 x 16 boxes at the right end of the status line.
    b.add("BMP\\Online_User_ICON.bmp", 13, 16, "channel box icon beside the channel number", Look::StatusIcon,
          State::Normal, "user", Host::StatusBar, 0, 2);
    b.add("BMP\\alarm.bmp", 13, 16, "alarm-input box icon", Look::StatusIcon, State::Normal, "alarm", Host::StatusBar,
          0, 2);

    b.group = "Title bar and main buttons";
    // The first text is part of the file name and also the glyph, so renaming one renames the
    // other; the second appears only in the description.
    const std::pair<const char*, const char*> title[] = {
        {"Hide", "minimise"}, {"Fullscreen", "full screen"}, {"Close", "close"}};
    for (const auto& [name, what] : title) {
        b.add(std::string("BMP\\Title_Bar_") + name + ".bmp", 13, 13, std::string("title-bar button: ") + what,
              Look::TitleButton, State::Normal, name, Host::MainTitle, 0, 8);
        b.add(std::string("BMP\\Title_Bar_") + name + "_a.bmp", 13, 13,
              std::string("title-bar button: ") + what + ", mouse over", Look::TitleButton, State::Hover, name,
              Host::MainTitle, 0, 8);
    }
    b.threeFaces("BMP\\power", "_over", "_down", 26, 26, "power key (26 x 26)", Look::PowerButton, "power",
                 Host::MainStrip, 0, 34);

    // Main button bar: 26 x 26 (entry 0's rectangle 688, 34 - 714, 60).
    struct Main {
        const char* stem;
        const char* glyph;
        // Selects On and OnHover in place of Normal and Hover. The disabled image takes no notice
        // of it.
        bool on; // the "on" face of a two-state button
        const char* what;
    };
    // A two-state button takes two rows, one for each of its faces. The record button's rows share
    // the glyph "record" and are told apart by this flag, while the link rows differ in the glyph
    // as well.
    const Main mains[] = {
        {"link", "link", true, "connect/disconnect: connected"},
        {"link_off", "link_off", false, "connect/disconnect: disconnected"},
        {"qvga", "text:QVGA", false, "resolution: QVGA"},
        {"vga", "text:VGA", false, "resolution: VGA"},
        {"high", "quality:3", false, "image quality: high"},
        {"mid", "quality:2", false, "image quality: medium"},
        {"low", "quality:1", false, "image quality: low"},
        {"Image_Quality", "adjust", false, "brightness/contrast/hue"},
        {"snapshoot", "camera", false, "snapshot"},
        {"Record_Button", "record", false, "record: idle"},
        {"Recording_Button", "record", true, "record: recording"},
        {"system_setting", "gear", false, "system configuration"},
    };
    // Three files per row: twelve rows give 36 entries. The row "link" gives link.bmp as On,
    // link_over.bmp as OnHover and link_n.bmp as Disabled.
    for (const Main& m : mains) {
        const std::string stem = std::string("BMP\\") + m.stem;
        b.add(stem + ".bmp", 26, 26, std::string(m.what), Look::MainButton, m.on ? State::On : State::Normal, m.glyph,
              Host::MainStrip, 0, 34);
        b.add(stem + "_over.bmp", 26, 26, std::string(m.what) + ", mouse over", Look::MainButton,
              m.on ? State::OnHover : State::Hover, m.glyph, Host::MainStrip, 0, 34);
        // Both record rows end up here with the same look, state and glyph, so only the path and
        // the description separate Record_Button_n.bmp from Recording_Button_n.bmp.
        b.add(stem + "_n.bmp", 26, 26, std::string(m.what) + ", not allowed for the user level", Look::MainButton,
              State::Disabled, m.glyph, Host::MainStrip, 0, 34);
    }
    // The snapshot button is the one row of the table above with a pressed image, so it is added
    // by hand; glyph and offset repeat those of its row.
    b.add("BMP\\snapshoot_down.bmp", 26, 26, "snapshot, pressed", Look::MainButton, State::Down, "camera",
          Host::MainStrip, 0, 34);
}

// Adds the channel tabs, 17 of them with four faces each, and the two scroll arrows with two faces
// each: 72 entries in all.
void channelBar(Builder& b)
{
    b.group = "Channel bar";
    // In these file names "Enable" marks the channel being shown and "Disable" one that is not.
    // They therefore map to On and Normal; State::Disabled is not used for a tab.
    const auto tabs = [&b](const std::string& id, const std::string& label, int w) {
        const std::string stem = "BMP\\Channel_" + id;
        const std::string what = "channel bar " + label;
        b.add(stem + "_Enable.bmp", w, 28, what + ": shown channel", Look::ChannelTab, State::On, label,
              Host::MainStrip, 0, 32);
        b.add(stem + "_Enable_over.bmp", w, 28, what + ": shown channel, mouse over", Look::ChannelTab, State::OnHover,
              label, Host::MainStrip, 0, 32);
        b.add(stem + "_Disable.bmp", w, 28, what, Look::ChannelTab, State::Normal, label, Host::MainStrip, 0, 32);
        b.add(stem + "_Disable_over.bmp", w, 28, what + ", mouse over", Look::ChannelTab, State::Hover, label,
              Host::MainStrip, 0, 32);
    };
    // The DVR tab is 40 pixels wide, the numbered ones 35. The id goes into the file name and the
    // label into the glyph: id "1" gives Channel_1_Enable.bmp with glyph "CH1".
    tabs("dvr", "DVR", 40);
    for (int n = 1; n <= 16; ++n)
        tabs(std::to_string(n), "CH" + std::to_string(n), 35);
    // The direction is used as written in both the file name and the glyph, so its capital letter
    // matters.
    for (const char* dir : {"Left", "Right"}) {
        b.add(std::string("BMP\\Channel_") + dir + ".bmp", 9, 16, std::string("channel strip scroll ") + dir,
              Look::ChannelArrow, State::Normal, dir, Host::MainStrip, 0, 37);
        b.add(std::string("BMP\\Channel_") + dir + "_Down.bmp", 9, 16,
              std::string("channel strip scroll ") + dir + ", pressed", Look::ChannelArrow, State::Down, dir,
              Host::MainStrip, 0, 37);
    }
}

// Adds the fold buttons, the panel keys and the joystick keys. Their host is Host::Panel with the
// offset left at 0, 0. The joystick keys get their own group towards the end.
void controlPanel(Builder& b)
{
    b.group = "Control panel";
    for (const char* s : kSkins) {
        const std::string sk = s;
        // PANELUP is the image of the button that opens the panel and PANELDOWN of the one that
        // closes it; the glyphs "open" and "close" say so without relying on the file name.
        b.add("BMP\\" + sk + "_PANELUP.bmp", 32, 32, sk + " fold-out button (8192)", Look::FoldButton, State::Normal,
              "open", Host::Panel);
        b.add("BMP\\" + sk + "_PANELUP_OVER.bmp", 32, 32, sk + " fold-out button, mouse over", Look::FoldButton,
              State::Hover, "open", Host::Panel);
        b.add("BMP\\" + sk + "_PANELDOWN.bmp", 32, 32, sk + " fold-in button (8193)", Look::FoldButton, State::Normal,
              "close", Host::Panel);
        b.add("BMP\\" + sk + "_PANELDOWN_OVER.bmp", 32, 32, sk + " fold-in button, mouse over", Look::FoldButton,
              State::Hover, "close", Host::Panel);
    }

    // Panel keys: flat image and its "_a" image (focus and selected). The same
    // files serve every skin; only the joystick keys carry the skin name.
    const auto key = [&b](const std::string& stem, int w, int h, const std::string& what, const std::string& glyph,
                          const std::string& active = "_a") {
        // Two entries per key. The second is marked Hover but also stands for the pressed key, so
        // no panel key has an entry with State::Down.
        b.add("BMP\\" + stem + ".bmp", w, h, what, Look::PanelKey, State::Normal, glyph, Host::Panel);
        b.add("BMP\\" + stem + active + ".bmp", w, h, what + ", mouse over / pressed", Look::PanelKey, State::Hover,
              glyph, Host::Panel);
    };
    // Number 1 gives ch1.bmp and ch1_a.bmp with the glyph "text:1". One pair of images covers both
    // the channel key and the preset key of that number.
    for (int n = 1; n <= 16; ++n)
        key("ch" + std::to_string(n), 18, 18, "panel key CH " + std::to_string(n) + " / Preset " + std::to_string(n),
            "text:" + std::to_string(n));
    struct Key {
        const char* stem;
        // Only the width varies between rows (36, 26 or 18); the height is 18 for the whole table
        // and is passed in the loop below.
        int w;
        const char* glyph;
        const char* what;
    };
    // The stem is what identifies a row. Glyphs repeat, as "text:PIP" does for key_up_pip and
    // key_pip, and so can entry numbers: key_16cut and key_8cut both name entry 20, for different
    // device classes.
    const Key keys[] = {
        {"key_up_pip", 36, "text:PIP", "panel key PIP (entry 16)"},
        {"key_up_quad", 36, "text:QUAD", "panel key Quad (entry 17)"},
        {"key_4cut", 36, "text:4 CUT", "panel key 4 CUT (entry 18)"},
        {"key_9cut", 36, "text:9 CUT", "panel key 9 CUT (entry 19)"},
        {"key_16cut", 36, "text:16 CUT", "panel key 16 CUT (entry 20)"},
        {"key_8cut", 36, "text:8 CUT", "panel key 8 CUT (entry 20 of the 8-channel classes)"},
        {"key_pip", 36, "text:PIP", "panel key PIP (entry 21)"},
        {"key_pop", 36, "text:POP", "panel key POP (entry 22)"},
        {"key_multicut", 36, "text:MULTI", "panel key Multi CUT (entry 23)"},
        {"key_auto", 36, "text:AUTO", "panel key AUTO (entry 24)"},
        {"key_esc", 36, "text:ESC", "panel key ESC (entry 25)"},
        {"key_vcr", 36, "text:VCR", "panel key VCR (entry 26)"},
        {"key_live", 36, "text:LIVE", "panel key LIVE (entry 27)"},
        {"key_quad", 36, "text:QUAD", "panel key QUAD (entry 28)"},
        {"key_freeze", 36, "text:FREEZE", "panel key FREEZE (entry 29)"},
        {"key_plus", 18, "plus", "panel key + (entry 34)"},
        {"key_minus", 18, "minus", "panel key - (entry 35)"},
        {"key_remote_record", 36, "text:R.REC", "panel key Remote record (entry 36)"},
        {"key_reboot", 36, "text:REBOOT", "panel key Reboot (entry 37)"},
        {"key_escape", 36, "text:EXIT", "panel key Escape (entry 38)"},
        {"key_stop_record", 36, "text:REC OFF", "panel key Stop record (entry 40)"},
        {"key_rec", 36, "rec", "panel key Record (entry 41)"},
        {"key_zoom", 36, "text:ZOOM", "panel key ZOOM (entry 42)"},
        {"key_select", 36, "text:SELECT", "panel key SELECT (entry 43)"},
        {"key_lock", 36, "lock", "panel key LOCK (entry 44)"},
        {"key_search", 26, "search", "panel key SEARCH (entry 45)"},
        {"key_enter", 26, "text:ENT", "panel key ENTER (entry 46)"},
        {"key_stop", 26, "stop", "panel key STOP (entry 47)"},
        {"key_record", 26, "recdot", "panel key RECORD (entry 48)"},
        {"key_rew", 26, "rew", "panel key FAST REWIND (entry 49)"},
        {"key_ff", 26, "ff", "panel key FAST FORWARD (entry 50)"},
        {"key_pause", 26, "pause", "panel key PAUSE (entry 51)"},
        {"key_slow", 26, "slow", "panel key SLOW FORWARD (entry 52)"},
        {"key_play", 26, "play", "panel key PLAY (entry 53)"},
        {"key_zoom_max_in", 36, "text:TELE+", "panel key Continuously zoom in (entry 62)"},
        {"key_zoom_max_out", 36, "text:WIDE+", "panel key Continuously zoom out (entry 63)"},
        {"key_dzoom", 36, "text:D-ZOOM", "panel key Digital Zoom (entry 64)"},
        {"key_set", 36, "text:SET", "panel key Set (entry 65)"},
        {"key_seq", 36, "text:SEQ", "panel key Sequence (entry 66)"},
    };
    for (const Key& k : keys)
        key(k.stem, k.w, 18, k.what, k.glyph);
    // Kept out of the table because its second image ends in "_down" rather than "_a". Its state
    // is still Hover, like that of the other keys.
    key("control_panel_enter", 36, 18, "panel key Enter (entry 39)", "text:ENTER", "_down");
    // A flat image only, without a second face. It has the size and glyph of key_plus, so the two
    // differ by path and description.
    b.add("BMP\\2PLUSE.BMP", 18, 18, "panel key + (older file name of the set)", Look::PanelKey, State::Normal, "plus",
          Host::Panel);

    // Zoom and focus keys (entries 30-33) and their turbo forms: 36 x 18.
    for (const char* turbo : {"", "_turbo"}) {
        // The three nested loops make 2 x 2 x 2 = 8 keys, and so 16 images.
        for (const char* kind : {"zoom", "focus"}) {
            for (const char* dir : {"in", "out"}) {
                // With "_turbo", "zoom" and "in" this gives the stem "2Col_zoom_turbo_in" and the
                // glyph "zoom:in:turbo"; with the empty text it gives "2Col_zoom_in" and
                // "zoom:in". The test *turbo looks at the first character, which is the
                // terminating zero for the empty text.
                const std::string stem = std::string("2Col_") + kind + turbo + "_" + dir;
                const std::string glyph = std::string(kind) + ":" + dir + (*turbo ? ":turbo" : "");
                // The direction is wrapped in std::string for the comparison, because == between
                // two const char* compares addresses and not letters.
                key(stem, 36, 18,
                    std::string("panel key ") + kind + (std::string(dir) == "in" ? " in" : " out")
                        + (*turbo ? " (turbo)" : ""),
                    glyph);
            }
        }
    }

    // Two-image keys (entries 59, 60, 61, 67): image 0 and image 1, each with a hover image.
    const auto pair = [&b](const std::string& stem, State state, const std::string& glyph, const std::string& what) {
        // The hover image has to stay on the same side of the toggle as its flat image: On leads
        // to OnHover, and Normal to Hover.
        const State hover = state == State::On ? State::OnHover : State::Hover;
        b.add("BMP\\" + stem + ".bmp", 36, 18, what, Look::PanelKey, state, glyph, Host::Panel);
        b.add("BMP\\" + stem + "_over.bmp", 36, 18, what + ", mouse over", Look::PanelKey, hover, glyph, Host::Panel);
    };
    // The file names spell it "tubro" and the glyph "TURBO"; the path must keep the spelling of
    // the file. Both images share the glyph, so the state alone tells off from on.
    pair("tubro_close", State::Normal, "text:TURBO", "turbo key: off (image 0)");
    pair("tubro", State::On, "text:TURBO", "turbo key: on (image 1)");
    pair("ptz_off", State::Normal, "text:PTZ", "pan-tilt key: control centre (image 0)");
    pair("ptz_on", State::On, "text:PTZ", "pan-tilt key: PTZ camera steered (image 1)");
    pair("retr_off", State::Normal, "text:R.E.T.R", "R.E.T.R. key: off");
    pair("retr_on", State::On, "text:R.E.T.R", "R.E.T.R. key: on");
    // Unlike the other two-image keys, this one changes its text as well: image 0 has the glyph
    // "text:ACTION" and image 1 "text:PRESET".
    pair("action", State::Normal, "text:ACTION", "ACTION/PRESET key: action (image 0)");
    pair("preset", State::On, "text:PRESET", "ACTION/PRESET key: preset (image 1)");

    // Joystick keys per skin: LEFT 21 x 23, UP 21 x 18, MENU 21 x 23, DOWN 21 x 18, RIGHT 18 x 23.
    b.group = "Joystick";
    struct Dir {
        const char* name;
        int w, h;
        // False for a key that looks the same in turbo mode; it then gets two images instead of
        // four.
        bool turbo;
    };
    const Dir dirs[] = {{"LEFT", 21, 23, true},
                        {"UP", 21, 18, true},
                        {"MENU", 21, 23, false},
                        {"DOWN", 21, 18, true},
                        {"RIGHT", 18, 23, true}};
    // Per skin, four direction keys with four images and MENU with two make 18 entries, so 72 for
    // the four skins. LEFT of the first skin starts from the stem "BMP\\N_VGA_LEFT".
    for (const char* s : kSkins) {
        for (const Dir& d : dirs) {
            const std::string stem = std::string("BMP\\") + s + "_" + d.name;
            const std::string what = std::string(s) + " joystick " + d.name;
            b.add(stem + ".bmp", d.w, d.h, what, Look::JoystickKey, State::Normal, d.name, Host::Panel);
            b.add(stem + "_OVER.bmp", d.w, d.h, what + ", mouse over / pressed", Look::JoystickKey, State::Hover,
                  d.name, Host::Panel);
            if (d.turbo) {
                // Turbo mode has states of its own, Turbo and TurboHover, so that a turbo image is
                // not mistaken for the plain one with the same glyph and size.
                b.add(stem + "_TURBO.bmp", d.w, d.h, what + " in turbo mode", Look::JoystickKey, State::Turbo, d.name,
                      Host::Panel);
                b.add(stem + "_TURBO_OVER.bmp", d.w, d.h, what + " in turbo mode, mouse over / pressed",
                      Look::JoystickKey, State::TurboHover, d.name, Host::Panel);
            }
        }
    }
}

// Adds the frame pieces, logo, buttons and icons of the image-adjust dialog.
void imageAdjust(Builder& b)
{
    b.group = "Image-adjust dialog (304 x 196)";
    const Look f = Look::DialogFrame;
    // The frame pieces have to tile the dialog exactly: 10 + 284 + 10 = 304 across and 32 + 151 +
    // 13 = 196 down. A change to one size needs a matching change in its neighbours.
    b.add("BMP\\TitleLeft.bmp", 10, 32, "dialog title, left corner", f, State::Normal, "title_left");
    b.add("BMP\\TitleRight.bmp", 10, 32, "dialog title, right corner", f, State::Normal, "title_right");
    b.add("BMP\\TilteBar_ess.bmp", 284, 32, "dialog title bar with the title", f, State::Normal, "title_bar");
    b.add("BMP\\LeftSide_ess.bmp", 10, 151, "dialog left side", f, State::Normal, "left");
    b.add("BMP\\RightSide_ess.bmp", 10, 151, "dialog right side", f, State::Normal, "right");
    b.add("BMP\\BottomLeft.bmp", 10, 13, "dialog bottom left corner", f, State::Normal, "bottom_left");
    b.add("BMP\\BottomRight.bmp", 10, 13, "dialog bottom right corner", f, State::Normal, "bottom_right");
    b.add("BMP\\Bottom_ess.bmp", 284, 13, "dialog bottom bar", f, State::Normal, "bottom");
    b.add("BMP\\Player_Logo.bmp", 21, 15, "dialog logo in the title bar", Look::DialogLogo, State::Normal, {},
          Host::MainTitle, 10, 7);
    // The empty third suffix leaves out the pressed image, so each of the three dialog buttons
    // gets two entries.
    b.threeFaces("BMP\\Dialog_apply", "_over", "", 88, 25, "image-adjust Apply button", Look::DialogButton, "Apply",
                 Host::DialogBody);
    b.threeFaces("BMP\\Dialog_default", "_over", "", 88, 25, "image-adjust Default button", Look::DialogButton,
                 "Default", Host::DialogBody);
    // The file is named "ok" but the glyph is "Close", which agrees with the description.
    b.threeFaces("BMP\\Dialog_ok", "_over", "", 44, 25, "image-adjust Close button", Look::DialogButton, "Close",
                 Host::DialogBody);
    for (const char* v : {"Brightness", "Contrast", "Hue", "Saturation"})
        b.add(std::string("BMP\\Dialog_") + v + ".bmp", 20, 20, std::string("image-adjust icon: ") + v,
              Look::DialogIcon, State::Normal, v, Host::DialogBody);
}

// Adds the camera toolbar's background and its eight buttons, placed from top to bottom in one
// column.
void cameraToolbar(Builder& b)
{
    b.group = "Camera image toolbar (45 x 300)";
    b.add("BMP\\CMOS\\ToolBarBG.bmp", 45, 300, "camera image toolbar background", Look::CmosBackground);
    const std::pair<const char*, const char*> zooms[] = {{"FullFrame", "full"}, {"QFrame_LT", "lt"},
                                                         {"QFrame_RT", "rt"},   {"QFrame_LB", "lb"},
                                                         {"QFrame_RB", "rb"},   {"QFrame_CN", "cn"}};
    // Runs on through both loops. A step of 34 is the 30-pixel button plus a gap of 4: the zoom
    // buttons start at 10, 44, 78, 112, 146 and 180, the flip buttons at 214 and 248. The last one
    // ends at 278, inside the 300-pixel background.
    int y = 10;
    for (const auto& [stem, glyph] : zooms) {
        b.add(std::string("BMP\\CMOS\\") + stem + "_UP.bmp", 30, 30, std::string("zoom window ") + glyph,
              Look::CmosButton, State::Normal, glyph, Host::CmosBar, 6, y);
        // A zoom window stays chosen, so its "_DOWN" file is State::On. The flip buttons below use
        // the same suffix for a momentary press, State::Down.
        b.add(std::string("BMP\\CMOS\\") + stem + "_DOWN.bmp", 30, 30, std::string("zoom window ") + glyph + ", chosen",
              Look::CmosButton, State::On, glyph, Host::CmosBar, 6, y);
        // Advanced once per button, after both images, so that the two faces lie at the same
        // place.
        y += 34;
    }
    // The braces form an initializer list, which needs elements of one type; std::pair deduces
    // const char* for both members here, whatever the length of the texts.
    for (const auto& [stem, glyph] : {std::pair{"CMOS_HR", "hflip"}, std::pair{"CMOS_VR", "vflip"}}) {
        b.add(std::string("BMP\\CMOS\\") + stem + "_UP.bmp", 30, 30, std::string("flip ") + glyph, Look::CmosButton,
              State::Normal, glyph, Host::CmosBar, 6, y);
        b.add(std::string("BMP\\CMOS\\") + stem + "_DOWN.bmp", 30, 30, std::string("flip ") + glyph + ", pressed",
              Look::CmosButton, State::Down, glyph, Host::CmosBar, 6, y);
        y += 34;
    }
}

// Adds the login window's body and border pieces, progress runner, version digits, buttons and
// field icons, and then the images that are merely copied along with the program.
void loginWindow(Builder& b)
{
    b.group = "Login window (304 x 341)";
    const Look p = Look::LoginPiece;
    b.add("BMP\\LOGIN\\spacer.bmp", 304, 341, "login window body", p, State::Normal, "spacer");
    // The border pieces add up to the window: 21 + 257 + 26 = 304 along the top, 25 + 255 + 24 =
    // 304 along the bottom, and 34 + 285 + 22 = 341 down the sides. The two top bands, 12 + 22,
    // match the 34-pixel corners.
    b.add("BMP\\LOGIN\\left_top.bmp", 21, 34, "login top-left corner", p, State::Normal, "left_top");
    b.add("BMP\\LOGIN\\right_top.bmp", 26, 34, "login top-right corner", p, State::Normal, "right_top");
    b.add("BMP\\LOGIN\\top_middle1.bmp", 257, 12, "login upper top band", p, State::Normal, "top_middle1");
    b.add("BMP\\LOGIN\\top_middle2.bmp", 257, 22, "login lower top band with the name", p, State::Normal,
          "top_middle2");
    b.add("BMP\\LOGIN\\left_middle.bmp", 21, 285, "login left edge", p, State::Normal, "left_middle");
    b.add("BMP\\LOGIN\\right_middle.bmp", 26, 285, "login right edge", p, State::Normal, "right_middle");
    b.add("BMP\\LOGIN\\left_down.bmp", 25, 22, "login bottom-left corner", p, State::Normal, "left_down");
    b.add("BMP\\LOGIN\\right_down.bmp", 24, 22, "login bottom-right corner", p, State::Normal, "right_down");
    b.add("BMP\\LOGIN\\down_middle.bmp", 255, 22, "login bottom band", p, State::Normal, "down_middle");
    // The runner moves in steps of half its width over an 18-step bar: 20 x 12 gives a 180-pixel bar.
    b.add("BMP\\LOGIN\\running.bmp", 20, 12, "login progress runner (size chosen: 20 x 12)", Look::LoginRunner);
    // The ten digits and the point below carry the same offset, 182, 13. It therefore says nothing
    // about a digit's position within the version text.
    for (int d = 0; d <= 9; ++d)
        b.add("BMP\\LOGIN\\login_" + std::to_string(d) + ".bmp", 10, 20, "version digit " + std::to_string(d),
              Look::LoginDigit, State::Normal, std::to_string(d), Host::LoginTop, 182, 13);
    b.add("BMP\\LOGIN\\login_point.bmp", 10, 20, "version point", Look::LoginDigit, State::Normal, ".", Host::LoginTop,
          182, 13);

    struct Tool {
        const char* stem;
        // Applies to the flat image only; the over and pressed files end in ".bmp" for every row.
        const char* normalExt;
        int x, y, size;
        const char* what;
        Look look;
    };
    // The rows do not run from left to right: download at x = 230 comes before copy at x = 180.
    // The five tools sit 50 pixels apart at y = 50, the two actions at y = 275.
    const Tool tools[] = {
        {"address", ".bmp", 30, 50, 34, "address book", Look::LoginTool},
        {"search", ".bmp", 80, 50, 34, "device search", Look::LoginTool},
        {"player", ".bmp", 130, 50, 34, "playback program", Look::LoginTool},
        {"download", ".BMP", 230, 50, 34, "firmware upgrade", Look::LoginTool},
        {"copy", ".bmp", 180, 50, 34, "copy the program", Look::LoginTool},
        {"enter", ".bmp", 50, 275, 32, "connect", Look::LoginAction},
        {"cancel", ".bmp", 215, 275, 32, "cancel", Look::LoginAction},
    };
    for (const Tool& t : tools) {
        const std::string stem = std::string("BMP\\LOGIN\\") + t.stem;
        // The look decides the host: tools belong to the tray and the actions connect and cancel
        // to the body. A third look in the table would also fall to the body.
        const Host host = t.look == Look::LoginTool ? Host::LoginTray : Host::LoginBody;
        b.add(stem + t.normalExt, t.size, t.size, std::string("login button: ") + t.what, t.look, State::Normal, t.stem,
              host, t.x, t.y);
        b.add(stem + "_over.bmp", t.size, t.size, std::string("login button: ") + t.what + ", mouse over", t.look,
              State::Hover, t.stem, host, t.x, t.y);
        b.add(stem + "_down.bmp", t.size, t.size, std::string("login button: ") + t.what + ", pressed", t.look,
              State::Down, t.stem, host, t.x, t.y);
    }
    // The disabled path of the firmware row names the lower-case spelling.
    b.add("BMP\\LOGIN\\download.bmp", 34, 34, "login button: firmware upgrade (lower-case spelling)", Look::LoginTool,
          State::Normal, "download", Host::LoginTray, 230, 50);

    const std::pair<const char*, const char*> labels[] = {
        {"name", "user name"}, {"password", "password"}, {"ip", "device address"}, {"port", "web port"}};
    // Four icons of 28 pixels with a gap of 8, hence the step of 36: y is 100, 136, 172 and 208.
    int y = 100;
    for (const auto& [stem, what] : labels) {
        b.add(std::string("BMP\\LOGIN\\") + stem + ".BMP", 28, 28, std::string("login field icon: ") + what,
              Look::LoginLabel, State::Normal, stem, Host::LoginBody, 30, y);
        y += 36;
    }
    // Copied with the program by the copy tool; no window loads them (sizes chosen).
    b.add("BMP\\LOGIN\\login.bmp", 64, 64, "program emblem (copied with the program; size chosen)", Look::AppEmblem);
    // Both radio marks have the same look and no glyph, so the state is what separates selected
    // from unselected.
    b.add("BMP\\LOGIN\\Login_Radio_Select.bmp", 13, 13, "radio mark, selected (copied with the program; size chosen)",
          Look::LoginRadio, State::On);
    b.add("BMP\\LOGIN\\Login_Radio_UnSelect.bmp", 13, 13, "radio mark (copied with the program; size chosen)",
          Look::LoginRadio, State::Normal);
}

// Adds the application information box and, under a second group, the single icon of the date-time
// editor.
void aboutBox(Builder& b)
{
    b.group = "Application information box (304 x 238)";
    b.add("BMP\\login_background.bmp", 304, 238, "application information box background", Look::AboutBackground);
    // The glyph is passed as an empty {} only to reach the host and offset parameters after it.
    b.add("BMP\\Quelmo_LOGO.bmp", 71, 74, "application information box emblem (drawn at 12, 38)", Look::AppEmblem,
          State::Normal, {}, Host::AboutBody, 12, 38);
    // Two images, since the pressed suffix is empty. At 250, 200 the 49 x 25 button ends at 299,
    // 225, inside the 304 x 238 box.
    b.threeFaces("BMP\\login_ok", "_over", "", 49, 25, "application information box OK button", Look::AboutButton, "OK",
                 Host::AboutBody, 250, 200);

    b.group = "Date-time editor";
    // Drawn on pure red: red is the button's transparent colour (size chosen: 16 x 16).
    b.add("res\\mybutton\\calendar.bmp", 16, 16, "date-time editor drop-down icon on transparent red (size chosen)",
          Look::CalendarIcon);
}

// Runs the window functions on one Builder. Each of them sets its own group first, so they could
// be reordered without mixing up the headings; only the order of the list would change.
std::vector<SkinBitmap> build()
{
    Builder b;
    mainWindow(b);
    channelBar(b);
    controlPanel(b);
    imageAdjust(b);
    cameraToolbar(b);
    loginWindow(b);
    aboutBox(b);
    // The list is a member of a local object, which a return statement does not move by itself;
    // without std::move the whole vector would be copied.
    return std::move(b.list);
}

} // namespace

// Gives the finished list by reference. It is built on the first call, and the language guarantees
// that this happens once even when several threads call at the same time. Later calls return the
// same constant list, so references to its entries stay valid while the program runs.
const std::vector<SkinBitmap>& skinManifest()
{
    static const std::vector<SkinBitmap> list = build();
    return list;
}

// Turns a path as listed into one with forward slashes: "BMP\\LOGIN\\name.BMP" becomes
// "BMP/LOGIN/name.BMP". The path stays relative and its letter case is kept, so download.BMP and
// download.bmp remain two different paths where file names are case-sensitive.
std::string toFilePath(const std::string& programPath)
{
    // Works on a copy, since the argument is constant and may be an entry of the shared list.
    std::string p = programPath;
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

} // namespace skin
