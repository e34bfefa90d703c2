/*
 * Draws a push button with icons, bitmaps, caption, hover effect and drop-down menu, and acts on
 * its clicks. ImageButtonStyle holds the state and the rules without touching a widget: colours,
 * border lines, image placement and hover changes. CImageButton feeds it mouse and focus events,
 * repaints when it reports a change, and asks it at paint time what to draw. Images are prepared
 * when they are set, as a pair: entry 0 for the hovered or pressed look and entry 1, if present,
 * for the resting look. A click goes to the check box, the menu or the link, in that order of
 * preference.
 */
#include "controls/ImageButton.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <filesystem>

#include "controls/SkinImage.h"

// The value selects the case in placeImage; a refused value leaves the former alignment in force.
int ImageButtonStyle::SetImageAlign(int align)
{
    if (align < 0 || align > 3)
        return IBR_BAD_ALIGN;
    m_nAlign = align;
    return IBR_OK;
}

// Sets how far a pressed button's content shifts: one pixel right and down for style 0, two pixels
// down for style 1.
int ImageButtonStyle::SetPressStyle(int style)
{
    if (style == 0) {
        m_nPressOffsetX = 1;
        m_nPressOffsetY = 1;
    } else if (style == 1) {
        m_nPressOffsetX = 0;
        m_nPressOffsetY = 2;
    } else {
        return IBR_BAD_PRESS_STYLE;
    }
    return IBR_OK;
}

int ImageButtonStyle::SetButtonColor(int index, QColor color)
{
    if (index < 0 || index > 5)
        return IBR_BAD_COLOR_INDEX;
    m_Colors[size_t(index)] = color;
    return IBR_OK;
}

int ImageButtonStyle::GetButtonColor(int index, QColor& color) const
{
    if (index < 0 || index > 5)
        return IBR_BAD_COLOR_INDEX;
    color = m_Colors[size_t(index)];
    return IBR_OK;
}

// Lightens (shade above 0) or darkens one colour by the same amount in each channel, which keeps
// the differences between the channels.
int ImageButtonStyle::ShiftButtonColor(int index, int shade)
{
    if (index < 0 || index > 5)
        return IBR_BAD_COLOR_INDEX;
    if (shade < -255 || shade > 255)
        return IBR_WRONG_CALL;
    QColor& c = m_Colors[size_t(index)];
    int amount = shade;
    // One common amount that keeps every channel within 0..255.
    const int hi = std::max({c.red(), c.green(), c.blue()});
    const int lo = std::min({c.red(), c.green(), c.blue()});
    // The amount is cut to the room left. (240, 240, 240) with +30 has room for 15 and becomes
    // white; (10, 100, 200) with -30 can lose just 10 and becomes (0, 90, 190).
    if (amount > 0)
        amount = std::min(amount, 255 - hi);
    else
        amount = std::max(amount, -lo);
    c = QColor(c.red() + amount, c.green() + amount, c.blue() + amount);
    return IBR_OK;
}

void ImageButtonStyle::SetDefaultColors()
{
    const QColor face(0xF0, 0xF0, 0xF0), text(0, 0, 0);
    // The six slots are laid out as pairs, a background at the even index and its text colour at
    // the odd one.
    for (int i = 0; i < 6; ++i)
        m_Colors[size_t(i)] = (i % 2 == 0) ? face : text;
}

// Has no effect on a button that is not a check box, yet still reports success.
int ImageButtonStyle::SetChecked(int checked)
{
    if (m_bCheckBox)
        m_nChecked = checked != 0 ? 1 : 0;
    return IBR_OK;
}

// A longer link is cut to its first 259 bytes without any report.
void ImageButtonStyle::SetLink(const std::string& url) { m_szURL = url.substr(0, 259); }

void ImageButtonStyle::click()
{
    if (m_bCheckBox)
        m_nChecked = m_nChecked ? 0 : 1;
}

// Splits the style bits into type and flags. A default push button is stored as a plain push
// button plus m_bDefault, so later code has one push type to deal with.
void ImageButtonStyle::PreSubclassWindow(uint32_t style)
{
    m_nButtonType = int(style & kButtonTypeMask);
    if (style & kButtonCheckBit)
        m_bCheckBox = true;
    if (uint32_t(m_nButtonType) == kButtonDefaultPush) {
        m_bDefault = true;
        m_nButtonType = int(kButtonPush);
    }
}

