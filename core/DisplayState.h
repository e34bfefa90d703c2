#pragma once
// What the main dialog shows and how: the video standard and size modes, the display
// layout, the pointer mode and click marker, the frames handed to the motion-area
// editor, the alarm-sound flags, the screen density and language, and the running
// main dialog with its painter's drawing context.
//
// Threading: the main dialog (GUI thread) writes the modes, the layout and the
// pointer state; the show thread, the painter and the session steps read them. Every
// flag and counter is atomic. The motion frame is handed between the painter and the
// editor through dw_Request and h_FrameReady. The shared pointers are set at start-up
// and dropped by ExitProcessResource after every thread has stopped.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/KernelHandle.h"
#include "platform/Messages.h"

namespace viewer {
class CBrennixDlg; // the running main dialog
}

namespace core {

// A loaded language library and the frame painter's drawing context: slots the
// record keeps and releases; nothing fills them yet.
struct LanguageLibrary;
struct PainterContext;

// Frames handed from the painter to the motion-area editor.
struct MotionSetupFrame {
    std::atomic<uint16_t> w_Width{0};
    std::atomic<uint16_t> w_Height{0};
    std::unique_ptr<uint8_t[]> lp_Buffer; // kImageBytes
    std::atomic<uint32_t> dw_Request{0};  // set by the editor, taken by the painter
    SemaphoreHandle h_FrameReady;         // (0, 1)
};

struct DisplayState {
    std::atomic<uint8_t> b_PointerMode{1};                              // 1 normal, 2 click-to-aim
    std::array<std::atomic<uint16_t>, 4> w_ClickMarker{50, 50, 50, 50}; // first two: marker position
    std::atomic<uint16_t> w_MarkerCountdown{0};
    std::atomic<uint8_t> b_VideoMode{0};
    std::atomic<uint8_t> b_SizeMode{0};
    std::atomic<uint8_t> b_PrevSizeMode{0};
    MotionSetupFrame m_MotionSetupFrame;
    std::atomic<uint32_t> dw_AlarmSoundActive{0};
    std::atomic<uint32_t> dw_AlarmAudioStopFlag{0}; // mailbox code 5; nothing sets it
    std::atomic<uint16_t> LayoutMode{0};
    std::atomic<platform::WindowHandle> h_MainDialogHandle{0};
    std::atomic<viewer::CBrennixDlg*> lp_MainDialog{nullptr}; // the running main dialog (viewer's own use)
    std::atomic<uint16_t> w_DpiX{96};
    std::atomic<uint16_t> w_DpiY{96};
    std::atomic<float> f_UiScale{1.0f};
    std::shared_ptr<LanguageLibrary> h_LanguageLibrary; // a loaded language library; none is loaded
    // The frame painter's drawing context (viewer); ExitProcessResource drops it.
    std::shared_ptr<PainterContext> h_PainterContext;
    std::atomic<uint16_t> w_LanguageId{1033};
    std::atomic<uint8_t> b_InfoBoxState{0};
};

} // namespace core
