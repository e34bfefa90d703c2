#pragma once
// CVtxButton: the skinned push button. Its face is one of the bitmaps its owner
// loads, chosen by the style word and the button's state (VtxButtonCore); the
// bitmap is drawn 1:1 from the top-left corner, never scaled, so an image is shown
// in the size of the button. Clicks reach the owner as QAbstractButton::clicked.
//
// All members run on the GUI thread. Worker threads reach a button through the
// viewer's queued hooks, never directly.

#include "controls/VtxButtonCore.h"
#include "controls/VtxShape.h"

#include <QAbstractButton>

#include <string>
#include <utility>
#include <vector>

class CVtxButton : public QAbstractButton {
public:
    explicit CVtxButton(QWidget* parent = nullptr);
    // A button whose images come from another source than the skin folder (tests).
    CVtxButton(VtxButtonCore::ImageLoader loader, QWidget* parent);

    int LoadButtonBitmap(const std::string& path, uint16_t style);
    int LoadButtonBitmap(uint16_t count, const std::vector<std::pair<std::string, std::string>>& pairs, uint16_t style);
    int LoadButtonBitmap(std::string flat, std::string focus, std::string selected, uint16_t style);

    int SetCurrentImage(int index);
    int PreviousImage();
    int SetState(int state);

    // Shaped buttons: the window takes the outline of ring 0.
    void ApplyShape(const CVtxShape& shape);
    void SetShapeRegion(int kind);
    const CVtxShape& shape() const { return m_Shape; }

    // Owners read this to load a button's images only once.
    bool imagesLoaded() const { return m_core.imagesLoaded(); }
    const VtxButtonCore& core() const { return m_core; }

    // A draw request: shows the face of the style table (as after an expose).
    void redrawFace();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void faceChanged(bool changed);

    VtxButtonCore m_core;
    CVtxShape m_Shape;
};