// Changes the default mark only; the button type stays as PreSubclassWindow set it, and other
// types leave the mark alone.
void ImageButtonStyle::OnSetStyle(uint32_t style)
{
    const uint32_t type = style & kButtonTypeMask;
    if (type == kButtonDefaultPush)
        m_bDefault = true;
    else if (type == kButtonPush)
        m_bDefault = false;
}

// Updates the hover state and returns true only if it changed, which tells the caller to repaint.
bool ImageButtonStyle::mouseMove(bool overButton, bool leftHeld, bool appActive)
{
    // With the left button held, hover cannot begin, so a drag that started elsewhere does not
    // light up the buttons it crosses. A hover already on may still end.
    if ((leftHeld && !m_bHover) || !m_bFlat)
        return false;
    if (overButton && (m_bAlwaysTrack || appActive)) {
        if (m_bHover)
            return false;
        m_bHover = true;
        return true;
    }
    // Reached when the pointer is off the button, or when the application is inactive and the
    // button does not always track.
    return cancelHover();
}

bool ImageButtonStyle::cancelHover()
{
    if (!m_bFlat || !m_bHover)
        return false;
    m_bHover = false;
    return true;
}

// Returns the border as a list of coloured lines, empty when there is none to draw. A flat button
// has a border only while pressed or hovered, and only if flat borders are on. For a 20 by 10 area
// at the origin R is 20 and B is 10, so R - 1 and B - 1 name the last pixels.
std::vector<BevelLine> ImageButtonStyle::borderLines(const QRect& r, bool pressed) const
{
    // Right and bottom as the window system counts them: one past the last pixel.
    const int L = r.left(), T = r.top(), R = r.left() + r.width(), B = r.top() + r.height();
    using C = BevelShade;
    if (pressed) {
        if (!m_bFlat)
            return {{C::Shadow, {L, T}, {R - 1, T}},
                    {C::Shadow, {R - 1, T}, {R - 1, B - 1}},
                    {C::Shadow, {R - 1, B - 1}, {L, B - 1}},
                    {C::Shadow, {L, B - 1}, {L, T}}};
        if (!m_bDrawFlatBorder)
            return {};
        // Sunken: shadow top-left, highlight bottom-right.
        return {{C::Shadow, {L, B - 2}, {L, T}},
                {C::Shadow, {L, T}, {R - 2, T}},
                {C::Highlight, {L, B - 1}, {R - 1, B - 1}},
                {C::Highlight, {R - 1, B - 1}, {R - 1, T}}};
    }
    // The order counts: the lines are drawn in sequence and the bottom-left corner belongs to both
    // a highlight and a dark line, so the dark one drawn later wins.
    if (!m_bFlat) {
        // Each line runs up to, not including, its end point.
        return {{C::Highlight, {L, B - 1}, {L, T + 1}},      {C::Highlight, {L, T}, {R - 1, T}},
                {C::Light, {L + 1, B - 1}, {L + 1, T + 2}},  {C::Light, {L + 1, T + 1}, {R - 1, T + 1}},
                {C::DarkShadow, {L, B - 1}, {R - 2, B - 1}}, {C::DarkShadow, {R - 1, B - 1}, {R - 1, T}},
                {C::Shadow, {L + 1, B - 2}, {R - 3, B - 2}}, {C::Shadow, {R - 2, B - 2}, {R - 2, T + 1}}};
    }
    if (m_bHover && m_bDrawFlatBorder)
        // Raised: highlight top-left, shadow bottom-right.
        return {{C::Highlight, {L, B - 2}, {L, T}},
                {C::Highlight, {L, T}, {R - 2, T}},
                {C::Shadow, {L, B - 1}, {R - 1, B - 1}},
                {C::Shadow, {R - 1, B - 1}, {R - 1, T}}};
    return {};
}

// Picks the entry of the image pair. Entry 0 serves pressed and hovered, entry 1 rest; without a
// second image entry 0 serves for everything. A check box does not change its image on hover.
int ImageButtonStyle::imageIndex(bool pressed, bool haveSecond) const
{
    if (pressed || (!m_bCheckBox && m_bHover))
        return 0;
    return haveSecond ? 1 : 0;
}

