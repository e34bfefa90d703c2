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
#include <QImage>
#include <QPixmap>
#include <QRect>

#include <array>
#include <cstdint>
#include <string>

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
    IBC_BK_IN = 0,     // background while hovered or pressed
    IBC_FG_IN = 1,     // caption while hovered or pressed
    IBC_BK_OUT = 2,    // background normal
    IBC_FG_OUT = 3,    // caption normal
    IBC_BK_FOCUS = 4,  // background while focused
    IBC_FG_FOCUS = 5,  // caption while focused
};

// Second-image requests of the image setters.
constexpr int kImageGrey = -2;
constexpr int kImageDarker = -3;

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
    void SetCheckBox(bool on) { m_bCheckBox = on; }
    int SetChecked(int checked);
    int GetChecked() const { return m_nChecked; }
    // At most 259 characters are kept.
    void SetLink(const std::string& url);
    const std::string& link() const { return m_szURL; }

    // The mouse enters (true) or leaves the button; a button that is not flat never hovers.
    void setHover(bool over) { m_bHover = over && m_bFlat; }
    bool hover() const { return m_bHover; }
    // A click in check-box mode inverts the check state.
    void click();

    // Pressed as drawn: check box by selected state or check state, else selected.
    bool drawnPressed(bool selected) const { return m_bCheckBox ? (selected || m_nChecked != 0) : selected; }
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

    bool flat() const { return m_bFlat; }
    bool checkBox() const { return m_bCheckBox; }
    int align() const { return m_nAlign; }
    QPoint pressOffset() const { return {m_nPressOffsetX, m_nPressOffsetY}; }
    int marginX() const { return m_nMarginX; }
    int marginY() const { return m_nMarginY; }

private:
    int m_nMarginX = 3, m_nMarginY = 3;
    int m_nPressOffsetX = 1, m_nPressOffsetY = 1;
    bool m_bFlat = true;
    bool m_bHover = false;
    bool m_bCheckBox = false;
    int m_nAlign = 0;
    bool m_bDrawFlatBorder = true;
    std::array<QColor, 6> m_Colors;
    int m_nChecked = 0;
    std::string m_szURL;
};

// A copy of the image with every pixel that is not the transparent colour turned
// grey (0.299 R + 0.587 G + 0.114 B), or darkened by a quarter.
QImage greyImage(const QImage& image, QRgb transparent);
QImage darkerImage(const QImage& image, QRgb transparent);
// The colour darkened by factor (0, 1]; unchanged outside.
QColor DarkenColor(QColor color, double factor);

class CImageButton : public QAbstractButton {
public:
    explicit CImageButton(QWidget* parent = nullptr);

    // Two bitmaps from files (each used only when the file exists), with one
    // transparent colour; second may be a path, empty (none), or kImageGrey/kImageDarker.
    int SetBitmapImages(const std::string& first, const std::string& second, QRgb transparent, int variant = 0);
    int SetTransparent(bool on);
    void SetToolTipText(const QString& text) { setToolTip(text); }
    ImageButtonStyle& style() { return m_style; }
    const ImageButtonStyle& style() const { return m_style; }
    bool hasImage(int i) const { return !m_images[size_t(i)].isNull(); }

protected:
    void paintEvent(class QPaintEvent* e) override;
    void enterEvent(class QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void nextCheckState() override;

private:
    ImageButtonStyle m_style;
    std::array<QImage, 2> m_images; // [0] "in", [1] "out"; transparent pixels cleared
    bool m_bTransparent = false;
};
