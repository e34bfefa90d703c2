#pragma once
// CImageButton: a general owner-drawn push button with its own background, 3-D
// border, an icon or a transparent bitmap (a second image for the pressed or hovered
// state, or a generated grey or darker copy), a word-wrapped caption and six colours.
// It can be flat (border only while hovered), transparent (a copy of the parent's
// pixels as background), a check box, or a link. Only the date-time editor uses it.
//
// The rules (setters' results, image choice, placement, colours) are in
// ImageButtonStyle, free of widgets; CImageButton paints and handles the mouse.

#include <QAbstractButton>
#include <QColor>
#include <QCursor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QRect>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QMenu;
class QAction;

// Results of the setters.
enum ImageButtonResult : int {
    IBR_OK = 0,
    IBR_LOAD_FAILED = 1,
    IBR_MASK_FAILED = 2,
    IBR_BAD_COLOR_INDEX = 3,
    IBR_BAD_ALIGN = 4,
    IBR_WRONG_CALL = 5,
    IBR_BAD_PRESS_STYLE = 6,
};

// Colour table indexes.
enum ImageButtonColor : int {
    IBC_BK_IN = 0,    // background while hovered or pressed
    IBC_FG_IN = 1,    // caption while hovered or pressed
    IBC_BK_OUT = 2,   // background normal
    IBC_FG_OUT = 3,   // caption normal
    IBC_BK_FOCUS = 4, // background while focused
    IBC_FG_FOCUS = 5, // caption while focused
};

// Second-image requests of the image setters.
constexpr int kImageGrey = -2;
constexpr int kImageDarker = -3;

// Button style bits as the window system gives them at subclassing and in the
// set-style message.
constexpr uint32_t kButtonTypeMask = 0x1F;
constexpr uint32_t kButtonPush = 0x00;
constexpr uint32_t kButtonDefaultPush = 0x01;
constexpr uint32_t kButtonCheckBit = 0x02; // check boxes and radio buttons
constexpr uint32_t kButtonOwnerDraw = 0x0B;
// Answers of the dialog-code request.
constexpr uint32_t kDlgCodeDefaultButton = 0x10;
constexpr uint32_t kDlgCodeNonDefaultButton = 0x20;
// Check states of the set-check message.
constexpr int kCheckUnchecked = 0, kCheckChecked = 1, kCheckIndeterminate = 2;
// Tooltip style bit of a balloon tip.
constexpr uint32_t kToolTipBalloon = 0x40;

// The palette roles of the 3-D border's colours.
enum class BevelShade { Highlight, Light, DarkShadow, Shadow };
// One line of the border, both end points drawn.
struct BevelLine {
    BevelShade color;
    QPoint from, to;
    bool operator==(const BevelLine&) const = default;
};

class ImageButtonStyle {
public:
    ImageButtonStyle() { SetDefaultColors(); }

    int SetImageAlign(int align);
    int SetPressStyle(int style);
    int SetButtonColor(int index, QColor color);
    int GetButtonColor(int index, QColor& color) const;
    int ShiftButtonColor(int index, int shade);
    void SetDefaultColors();
    void SetFlatStyle(bool flat) { m_bFlat = flat; }
    void SetFlatBorder(bool on) { m_bDrawFlatBorder = on; }
    void SetFlatFocus(bool on) { m_bFlatFocus = on; }
    void SetAlwaysTrack(bool on) { m_bAlwaysTrack = on; }
    void SetEmbossDisabled(bool on) { m_bEmbossDisabled = on; }
    void SetCheckBox(bool on) { m_bCheckBox = on; }
    // Margins and the window's size when the button takes its image's size.
    void SizeToImage() { m_nMarginX = m_nMarginY = 0; }

