#pragma once
// ImageAdjustDialog: the skinned 304 x 196 dialog of brightness, contrast and hue,
// one slider and one number field a value. A thin view over ImageAdjustModel: it
// shows the device's values converted by model family, Default puts the family's
// defaults in (nothing sent), Apply sends the shown values with "/SetColor.cgi"
// (off the GUI thread) and stays open; Close, Esc and the title's close end it.

#include <QDialog>
#include <QImage>

#include <array>
#include <functional>
#include <string>

#include "controls/FramelessDrag.h"
#include "core/DeviceRequest.h"
#include "viewer/model/ImageAdjustModel.h"

class CVtxButton;
class QLineEdit;
class QSlider;

namespace viewer {

class ImageAdjustDialog : public QDialog {
public:
    // device: the values of the "/GetColor.cgi" reply.
    ImageAdjustDialog(const ColourValues& device, ColourFamily family, QWidget* parent = nullptr);

    // Sends the request; 1 or 0, with the status of a reply other than 200 in status.
    // Default: the session's request, off the GUI thread.
    std::function<int(const core::CgiRequest&, core::ReplyStatus& status)> send;
    // Shows a message by string id. Default: a message box.
    std::function<void(uint32_t stringId)> showMessage;

    ColourValues shown() const { return shown_; }
    ColourValues device() const { return device_; }
    QSlider* slider(int i) const { return sliders_[size_t(i)]; }
    QLineEdit* edit(int i) const { return edits_[size_t(i)]; }
    CVtxButton* applyButton() const { return apply_; }
    CVtxButton* closeButton() const { return close_; }
    CVtxButton* defaultButton() const { return default_; }

    void OnOK();
    void OnDefaultButton();

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void setShown(int index, int value);
    void pushToControls();
    int& shownRef(int index);

    ColourFamily family_;
    ColourValues device_;
    ColourValues shown_;
    std::array<QSlider*, 3> sliders_{};
    std::array<QLineEdit*, 3> edits_{};
    CVtxButton* apply_ = nullptr;
    CVtxButton* close_ = nullptr;
    CVtxButton* default_ = nullptr;
    CVtxButton* titleClose_ = nullptr;
    std::array<QImage, 9> skin_;
    bool updating_ = false;
    controls::FramelessDrag drag_{*this};
};

} // namespace viewer
