#pragma once

#include "core/DeviceRequest.h"
#include "core/StringTable.h"
// The camera image toolbar of the 650C: a narrow skinned tool window at the main
// window's left edge with six zoom-window buttons (full frame and five quarter
// windows) and two flip buttons. The toolbar never decides the state it shows: the
// camera reports its zoom window and flips in the frame headers (WM_CMOS_STATE) and
// the buttons mirror that report; a press only sends the request.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QImage>

class CVtxButton;

namespace viewer {

inline constexpr int kCmosToolBarWidth = 45;
inline constexpr int kCmosToolBarHeight = 300;
inline constexpr int kCmosFirstId = 8600;
inline constexpr int kCmosButtonCount = 8;

// What the camera last reported: zoom window 0-5 (a higher value is kept; then no
// zoom button shows as chosen), horizontal and vertical flip.
struct CmosState {
    uint8_t zoomMode = 0;
    uint8_t hFlip = 0;
    uint8_t vFlip = 0;

    // Takes a report byte (bits 0-3 zoom window, 0x80 horizontal, 0x40 vertical flip);
    // true when anything changed.
    bool apply(uint8_t report);
};

using CmosParams = std::vector<std::pair<std::string, std::string>>;
// "/OV9653Zoom.cgi": Cookie (when not empty), MODE.
CmosParams CmosZoomParams(int mode, const std::string& cookie);
// "/OV9653Rotate.cgi" from the horizontal (8606) or vertical (8607) button: the
// pressed axis inverted from the last report, the other as reported.
CmosParams CmosRotateParams(bool horizontal, const CmosState& state, const std::string& cookie);

// Where the toolbar's top-left corner stands, in screen coordinates.
// At the set-up: 43 pixels left of where the main window would stand centred in the
// work area (halves of the differences by arithmetic shift, measured from the screen
// origin), top level with that place.
QPoint CmosToolBarStartPos(const QSize& workArea, const QSize& window);
// After every move of the main window: hanging at its left edge and overlapping it
// by 2 pixels, top aligned; also where that puts the toolbar partly off the screen
// (the operator brings it back by moving the main window).
QPoint CmosToolBarFollowPos(const QRect& mainWindow);

class CCmosToolBarDialog : public QWidget {
public:
    explicit CCmosToolBarDialog(QWidget* owner = nullptr);
    ~CCmosToolBarDialog() override;

    // Loads the background and makes the eight buttons; false (no buttons) when the
    // background cannot be loaded.
    bool OnInitDialog();
    // Places the toolbar at its start place for the owner's size in the work area; it
    // stays there until the owner first moves.
    void placeAtStart(const QRect& workArea);
    // Puts the toolbar at the owner's left edge, top aligned.
    void followOwner();

    void SendCmosZoomMode(int mode);
    void OnHorizontalFlip();
    void OnVerticalFlip();
    void OnCmosState(uint8_t report);
    void ShowZoomMode();

    const CmosState& state() const { return m_state; }
    CVtxButton* button(int i) const { return i >= 0 && i < kCmosButtonCount ? m_buttons[size_t(i)] : nullptr; }
    uintptr_t handle() const { return m_handle; }

    // Sends a request (command row, parameters); 1 on success, else 0 with the status
    // of a reply other than 200 in status. Tests may replace it; by default the device
    // request off the user-interface thread.
    std::function<int(uint8_t command, const CmosParams& params, core::ReplyStatus& status)> sendRequest;
    // Shows a string-table message; by default through the viewer hooks.
    std::function<void(uint32_t id)> showMessage;

protected:
    bool event(QEvent* e) override;
    void paintEvent(class QPaintEvent* e) override;
    void keyPressEvent(class QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void send(uint8_t command, const CmosParams& params);

    QWidget* m_owner;
    QPoint m_ownerPos; // the owner's place when last seen; a move is a change of it
    QImage m_background;
    std::array<CVtxButton*, kCmosButtonCount> m_buttons{};
    CmosState m_state;
    uintptr_t m_handle = 0;
};

} // namespace viewer
