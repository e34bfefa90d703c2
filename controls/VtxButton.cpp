/*
 * Joins the Qt widget to the face logic in its core. Owner calls and mouse events go to the core,
 * whose answer decides whether a repaint is asked for. Painting reads the face the core has
 * recorded and chooses nothing itself. Loading and showing go through redrawFace instead, which
 * first puts back the face that the style and state give.
 */
#include "controls/VtxButton.h"

#include "controls/SkinImage.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

CVtxButton::CVtxButton(QWidget* parent) : CVtxButton(&controls::loadSkinImage, parent) {}

CVtxButton::CVtxButton(VtxButtonCore::ImageLoader loader, QWidget* parent)
    : QAbstractButton(parent), m_core(std::move(loader))
{
    setMouseTracking(true); // hover starts with the first move inside, as with leave tracking
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover, false);
}

int CVtxButton::LoadButtonBitmap(const std::string& path, uint16_t style)
{
    const int result = m_core.LoadButtonBitmap(path, style);
    // Redrawn after a failed load too, because the core has by then dropped the images that the
    // recorded face may refer to.
    redrawFace();
    return result;
}

int CVtxButton::LoadButtonBitmap(uint16_t count, const std::vector<std::pair<std::string, std::string>>& pairs,
                                 uint16_t style)
{
    const int result = m_core.LoadButtonBitmap(count, pairs, style);
    redrawFace();
    return result;
}

int CVtxButton::LoadButtonBitmap(std::string flat, std::string focus, std::string selected, uint16_t style)
{
    const int result = m_core.LoadButtonBitmap(std::move(flat), std::move(focus), std::move(selected), style);
    redrawFace();
    return result;
}

int CVtxButton::SetCurrentImage(int index)
{
    const int result = m_core.SetCurrentImage(index);
    // Index -1 only asks for the previous index, so with image 2 current the answer is also 1; the
    // extra repaint then shows the same face.
    faceChanged(result == 1);
    return result;
}

int CVtxButton::PreviousImage()
{
    const int result = m_core.PreviousImage();
    faceChanged(result == 1);
    return result;
}

int CVtxButton::SetState(int state)
{
    const int result = m_core.SetState(state);
    faceChanged(true);
    return result;
}

void CVtxButton::ApplyShape(const CVtxShape& shape)
{
    m_Shape.Copy(shape);
    setMask(m_Shape.CreateRegion(0));
}

void CVtxButton::SetShapeRegion(int kind)
{
    // Built from the size at the time of the call. A later resize does not rebuild the mask, so
    // the button needs its final size first.
    m_Shape.Build(0, 0, width(), height(), kind);
    setMask(m_Shape.CreateRegion(0));
}

void CVtxButton::redrawFace()
{
    m_core.drawItem();
    update();
}

void CVtxButton::faceChanged(bool changed)
{
    if (changed)
        update();
}

QSize CVtxButton::sizeHint() const
{
    // Measured on the face of the style table, not on the one shown, so hovering does not change
    // the hint.
    if (const QImage* image = m_core.resolve(m_core.drawItemFace()))
        return image->size();
    return {16, 16};
}

void CVtxButton::paintEvent(QPaintEvent*)
{
    // The face is the last image blitted; an image that was never loaded draws nothing.
    const QImage* image = m_core.resolve(m_core.shown());
    if (!image)
        return;
    QPainter painter(this);
    // One bitmap pixel per logical pixel, copied from the top-left corner and cut
    // at the button's edge; with high-DPI scaling off (controls::disableHighDpiScaling)
    // that is one device pixel.
    const int w = std::min(width(), image->width());
    const int h = std::min(height(), image->height());
    painter.drawImage(QPoint(0, 0), *image, QRect(0, 0, w, h));
}

void CVtxButton::mouseMoveEvent(QMouseEvent* event)
{
    QAbstractButton::mouseMoveEvent(event);
    const QPoint p = event->position().toPoint();
    faceChanged(m_core.mouseMove(p.x(), p.y(), width(), height()));
}

void CVtxButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    // Hover starts here even if the pointer enters and then rests; a move that follows finds it on
    // and repaints nothing.
    const QPoint p = event->position().toPoint();
    faceChanged(m_core.mouseMove(p.x(), p.y(), width(), height()));
}

void CVtxButton::leaveEvent(QEvent* event)
{
    faceChanged(m_core.mouseLeave());
    QAbstractButton::leaveEvent(event);
}

void CVtxButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        faceChanged(m_core.leftButtonDown());
    QAbstractButton::mousePressEvent(event);
}

void CVtxButton::mouseReleaseEvent(QMouseEvent* event)
{
    // The core goes first because the base class emits clicked: a face set by a slot would
    // otherwise be overwritten with the flat one.
    if (event->button() == Qt::LeftButton)
        faceChanged(m_core.leftButtonUp());
    QAbstractButton::mouseReleaseEvent(event);
}

void CVtxButton::showEvent(QShowEvent* event)
{
    QAbstractButton::showEvent(event);
    redrawFace();
}