// Returns where the w by h image goes and takes its space out of caption, so it must run before
// the text is drawn. Without a caption, alignments 0, 1 and 2 all centre the image.
QRect ImageButtonStyle::placeImage(bool hasCaption, const QRect& item, QRect& caption, bool pressed, int w, int h) const
{
    QRect image = item;
    switch (m_nAlign) {
    case 0:
        if (!hasCaption) {
            image.setLeft(item.left() + (item.width() - w) / 2);
        } else {
            // Image on the left: with a margin of 4 and a width of 16 it covers x 4 to 19, and the
            // caption begins at 20.
            image.setLeft(item.left() + m_nMarginX);
            caption.setLeft(caption.left() + w + m_nMarginX);
        }
        image.setTop(item.top() + (item.height() - h) / 2);
        break;
    case 1:
        image.setLeft(item.left() + (item.width() - w) / 2);
        if (!hasCaption) {
            image.setTop(item.top() + (item.height() - h) / 2);
        } else {
            // Image on top: the caption gives up the image's height, but not the margin.
            image.setTop(item.top() + m_nMarginY);
            caption.setTop(caption.top() + h);
        }
        break;
    case 2:
        if (!hasCaption) {
            image.setLeft(item.left() + (item.width() - w) / 2);
        } else {
            // Image on the right: in an item 100 wide, with a margin of 4 and an image of 16, the
            // caption keeps x 4 to 79 and the image starts at 80. The left edge is set first
            // because setLeft changes the width that the next line reads.
            caption.setLeft(item.left() + m_nMarginX);
            caption.setWidth(caption.width() - w - m_nMarginX);
            image.setLeft(item.right() + 1 - w - m_nMarginX);
        }
        image.setTop(item.top() + (item.height() - h) / 2);
        break;
    // Alignment 3 leaves the image in the item's top-left corner and the caption at full size, so
    // the text lies over the image.
    default: break;
    }
    // setLeft and setTop move one edge and so stretch or shrink the rectangle; the real size is
    // restored only here.
    image.setSize(QSize(w, h));
    if (pressed && !m_bCheckBox)
        image.translate(m_nPressOffsetX, m_nPressOffsetY);
    return image;
}

// Hover and press take precedence over focus. captionColor tests in the same order, so background
// and text come from the same pair.
QColor ImageButtonStyle::backgroundColor(bool pressed, bool focused) const
{
    if (m_bHover || pressed)
        return m_Colors[IBC_BK_IN];
    return focused ? m_Colors[IBC_BK_FOCUS] : m_Colors[IBC_BK_OUT];
}

QColor ImageButtonStyle::captionColor(bool pressed, bool focused) const
{
    if (m_bHover || pressed)
        return m_Colors[IBC_FG_IN];
    return focused ? m_Colors[IBC_FG_FOCUS] : m_Colors[IBC_FG_OUT];
}

// Makes a grey copy. Pixels of the transparent colour stay as they are, so that withMask can still
// find them afterwards; alpha is kept and is ignored in the colour comparison.
QImage greyImage(const QImage& image, QRgb transparent)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = out.pixel(x, y);
            if ((p & 0xFFFFFF) == (transparent & 0xFFFFFF) || qAlpha(p) == 0)
                continue;
            // Weighted by how bright each primary looks: pure red (255, 0, 0) becomes grey 76.
            const int g = int(0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p));
            out.setPixel(x, y, qRgba(g, g, g, qAlpha(p)));
        }
    return out;
}

// Takes a quarter off each channel, so 200 becomes 150, and skips the same pixels as greyImage.
QImage darkerImage(const QImage& image, QRgb transparent)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = out.pixel(x, y);
            if ((p & 0xFFFFFF) == (transparent & 0xFFFFFF) || qAlpha(p) == 0)
                continue;
            auto d = [](int c) { return int(c - 0.25 * c); };
            out.setPixel(x, y, qRgba(d(qRed(p)), d(qGreen(p)), d(qBlue(p)), qAlpha(p)));
        }
    return out;
}