    // The window style at subclassing: a type with the check bit turns check-box
    // mode on; the default push type makes the default button and counts as push.
    void PreSubclassWindow(uint32_t style);
    // The set-style message: push and default push update the default flag.
    void OnSetStyle(uint32_t style);
    // The dialog-code request's answer bits for this button.
    uint32_t OnGetDlgCode() const { return m_bDefault ? kDlgCodeDefaultButton : kDlgCodeNonDefaultButton; }
    // The set-check message: 1 or 2 check, anything else unchecks (check-box mode only).
    void OnSetCheck(int state) { SetChecked(state == kCheckChecked || state == kCheckIndeterminate ? 1 : 0); }
    int OnGetCheck() const { return m_nChecked; }
    bool IsDefaultButton() const { return m_bDefault; }
    int buttonType() const { return m_nButtonType; }
    int SetChecked(int checked);
    int GetChecked() const { return m_nChecked; }
    // At most 259 characters are kept.
    void SetLink(const std::string& url);
    const std::string& link() const { return m_szURL; }

    // The mouse enters (true) or leaves the button; a button that is not flat never hovers.
    void setHover(bool over) { m_bHover = over && m_bFlat; }
    bool hover() const { return m_bHover; }
    // A mouse move: over the button or not, the left button held, an active window
    // of the program. True when the hover state changed (a repaint is due).
    bool mouseMove(bool overButton, bool leftHeld, bool appActive);
    // Leaving, losing the focus, deactivation, cancel mode: true when it changed.
    bool cancelHover();

    // The popup menu: present, and open while it runs.
    void setHasMenu(bool on) { m_bHasMenu = on; }
    bool hasMenu() const { return m_bHasMenu; }
    void setMenuShown(bool on) { m_bMenuShown = on; }
    bool menuShown() const { return m_bMenuShown; }
    // A click in check-box mode inverts the check state.
    void click();

    // Pressed as drawn: check box by selected state or check state, else selected or
    // the popup menu open.
    bool drawnPressed(bool selected) const
    {
        return m_bCheckBox ? (selected || m_nChecked != 0) : (selected || (m_bHasMenu && m_bMenuShown));
    }
    // A black frame around the background: not flat, and focused or the default button.
    bool framesBackground(bool focused) const { return !m_bFlat && (focused || m_bDefault); }
    // The focus rectangle: focused, and not flat or flat with the flat focus on.
    bool drawsFocusRect(bool focused) const { return focused && (!m_bFlat || m_bFlatFocus); }
    // A disabled bitmap is drawn embossed.
    bool embossDisabled() const { return m_bEmbossDisabled; }
    // Image 0 ("in") when pressed or (outside check-box mode) hovered; else image 1
    // when it exists, else image 0.
    int imageIndex(bool pressed, bool haveSecond) const;
    // Where the image (w x h) goes in item, and the caption rectangle left for the text.
    QRect placeImage(bool hasCaption, const QRect& item, QRect& caption, bool pressed, int w, int h) const;
    // Background colour of the current state.
    QColor backgroundColor(bool pressed, bool focused) const;
    QColor captionColor(bool pressed, bool focused) const;
    // Whether a border is drawn: not flat, or flat and hovered/pressed with the flat border on.
    bool drawsBorder(bool pressed) const { return !m_bFlat || ((m_bHover || pressed) && m_bDrawFlatBorder); }
    // The border's lines in rect: the four-line bevel of a raised button that is not
    // flat; a frame in the shadow colour when it is pressed; a one-pixel sunken
    // (pressed) or raised (hovered) edge of a flat button; none otherwise.
    std::vector<BevelLine> borderLines(const QRect& rect, bool pressed) const;
    bool flatBorder() const { return m_bDrawFlatBorder; }
    bool flatFocus() const { return m_bFlatFocus; }
    bool alwaysTrack() const { return m_bAlwaysTrack; }

    bool flat() const { return m_bFlat; }
    bool checkBox() const { return m_bCheckBox; }
    int align() const { return m_nAlign; }
    QPoint pressOffset() const { return {m_nPressOffsetX, m_nPressOffsetY}; }
    int marginX() const { return m_nMarginX; }
    int marginY() const { return m_nMarginY; }

private:
    bool m_bEmbossDisabled = true;
    int m_nMarginX = 3, m_nMarginY = 3;
    int m_nPressOffsetX = 1, m_nPressOffsetY = 1;
    bool m_bFlat = true;
    bool m_bHover = false;
    bool m_bDefault = false;
    bool m_bCheckBox = false;
    int m_nAlign = 0;
    bool m_bDrawFlatBorder = true;
    bool m_bFlatFocus = false;
    std::array<QColor, 6> m_Colors;
    bool m_bHasMenu = false;
    bool m_bMenuShown = false;
    bool m_bAlwaysTrack = true;
    int m_nChecked = 0;
    int m_nButtonType = 0x1F;
    std::string m_szURL;
};

