#include "controls/ImageButton.h"

#include <QDesktopServices>
#include <QEnterEvent>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <filesystem>

#include "controls/SkinImage.h"

int ImageButtonStyle::SetImageAlign(int align)
{
    if (align < 0 || align > 3)
        return IBR_BAD_ALIGN;
    m_nAlign = align;
    return IBR_OK;
}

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
    for (int i = 0; i < 6; ++i)
        m_Colors[size_t(i)] = (i % 2 == 0) ? face : text;
}

int ImageButtonStyle::SetChecked(int checked)
{
    if (m_bCheckBox)
        m_nChecked = checked != 0 ? 1 : 0;
    return IBR_OK;
}

void ImageButtonStyle::SetLink(const std::string& url)
{
    m_szURL = url.substr(0, 259);
}

void ImageButtonStyle::click()
{
    if (m_bCheckBox)
        m_nChecked = m_nChecked ? 0 : 1;
}

int ImageButtonStyle::imageIndex(bool pressed, bool haveSecond) const
{
    if (pressed || (!m_bCheckBox && m_bHover))
        return 0;
    return haveSecond ? 1 : 0;
}

QRect ImageButtonStyle::placeImage(bool hasCaption, const QRect& item, QRect& caption, bool pressed, int w, int h) const
{
    QRect image = item;
    switch (m_nAlign) {
    case 0:
        if (!hasCaption) {
            image.setLeft(item.left() + (item.width() - w) / 2);
        } else {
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
            image.setTop(item.top() + m_nMarginY);
            caption.setTop(caption.top() + h);
        }
        break;
    case 2:
        if (!hasCaption) {
            image.setLeft(item.left() + (item.width() - w) / 2);
        } else {
            caption.setLeft(item.left() + m_nMarginX);
            caption.setWidth(caption.width() - w - m_nMarginX);
            image.setLeft(item.right() + 1 - w - m_nMarginX);
        }
        image.setTop(item.top() + (item.height() - h) / 2);
        break;
    default:
        break;
    }
    image.setSize(QSize(w, h));
    if (pressed && !m_bCheckBox)
        image.translate(m_nPressOffsetX, m_nPressOffsetY);
    return image;
}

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

QImage greyImage(const QImage& image, QRgb transparent)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = out.pixel(x, y);
            if ((p & 0xFFFFFF) == (transparent & 0xFFFFFF) || qAlpha(p) == 0)
                continue;
            const int g = int(0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p));
            out.setPixel(x, y, qRgba(g, g, g, qAlpha(p)));
        }
    return out;
}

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

QColor DarkenColor(QColor color, double factor)
{
    if (!(factor > 0.0 && factor <= 1.0))
        return color;
    auto d = [factor](int c) { return int(c - c * factor); };
    return QColor(d(color.red()), d(color.green()), d(color.blue()));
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

} // namespace

CImageButton::CImageButton(QWidget* parent) : QAbstractButton(parent)
{
    setMouseTracking(true);
}

int CImageButton::SetBitmapImages(const std::string& first, const std::string& second, QRgb transparent, int variant)
{
    m_images = {};
    const std::string path = controls::skinFilePath(first);
    if (!std::filesystem::exists(path))
        return IBR_LOAD_FAILED;
    const QImage a = controls::loadSkinImage(first);
    if (a.isNull())
        return IBR_LOAD_FAILED;
    m_images[0] = withMask(a, transparent);
    if (variant == kImageGrey)
        m_images[1] = withMask(greyImage(a, transparent), transparent);
    else if (variant == kImageDarker)
        m_images[1] = withMask(darkerImage(a, transparent), transparent);
    else if (!second.empty() && std::filesystem::exists(controls::skinFilePath(second))) {
        const QImage b = controls::loadSkinImage(second);
        if (b.isNull())
            return IBR_LOAD_FAILED;
        m_images[1] = withMask(b, transparent);
    }
    update();
    return IBR_OK;
}

int CImageButton::SetTransparent(bool on)
{
    m_bTransparent = on;
    update();
    return IBR_OK;
}

void CImageButton::nextCheckState()
{
    m_style.click();
    if (!m_style.link().empty())
        QDesktopServices::openUrl(QUrl(QString::fromStdString(m_style.link())));
}

void CImageButton::enterEvent(QEnterEvent* e)
{
    m_style.setHover(true);
    update();
    QAbstractButton::enterEvent(e);
}

void CImageButton::leaveEvent(QEvent* e)
{
    m_style.setHover(false);
    update();
    QAbstractButton::leaveEvent(e);
}

void CImageButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const bool pressed = m_style.drawnPressed(isDown());
    const bool focused = hasFocus();
    QRect item = rect();
    if (!m_bTransparent) {
        if (!m_style.flat() && focused) {
            p.setPen(Qt::black);
            p.drawRect(item.adjusted(0, 0, -1, -1));
            item.adjust(1, 1, -1, -1);
        }
        p.fillRect(item, m_style.backgroundColor(pressed, focused));
    }
    if (m_style.drawsBorder(pressed)) {
        const QColor light = palette().color(QPalette::Light), dark = palette().color(QPalette::Dark);
        p.setPen(pressed ? dark : light);
        p.drawLine(item.topLeft(), item.topRight());
        p.drawLine(item.topLeft(), item.bottomLeft());
        p.setPen(pressed ? light : dark);
        p.drawLine(item.bottomLeft(), item.bottomRight());
        p.drawLine(item.topRight(), item.bottomRight());
    }
    QRect caption = item;
    const QString text = this->text();
    if (!m_images[0].isNull()) {
        const QImage& img = m_images[size_t(m_style.imageIndex(pressed, !m_images[1].isNull()))];
        const QRect at = m_style.placeImage(!text.isEmpty(), item, caption, pressed, img.width(), img.height());
        p.drawImage(at.topLeft(), isEnabled() ? img : greyImage(img, 0));
    }
    if (!text.isEmpty()) {
        if (pressed && !m_style.checkBox())
            caption.translate(m_style.pressOffset());
        p.setPen(isEnabled() ? m_style.captionColor(pressed, focused) : palette().color(QPalette::Dark));
        p.drawText(caption, Qt::AlignCenter | Qt::TextWordWrap, text);
    }
}
