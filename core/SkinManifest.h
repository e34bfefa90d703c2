#pragma once
// The one list of skin files the program loads: each file's path exactly as the
// program writes it (folder "BMP\" beside the program, '\' separators, exact case),
// its size in pixels and what it shows. The generator draws every entry from it and
// the tests check the generated files and the program's sources against it.
//
// Sizes: button images have their button's size, since buttons draw them 1:1;
// window and dialog pictures have the size of the rectangle they are drawn into.

#include <string>
#include <vector>

namespace skin {

// How an entry is drawn (SkinPainter).
enum class Look {
    WindowBackground, // main window, panel folded in or out
    StatusBar,
    StatusIcon,
    TitleButton,
    PowerButton,
    FoldButton,
    MainButton,
    ChannelTab,
    ChannelArrow,
    PanelKey,
    JoystickKey,
    DialogFrame,
    DialogButton,
    DialogIcon,
    DialogLogo,
    CmosBackground,
    CmosButton,
    LoginPiece,
    LoginDigit,
    LoginRunner,
    LoginTool,
    LoginAction,
    LoginLabel,
    AppEmblem,
    LoginRadio,
    AboutBackground,
    AboutButton,
    CalendarIcon,
};

// The face variant: plain, mouse over, pressed, not usable, and the "on" state of
// two-state buttons (selected channel, connected, recording, turbo ...).
enum class State { Normal, Hover, Down, Disabled, On, OnHover, Turbo, TurboHover };

// The background a button sits on, so that its corners blend into the window.
enum class Host {
    None,
    MainTitle,
    MainStrip,
    Panel,
    StatusBar,
    DialogTitle,
    DialogBody,
    CmosBar,
    LoginBody,
    LoginTray,
    LoginTop,
    AboutBody
};

struct SkinBitmap {
    std::string path; // as the program loads it, e.g. "BMP\\LOGIN\\enter.bmp"
    int width = 0;
    int height = 0;
    std::string what;  // what it shows and where it is used
    std::string group; // section of the contact sheet
    Look look = Look::PanelKey;
    State state = State::Normal;
    std::string glyph; // icon or text key of the look ("link", "text:PIP", "N_VGA:ex", ...)
    Host host = Host::None;
    int x = 0; // the image's place on its host (pixels), for blending
    int y = 0;
};

const std::vector<SkinBitmap>& skinManifest();

// "BMP\\LOGIN\\enter.bmp" -> "BMP/LOGIN/enter.bmp"
std::string toFilePath(const std::string& programPath);

} // namespace skin