// A copy of the image with every pixel that is not the transparent colour turned
// grey (0.299 R + 0.587 G + 0.114 B), or darkened by a quarter.
QImage greyImage(const QImage& image, QRgb transparent);
QImage darkerImage(const QImage& image, QRgb transparent);
// The colour darkened by factor (0, 1]; unchanged outside.
QColor DarkenColor(QColor color, double factor);
// The disabled look of an image: its dark opaque pixels (as drawn on white) once in
// the highlight colour 1 pixel down-right, then in the shadow colour in place; every
// other pixel transparent. The result is 1 pixel wider and higher.
QImage embossedImage(const QImage& image, QColor highlight, QColor shadow);

// An image named by the program's resources: a skin file path, relative to the
// program folder ("res\mybutton\calendar.bmp").
struct ImageResource {
    std::string id;
};

class CImageButton : public QAbstractButton {
public:
    explicit CImageButton(QWidget* parent = nullptr);
    ~CImageButton() override;

    // --- icons ([0] pressed or hovered, [1] normal). The second icon is optional;
    // kImageGrey or kImageDarker as variant asks for a grey or darker copy of the
    // first instead. Results: IBR_OK, or IBR_LOAD_FAILED when the first does not load.
    // By resource, scaled to size when one is given.
    int SetIconImages(const ImageResource& in, QSize inSize, const ImageResource& out, QSize outSize, int variant = 0,
                      bool repaint = true);
    int SetIconImages(const ImageResource& in, const ImageResource& out = {}, int variant = 0, bool repaint = true);
    // By file path, each used only when the file exists.
    int SetIconImages(const std::string& inPath, const std::string& outPath, int variant = 0, bool repaint = true);
    // By handle.
    int SetIconImages(const QIcon& in, const QIcon& out = {}, int variant = 0, bool repaint = true);

    // --- bitmaps, drawn with their transparent colour left out; the second is
    // optional, kImageGrey/kImageDarker as for icons (the copy takes the first's
    // transparent colour).
    // By file path (each used only when the file exists), one transparent colour.
    int SetBitmapImages(const std::string& first, const std::string& second, QRgb transparent, int variant = 0);
    // By resource.
    int SetBitmapImages(const ImageResource& first, const ImageResource& second, QRgb transparent, int variant = 0,
                        bool repaint = true);
    // By handle, one transparent colour each.
    int SetBitmapImages(const QImage& first, QRgb firstTransparent, const QImage& second = {},
                        QRgb secondTransparent = 0, int variant = 0, bool repaint = true);

    // --- look
    void SetFlatStyle(bool flat, bool repaint = true);
    void SetFlatBorder(bool on, bool repaint = true);
    void SetFlatFocus(bool on, bool repaint = true);
    void SetAlwaysTrack(bool on) { m_style.SetAlwaysTrack(on); }
    // The caption font: size in tenths of a point, face name.
    int SetCaptionFont(int tenthsOfPoint, const QString& face, bool repaint = true);
    const std::optional<QFont>& captionFont() const { return m_font; }
    int SetTransparent(bool on = true, bool repaint = true);
    // In transparent mode the background copy is taken from image (the parent's
    // pixels) at the button's place instead of from the parent; IBR_WRONG_CALL
    // outside transparent mode or without an image.
    int CaptureBackground(const QImage& parentPixels);
    bool hasBackgroundCopy() const { return !m_background.isNull(); }
    // The system colours changed: the background copy is dropped, the colours reset.
    void OnSysColorChange();
    // Margins 0, and the window takes the size of icon 0, or else of bitmap 0.
    void SizeToImage();