// Takes the given share off each channel: factor 0.25 turns 200 into 150, and 1.0 gives black. The
// returned colour is opaque, except when the factor is refused and the colour comes back
// unchanged.
QColor DarkenColor(QColor color, double factor)
{
    // Written as a negated range so that a NaN is refused too.
    if (!(factor > 0.0 && factor <= 1.0))
        return color;
    auto d = [factor](int c) { return int(c - c * factor); };
    return QColor(d(color.red()), d(color.green()), d(color.blue()));
}

// Builds the disabled look: the dark parts of the image as a shadow shape, with a highlight copy
// one pixel to the lower right. The rest stays transparent.
QImage embossedImage(const QImage& image, QColor highlight, QColor shadow)
{
    const QImage src = image.convertToFormat(QImage::Format_ARGB32);
    // One pixel wider and higher, to hold the shifted highlight.
    QImage out(src.width() + 1, src.height() + 1, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    auto dark = [&](int x, int y) {
        const QRgb p = src.pixel(x, y);
        // As drawn on white: a transparent pixel is white.
        const int a = qAlpha(p);
        // Black at alpha 128 comes out as 127 and counts as dark; at alpha 100 it comes out as 155
        // and does not.
        auto onWhite = [a](int c) { return (c * a + 255 * (255 - a)) / 255; };
        const int lum = int(0.299 * onWhite(qRed(p)) + 0.587 * onWhite(qGreen(p)) + 0.114 * onWhite(qBlue(p)));
        return lum < 128;
    };
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x)
            if (dark(x, y))
                out.setPixel(x + 1, y + 1, highlight.rgba());
    // A second full pass, because the shadow must cover the highlight wherever both fall on one
    // pixel.
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x)
            if (dark(x, y))
                out.setPixel(x, y, shadow.rgba());
    return out;
}

namespace {

// The image with its transparent colour made fully transparent (the mask of the
// two-step copy).
QImage withMask(const QImage& image, QRgb transparent)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x)
            if ((out.pixel(x, y) & 0xFFFFFF) == (transparent & 0xFFFFFF))
                out.setPixel(x, y, 0);
    return out;
}

// Without a size the icon's first available size is used, or 32 by 32 if it lists none.
QImage iconImage(const QIcon& icon, QSize size = {})
{
    if (icon.isNull())
        return {};
    if (!size.isValid()) {
        const QList<QSize> sizes = icon.availableSizes();
        size = sizes.isEmpty() ? QSize(32, 32) : sizes.first();
    }
    return icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage resourceImage(const ImageResource& res, QSize size = {})
{
    if (res.id.empty())
        return {};
    QImage img = controls::loadSkinImage(res.id);
    // The default QSize is invalid and means the image's own size. A given size is met exactly,
    // even if that distorts the picture.
    if (!img.isNull() && size.isValid() && img.size() != size)
        img = img.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return img.isNull() ? img : img.convertToFormat(QImage::Format_ARGB32);
}

// A missing file gives a null image without calling the loader.
QImage existingFileImage(const std::string& path)
{
    if (path.empty() || !std::filesystem::exists(controls::skinFilePath(path)))
        return {};
    return controls::loadSkinImage(path);
}

// The names cross over here: the bevel's Shadow is the palette's Dark, and its DarkShadow is the
// palette's Shadow.
QColor paletteColor(const QWidget& w, BevelShade c)
{
    switch (c) {
    case BevelShade::Highlight: return w.palette().color(QPalette::Light);
    case BevelShade::Light: return w.palette().color(QPalette::Midlight);
    case BevelShade::DarkShadow: return w.palette().color(QPalette::Shadow);
    case BevelShade::Shadow: return w.palette().color(QPalette::Dark);
    }
    return {};
}

} // namespace

CImageButton::CImageButton(QWidget* parent) : QAbstractButton(parent)
{
    // Without tracking, move events would arrive only while a button is held, and hover could not
    // follow the pointer.
    setMouseTracking(true);
    connect(this, &QAbstractButton::clicked, this, [this] { OnClicked(); });
}

CImageButton::~CImageButton() = default;

void CImageButton::repaintIf(bool repaint)
{
    if (repaint)
        update();
}

