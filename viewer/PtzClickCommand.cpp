// Click-to-aim (the window's own message after a left press in click-to-aim mode)
// and the "PTZ off" message nothing posts.

#include <QString>

#include "controls/VtxButton.h"
#include "core/AppKernel.h"
#include "core/StringTable.h"
#include "core/WindowMessages.h"
#include "guisupport/OffUiCall.h"
#include "viewer/BrennixDlg.h"
#include "viewer/MainCommands.h"
#include "viewer/model/LayoutTable.h"
#include "viewer/model/PtzAim.h"

namespace viewer {

namespace {

constexpr uint16_t kMarkerFrames = 4;

// Turns the stored click position into a grid cell and a marker position, then sends the cell.
// When ptzAimCell gives no result, the old marker stays and nothing is sent.
void OnPtzClick(CBrennixDlg& d)
{
    core::AppKernel& k = d.kernel();
    const LayoutRect v = LayoutView(k.LayoutMode.load()).video();
    AimInput in;
    in.x = k.w_ClickMarker[2].load();
    in.y = k.w_ClickMarker[3].load();
    in.video = {v.left, v.top, v.right, v.bottom};
    in.fullScreen = d.fullScreen();
    const QRect w = d.workArea();
    // QRect::right() and bottom() name the last pixel inside, so the far edges are built from
    // width and height: left 0 with width 1920 gives 1920, not 1919.
    in.workArea = {w.left(), w.top(), w.left() + w.width(), w.top() + w.height()};
    in.sizeMode = k.b_SizeMode.load();
    const std::optional<AimResult> aim = ptzAimCell(in);
    if (!aim)
        return;
    // Elements 2 and 3 hold the click, 0 and 1 the marker. The marker is placed before the send,
    // so its position is already set when the countdown starts.
    k.w_ClickMarker[0] = aim->markerX;
    k.w_ClickMarker[1] = aim->markerY;
    const uint8_t cell = aim->cell;
    // A failed send shows its message from the sender; a sent one starts the marker.
    if (controls::runOffUiThread([&k, cell] { return SendPtzAimCommand(k, cell); }) != 0)
        k.w_MarkerCountdown = kMarkerFrames;
}

void OnPtzOff(CBrennixDlg& d)
{
    core::AppKernel& k = d.kernel();
    if (k.C_ControlD.IsCurrentMaster())
        return;
    char on[core::kSplitTextSize], off[core::kSplitTextSize];
    core::SplitResourceString(kIdPtzPower, on, off);
    CVtxButton* key = d.control(kIdPtzPower);
    if (key)
        key->setToolTip(QString::fromUtf8(on));
    k.C_ControlD.MakeCurrent(core::kTargetMaster, 0);
    if (key)
        key->SetCurrentImage(0);
    // Only pointer mode 2 drops to 1; with any other value the exchange fails and the mode stays
    // as it is.
    uint8_t two = 2;
    k.b_PointerMode.compare_exchange_strong(two, 1);
    d.ChangeItemPositionForDeviceModified();
}

} // namespace

void registerPtzClickCommand(CBrennixDlg& d)
{
    d.commands().addMessage(core::WM_PTZ_CLICK, [&d](uint32_t, uintptr_t, intptr_t) { OnPtzClick(d); });
    d.commands().addMessage(core::WM_PTZ_OFF, [&d](uint32_t, uintptr_t, intptr_t) { OnPtzOff(d); });
}

} // namespace viewer