    // --- cursor shown over the button. By resource: an empty id only removes the
    // cursor; IBR_LOAD_FAILED when it does not load. By handle.
    int SetCursorResource(const ImageResource& cursor);
    int SetCursorHandle(const QCursor& cursor);
    bool hasOwnCursor() const { return m_cursor.has_value(); }

    // --- tooltip: ignored when the text is empty; activate shows it.
    void SetToolTipText(const QString& text, bool activate = true);
    void ActivateToolTip(bool activate = true);
    // Before the tip exists: a balloon tip.
    void EnableBalloonToolTip();
    uint32_t toolTipStyle() const { return m_dwToolTipStyle; }
    bool toolTipActive() const { return m_toolTipActive; }

    // --- popup menu: the first submenu of menu (or the menu itself without one)
    // opens below the button's left edge on a click; the chosen action's data()
    // (an int) is posted to target as a command. A null menu gives IBR_LOAD_FAILED
    // after the old one is released.
    using MenuTarget = std::function<void(int command)>;
    int SetPopupMenu(std::unique_ptr<QMenu> menu, MenuTarget target, bool repaint = true);
    // Told before the menu opens: message, the menu that opens, lParam.
    using MenuCallback = std::function<void(uint32_t message, QMenu* menu, intptr_t lParam)>;
    int SetMenuCallback(MenuCallback window, uint32_t message, intptr_t lParam = 0);
    // Runs a menu and returns the chosen action (nullptr for none); QMenu::exec by default.
    std::function<QAction*(QMenu* menu, QPoint globalPos)> runMenu;

    // --- button messages
    void PreSubclassWindow(uint32_t style) { m_style.PreSubclassWindow(style); }
    void OnSetStyle(uint32_t style, bool repaint = true);
    void OnSetCheck(int state);
    int OnGetCheck() const { return m_style.OnGetCheck(); }
    uint32_t OnGetDlgCode() const { return m_style.OnGetDlgCode(); }
    bool IsDefaultButton() const { return m_style.IsDefaultButton(); }
    // The click: focus; a check box toggles; else the popup menu; else the link.
    void OnClicked();

    ImageButtonStyle& style() { return m_style; }
    const ImageButtonStyle& style() const { return m_style; }
    bool hasImage(int i) const { return !m_images[size_t(i)].isNull(); }
    bool hasIcon(int i) const { return !m_icons[size_t(i)].isNull(); }

    // The drawing steps; a derived class can replace any of them.
    virtual void DrawBackground(class QPainter& p, QRect& rect, bool pressed, bool focused);
    virtual void DrawBorder(QPainter& p, const QRect& rect, bool pressed);
    virtual void DrawIcon(QPainter& p, bool hasCaption, const QRect& item, QRect& caption, bool pressed);
    virtual void DrawBitmap(QPainter& p, bool hasCaption, const QRect& item, QRect& caption, bool pressed);
    virtual void DrawText(QPainter& p, const QString& text, QRect caption, bool pressed, bool focused);

protected:
    void paintEvent(class QPaintEvent* e) override;
    void enterEvent(class QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseMoveEvent(class QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void focusOutEvent(class QFocusEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    int setIcons(const QImage& in, const QImage& out, int variant, bool repaint);
    int setBitmaps(const QImage& first, QRgb firstTransparent, const QImage& second, QRgb secondTransparent,
                   int variant, bool repaint);
    void repaintIf(bool repaint);
    void applyToolTip();

    ImageButtonStyle m_style;
    std::array<QImage, 2> m_icons;  // [0] "in", [1] "out"
    std::array<QImage, 2> m_images; // bitmaps, [0] "in", [1] "out"; transparent pixels cleared
    bool m_bTransparent = false;
    QPixmap m_background; // the parent's pixels under the button
    std::optional<QFont> m_font;
    std::optional<QCursor> m_cursor;
    QString m_toolTipText;
    bool m_toolTipActive = false;
    uint32_t m_dwToolTipStyle = 0;
    std::unique_ptr<QMenu> m_menu;
    MenuTarget m_menuTarget;
    MenuCallback m_menuCallback;
    uint32_t m_menuCallbackMessage = 0;
    intptr_t m_menuCallbackParam = 0;
};