// Replaces both icons. The old pair is dropped first, so a failed load leaves the button without
// icons, and without a repaint. The grey and darker variants are derived from the first icon and
// ignore the second.
int CImageButton::setIcons(const QImage& in, const QImage& out, int variant, bool repaint)
{
    m_icons = {};
    if (in.isNull())
        return IBR_LOAD_FAILED;
    m_icons[0] = in.convertToFormat(QImage::Format_ARGB32);
    // An icon's grey or darker copy leaves its black (and its transparent) pixels.
    if (variant == kImageGrey)
        m_icons[1] = greyImage(m_icons[0], qRgb(0, 0, 0));
    else if (variant == kImageDarker)
        m_icons[1] = darkerImage(m_icons[0], qRgb(0, 0, 0));
    else if (!out.isNull())
        m_icons[1] = out.convertToFormat(QImage::Format_ARGB32);
    repaintIf(repaint);
    return IBR_OK;
}

int CImageButton::SetIconImages(const ImageResource& in, QSize inSize, const ImageResource& out, QSize outSize,
                                int variant, bool repaint)
{
    return setIcons(resourceImage(in, inSize), resourceImage(out, outSize), variant, repaint);
}

int CImageButton::SetIconImages(const ImageResource& in, const ImageResource& out, int variant, bool repaint)
{
    return setIcons(resourceImage(in), resourceImage(out), variant, repaint);
}

int CImageButton::SetIconImages(const std::string& inPath, const std::string& outPath, int variant, bool repaint)
{
    return setIcons(existingFileImage(inPath), existingFileImage(outPath), variant, repaint);
}

int CImageButton::SetIconImages(const QIcon& in, const QIcon& out, int variant, bool repaint)
{
    const QImage first = iconImage(in);
    // The second icon is requested in the size the first one came out with, so that the picture
    // does not jump on hover.
    return setIcons(first, iconImage(out, first.size()), variant, repaint);
}

// Bitmap counterpart of setIcons, with a transparent colour for each picture. The grey or darker
// copy is made before masking, while that colour is still recognisable.
int CImageButton::setBitmaps(const QImage& first, QRgb firstTransparent, const QImage& second, QRgb secondTransparent,
                             int variant, bool repaint)
{
    m_images = {};
    if (first.isNull())
        return IBR_LOAD_FAILED;
    m_images[0] = withMask(first, firstTransparent);
    if (variant == kImageGrey)
        m_images[1] = withMask(greyImage(first, firstTransparent), firstTransparent);
    else if (variant == kImageDarker)
        m_images[1] = withMask(darkerImage(first, firstTransparent), firstTransparent);
    else if (!second.isNull())
        m_images[1] = withMask(second, secondTransparent);
    repaintIf(repaint);
    return IBR_OK;
}

int CImageButton::SetBitmapImages(const std::string& first, const std::string& second, QRgb transparent, int variant)
{
    m_images = {};
    const QImage a = existingFileImage(first);
    if (a.isNull())
        return IBR_LOAD_FAILED;
    QImage b;
    // A second file that does not exist is simply left out, but one that exists and cannot be
    // loaded makes the call fail with both images cleared.
    if (variant != kImageGrey && variant != kImageDarker && !second.empty()
        && std::filesystem::exists(controls::skinFilePath(second))) {
        b = controls::loadSkinImage(second);
        if (b.isNull())
            return IBR_LOAD_FAILED;
    }
    return setBitmaps(a, transparent, b, transparent, variant, true);
}

int CImageButton::SetBitmapImages(const ImageResource& first, const ImageResource& second, QRgb transparent,
                                  int variant, bool repaint)
{
    const QImage a = resourceImage(first);
    if (a.isNull()) {
        m_images = {};
        return IBR_LOAD_FAILED;
    }
    const QImage b = resourceImage(second);
    // Stricter than the file variant: a second picture that is named must load, unless the variant
    // derives it from the first.
    if (!second.id.empty() && b.isNull() && variant != kImageGrey && variant != kImageDarker) {
        m_images = {};
        return IBR_LOAD_FAILED;
    }
    return setBitmaps(a, transparent, b, transparent, variant, repaint);
}

int CImageButton::SetBitmapImages(const QImage& first, QRgb firstTransparent, const QImage& second,
                                  QRgb secondTransparent, int variant, bool repaint)
{
    return setBitmaps(first, firstTransparent, second, secondTransparent, variant, repaint);
}

void CImageButton::SetFlatStyle(bool flat, bool repaint)
{
    m_style.SetFlatStyle(flat);
    repaintIf(repaint);
}

void CImageButton::SetFlatBorder(bool on, bool repaint)
{
    m_style.SetFlatBorder(on);
    repaintIf(repaint);
}

void CImageButton::SetFlatFocus(bool on, bool repaint)
{
    m_style.SetFlatFocus(on);
    repaintIf(repaint);
}

int CImageButton::SetCaptionFont(int tenthsOfPoint, const QString& face, bool repaint)
{
    QFont font(face);
    // 85 gives 8.5 points; zero or less keeps the default size of the font.
    if (tenthsOfPoint > 0)
        font.setPointSizeF(tenthsOfPoint / 10.0);
    m_font = font;
    repaintIf(repaint);
    return IBR_OK;
}

int CImageButton::SetTransparent(bool on, bool repaint)
{
    m_bTransparent = on;
    m_background = {}; // the next drawing takes a fresh copy
    repaintIf(repaint);
    return IBR_OK;
}

// Cuts this button's area out of a picture of the parent, given in the parent's coordinates.
// SetTransparent(true) must come first: it is required here, and it also discards an earlier copy.
int CImageButton::CaptureBackground(const QImage& parentPixels)
{
    if (!m_bTransparent || parentPixels.isNull())
        return IBR_WRONG_CALL;
    m_background = QPixmap::fromImage(parentPixels.copy(QRect(geometry().topLeft(), size())));
    return IBR_OK;
}

// Resets all six colours, so colours set through SetButtonColor are lost and have to be set again.
void CImageButton::OnSysColorChange()
{
    m_background = {};
    m_style.SetDefaultColors();
    update();
}

void CImageButton::SizeToImage()
{
    m_style.SizeToImage();
    // The icon decides if there is one, else the bitmap; with neither, the button keeps its size.
    const QImage& image = !m_icons[0].isNull() ? m_icons[0] : m_images[0];
    if (!image.isNull())
        resize(image.size());
}

// The old cursor goes first, so after a failed load the button shows the one inherited from its
// parent. An empty id is the way to remove a cursor.
int CImageButton::SetCursorResource(const ImageResource& cursor)
{
    m_cursor.reset();
    unsetCursor();
    if (cursor.id.empty())
        return IBR_OK;
    const QImage image = resourceImage(cursor);
    if (image.isNull())
        return IBR_LOAD_FAILED;
    return SetCursorHandle(QCursor(QPixmap::fromImage(image)));
}

int CImageButton::SetCursorHandle(const QCursor& cursor)
{
    m_cursor = cursor;
    setCursor(cursor);
    return IBR_OK;
}

// Qt shows no tip for an empty text; the real text is kept in m_toolTipText, so the tip can be
// switched on again.
void CImageButton::applyToolTip() { setToolTip(m_toolTipActive ? m_toolTipText : QString()); }

void CImageButton::SetToolTipText(const QString& text, bool activate)
{
    // An empty text changes nothing; ActivateToolTip(false) is what hides the tip.
    if (text.isEmpty())
        return;
    m_toolTipText = text;
    m_toolTipActive = activate;
    applyToolTip();
}

void CImageButton::ActivateToolTip(bool activate)
{
    m_toolTipActive = activate;
    applyToolTip();
}

void CImageButton::EnableBalloonToolTip() { m_dwToolTipStyle |= kToolTipBalloon; }

// Takes ownership of the menu and destroys the previous one. A null menu removes the drop-down,
// though the result is then IBR_LOAD_FAILED.
int CImageButton::SetPopupMenu(std::unique_ptr<QMenu> menu, MenuTarget target, bool repaint)
{
    m_menu.reset();
    m_style.setHasMenu(false);
    m_style.setMenuShown(false);
    if (!menu) {
        repaintIf(repaint);
        return IBR_LOAD_FAILED;
    }
    m_menu = std::move(menu);
    m_menuTarget = std::move(target);
    m_style.setHasMenu(true);
    repaintIf(repaint);
    return IBR_OK;
}

// Only stores the callback; OnClicked calls it each time just before the menu opens.
int CImageButton::SetMenuCallback(MenuCallback window, uint32_t message, intptr_t lParam)
{
    m_menuCallback = std::move(window);
    m_menuCallbackMessage = message;
    m_menuCallbackParam = lParam;
    return IBR_OK;
}

void CImageButton::OnSetStyle(uint32_t style, bool repaint)
{
    m_style.OnSetStyle(style);
    repaintIf(repaint);
}

void CImageButton::OnSetCheck(int state)
{
    m_style.OnSetCheck(state);
    update();
}

// Connected to clicked(), so keyboard activation comes through here as well as the mouse.
void CImageButton::OnClicked()
{
    // The click takes the focus, unless the owner made the button one that takes none.
    if (focusPolicy() != Qt::NoFocus)
        setFocus(Qt::MouseFocusReason);
    if (m_style.checkBox()) {
        m_style.click();
        update();
        return;
    }
    if (m_menu) {
        QMenu* shown = m_menu.get();
        const QList<QAction*> actions = m_menu->actions();
        // If the first entry opens a submenu, that submenu is shown instead of the menu that holds
        // it.
        if (!actions.isEmpty() && actions.first()->menu())
            shown = actions.first()->menu();
        m_style.setMenuShown(true);
        // repaint() draws at once, so the button already shows its new state when the callback
        // runs and the menu opens.
        repaint();
        // The callback receives the very menu about to be shown, so the owner can still adjust its
        // entries.
        if (m_menuCallback)
            m_menuCallback(m_menuCallbackMessage, shown, m_menuCallbackParam);
        const QPoint below = mapToGlobal(QPoint(0, height()));
        QAction* chosen = runMenu ? runMenu(shown, below) : shown->exec(below);
        m_style.setMenuShown(false);
        repaint();
        bool isCommand = false;
        // Only an action whose data converts to an integer counts as a command; isCommand keeps a
        // real command 0 apart from no number at all.
        const int command = chosen ? chosen->data().toInt(&isCommand) : 0;
        if (chosen && isCommand && m_menuTarget) {
            // Posted, as a command message is: the target runs it after this click.
            QMetaObject::invokeMethod(
                this, [target = m_menuTarget, command] { target(command); }, Qt::QueuedConnection);
        }
        return;
    }
    if (!m_style.link().empty())
        QDesktopServices::openUrl(QUrl(QString::fromStdString(m_style.link())));
}

void CImageButton::enterEvent(QEnterEvent* e)
{
    if (m_style.mouseMove(true, QApplication::mouseButtons() & Qt::LeftButton, QApplication::activeWindow() != nullptr))
        update();
    QAbstractButton::enterEvent(e);
}

void CImageButton::mouseMoveEvent(QMouseEvent* e)
{
    QAbstractButton::mouseMoveEvent(e);
    // While a button is held, Qt keeps sending moves from outside the widget, so the position has
    // to be tested.
    const bool over = rect().contains(e->position().toPoint());
    if (m_style.mouseMove(over, e->buttons() & Qt::LeftButton, QApplication::activeWindow() != nullptr))
        update();
}

void CImageButton::leaveEvent(QEvent* e)
{
    if (m_style.cancelHover())
        update();
    QAbstractButton::leaveEvent(e);
}

// Losing the focus also ends the hover look, even with the pointer still over the button.
void CImageButton::focusOutEvent(QFocusEvent* e)
{
    if (m_style.cancelHover())
        update();
    QAbstractButton::focusOutEvent(e);
}

void CImageButton::changeEvent(QEvent* e)
{
    // cancelHover() stands last because it changes the state; it may run only when the window has
    // really lost activation.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow() && m_style.cancelHover())
        update();
    // The captured copy shows the parent in its old colours.
    if (e->type() == QEvent::PaletteChange)
        m_background = {};
    QAbstractButton::changeEvent(e);
}

void CImageButton::mouseDoubleClickEvent(QMouseEvent* e)
{
    // A double click is one more press.
    mousePressEvent(e);
}

// Fills the background, with a black frame first if the style asks for one. rect is shrunk by that
// frame, so border, images and caption drawn later stay inside it.
void CImageButton::DrawBackground(QPainter& p, QRect& rect, bool pressed, bool focused)
{
    if (m_style.framesBackground(focused)) {
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        // A one-pixel pen draws one pixel beyond the rectangle's right and bottom, hence the -1.
        p.drawRect(rect.adjusted(0, 0, -1, -1));
        rect.adjust(1, 1, -1, -1);
    }
    p.fillRect(rect, m_style.backgroundColor(pressed, focused));
}

void CImageButton::DrawBorder(QPainter& p, const QRect& rect, bool pressed)
{
    for (const BevelLine& line : m_style.borderLines(rect, pressed)) {
        p.setPen(QPen(paletteColor(*this, line.color), 1));
        p.drawLine(line.from, line.to);
    }
}

// Draws the icon and leaves in caption the space that remains for the text. A disabled button
// always shows the embossed form.
void CImageButton::DrawIcon(QPainter& p, bool hasCaption, const QRect& item, QRect& caption, bool pressed)
{
    const QImage& icon = m_icons[size_t(m_style.imageIndex(pressed, !m_icons[1].isNull()))];
    const QRect at = m_style.placeImage(hasCaption, item, caption, pressed, icon.width(), icon.height());
    if (isEnabled())
        p.drawImage(at.topLeft(), icon);
    else
        p.drawImage(at.topLeft(),
                    embossedImage(icon, palette().color(QPalette::Light), palette().color(QPalette::Dark)));
}

void CImageButton::DrawBitmap(QPainter& p, bool hasCaption, const QRect& item, QRect& caption, bool pressed)
{
    const QImage& image = m_images[size_t(m_style.imageIndex(pressed, !m_images[1].isNull()))];
    const QRect at = m_style.placeImage(hasCaption, item, caption, pressed, image.width(), image.height());
    // Unlike icons, bitmaps are embossed only if the style says so; otherwise a disabled button
    // shows the normal picture.
    if (!isEnabled() && m_style.embossDisabled())
        p.drawImage(at.topLeft(),
                    embossedImage(image, palette().color(QPalette::Light), palette().color(QPalette::Dark)));
    else
        p.drawImage(at.topLeft(), image); // the transparent pixels show the target
}

void CImageButton::DrawText(QPainter& p, const QString& text, QRect caption, bool pressed, bool focused)
{
    // The text shifts together with the image, and like the image it stays put on a check box.
    if (pressed && !m_style.checkBox())
        caption.translate(m_style.pressOffset());
    if (m_font)
        p.setFont(*m_font);
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    // Disabled text is engraved: a light copy one pixel to the lower right, then the dark text
    // over it.
    if (!isEnabled()) {
        p.setPen(palette().color(QPalette::Light));
        p.drawText(caption.translated(1, 1), flags, text);
        p.setPen(palette().color(QPalette::Dark));
        p.drawText(caption, flags, text);
        return;
    }
    p.setPen(m_style.captionColor(pressed, focused));
    p.drawText(caption, flags, text);
}

// Paints from back to front: background, border, icon, bitmap, text, focus mark. The order also
// carries data, since DrawBackground may shrink item and the image steps narrow caption before
// DrawText uses it.
void CImageButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool pressed = m_style.drawnPressed(isDown());
    const bool focused = hasFocus();
    QRect item = rect();
    if (m_bTransparent) {
        // The parent's pixels: the captured copy, else Qt shows the parent itself.
        if (!m_background.isNull())
            p.drawPixmap(0, 0, m_background);
    } else {
        DrawBackground(p, item, pressed, focused);
    }
    DrawBorder(p, item, pressed);
    QRect caption = item;
    const QString text = this->text();
    // Icon and bitmap are independent; if both are set, both are drawn and each takes its share of
    // the caption.
    if (!m_icons[0].isNull())
        DrawIcon(p, !text.isEmpty(), item, caption, pressed);
    if (!m_images[0].isNull())
        DrawBitmap(p, !text.isEmpty(), item, caption, pressed);
    if (!text.isEmpty())
        DrawText(p, text, caption, pressed, focused);
    if (m_style.drawsFocusRect(focused)) {
        QPen pen(palette().color(QPalette::WindowText), 1, Qt::CustomDashLine);
        // One pixel on and one off gives a dotted line.
        pen.setDashPattern({1, 1});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Measured from the whole widget, not from item, so a background frame does not move it.
        // On a width of 20 it runs from x 3 to 16, which leaves three pixels on either side.
        p.drawRect(rect().adjusted(3, 3, -4, -4));
    }
}
