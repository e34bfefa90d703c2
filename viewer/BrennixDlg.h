#pragma once
// CBrennixDlg: the main viewer window. A frameless, skinned window in one of the
// layouts of LayoutTable, with the live video painted at the layout's video
// rectangle, a status line, an info box, the title-bar buttons, the main button bar,
// the channel bar and the camera control panel that folds out below the picture.
//
// Threads: the widget lives on the GUI thread. Worker threads reach it only through
// ViewerHooksQt (queued invocations, in order) and the program's posted window
// messages; the frame painter runs on the kernel-message thread and hands its
// picture over through PainterSink, which queues it here. Nothing on a worker ever
// waits for the GUI thread.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "controls/FramelessDrag.h"
#include "viewer/ChannelBar.h"
#include "viewer/MainButtonBar.h"
#include "viewer/model/CommandTable.h"
#include "viewer/model/FramePainter.h"
#include "viewer/model/FrameSlot.h"
#include "viewer/model/PanelState.h"

class CVtxButton;

namespace core {
struct AppKernel;
}

namespace viewer {

// Control ids of the window's own buttons.
inline constexpr int kIdTitleMinimize = 8200;
inline constexpr int kIdTitleFullScreen = 8201;
inline constexpr int kIdTitleClose = 8202;
inline constexpr int kIdTitleAppInfo = 8203;
inline constexpr int kIdFoldOut = 8192;
inline constexpr int kIdFoldIn = 8193;
inline constexpr int kIdPower = 8311;

class CBrennixDlg : public QWidget, public PainterSink {
public:
    explicit CBrennixDlg(core::AppKernel& kernel, PainterSources sources = {}, QWidget* parent = nullptr);
    ~CBrennixDlg() override;

    // The set-up: device information, configuration reads, layout, buttons, and the
    // start of the stream and of the session lifetime. 1 when it ran to the end, 0
    // when it stopped early (the window then stays as far as it was built).
    int OnInitDialog();
    // The ordered shut-down: recorders, session and process resources, settings, then
    // the window goes. Every close path ends here.
    bool DestroyWindow();
    bool isDestroyed() const { return m_destroyed; }
    // Called once the window has gone (the modal run ends).
    std::function<void()> onFinished;
    // What other subsystems add: the pacing timer's start (set-up) and the channel
    // number of the last frame record (the channel box).
    std::function<void(const std::string& productId)> startPacingTimer;
    std::function<int()> lastFrameChannel;
    // Opens the configuration sheet, or closes it when it is open (SYSTEM CONFIG,
    // after the sections were read). Not set: the command only reads the sections.
    std::function<void()> openOrCloseConfigSheet;
    // Called after the window moved (windows that hang at its edge follow it).
    std::function<void(const QRect& frame)> onMoved;
    // Commands and window messages: the window's own and those each feature
    // registers from its own file. Every button id and own message goes through it.
    CommandTable& commands() { return m_commands; }
    core::AppKernel& kernel() { return k_; }

    // Status line; dropped in full screen. GUI thread.
    int SetStatusText(const std::string& text);
    void clearSecondaryStatusTexts();
    // The program's own window messages of the main dialog.
    void OnInfoRefresh();
    void OnShowStatus(uintptr_t wParam, intptr_t lParam);
    void OnShowMessageBox(uint32_t stringId);
    void OnLifetimeClose();

    // Layout and skins.
    int LoadSkinBitmaps();
    int LoadTitleAndPanelBitmaps(int mode, int all);
    int LoadPanelBitmaps(int skinSlot);
    int ReloadPanelLayout(int skinSlot);
    int LayoutControls();
    int ChangeItemPositionForDeviceModified();
    void OnCameraToolButton();     // 8192: fold out
    void OnCameraToolButtonDown(); // 8193: fold in
    // Applies the fold buttons, panel keys and outline that decidePanelState gives
    // for the event in the window's present state.
    void applyPanelState(PanelEvent event);

    // Title-bar commands.
    void OnTitleMinimize();
    void OnTitleFullScreen();
    void OnTitleClose();
    void OnFitScreen();
    void leaveFullScreen();

    // A message box (string-table text or literal); never waits for the operator.
    // Tests replace the handler.
    std::function<void(const QString& text)> messageBoxHandler;
    void showMessageText(const QString& text);
    void showMessageId(uint32_t stringId);

    // PainterSink: any thread; each queues to the GUI thread.
    void showFrame(const QImage& image, bool fullScreen, bool enterFullScreen) override;
    void setStatusText(const std::string& text) override;
    void setSecondaryTexts(const std::string& status2, const std::string& alarmInput) override;

    FramePainter& painter() { return *m_painter; }
    ChannelBar& channelBar() { return m_channelBar; }
    MainButtonBar& mainButtonBar() { return m_mainBar; }
    CVtxButton* control(int controlId) const;
    CVtxButton* panelButton(int entry) const;

    // State readers (tests, screenshots).
    QString statusText() const { return m_strStatus; }
    QString status2Text() const { return m_strStatus2; }
    QString alarmInputText() const { return m_strAlarmInput; }
    QRect videoRect() const;
    // The picture on the window (GUI thread).
    const QImage& currentFrame() const { return m_frame; }
    bool fullScreen() const { return m_painter->m_bFullScreen.load() != 0; }
    bool panelExpanded() const { return m_bPanelExpanded != 0; }
    int userLevelIndex() const { return m_userLevelIndex; }
    QRect workArea() const { return m_rcWorkArea; }
    // Frames the painter handed over, frames replaced before the GUI took them, and
    // frames the GUI thread put on the window.
    uint64_t framesOffered() const { return m_frameSlot.offered(); }
    uint64_t framesReplaced() const { return m_frameSlot.replaced(); }
    uint64_t framesPainted() const { return m_framesPainted.load(); }

    // The window's rounded outline for a size and corner ellipse.
    static QRegion roundedRegion(int width, int height, int ellipse);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

private:
    struct SkinSlot {
        QImage background;
        QImage backgroundEx;
        QImage statusBar;
    };

    void dispatchAppMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    void takeFrame();
    void takeSecondaryTexts();
    void enterFullScreenNow();
    CVtxButton* makeButton(int controlId, const QRect& rect, bool visible, const QString& tip);
    void onCommand(int controlId);
    void registerOwnCommands();
    void placePanelButtons(bool userLimitsByPrivilege);
    void hidePanelButtons();
    void setWindowRect(bool expanded, int ellipse);
    void centreWindow();
    void invalidatePanelArea();
    bool userMaySeeFlag(uint16_t flags) const;
    bool rowEnables(int position) const;
    int currentClass() const;
    int skinSlot() const;
    void drawStretched(class QPainter& p, const QImage& image, const QRect& target);

    core::AppKernel& k_;
    CommandTable m_commands;
    std::unique_ptr<FramePainter> m_painter;
    ChannelBar m_channelBar;
    MainButtonBar m_mainBar;

    // Members the handlers read even after an early stop of the set-up: all start
    // with their empty values here.
    QRect m_rcWorkArea;
    uint32_t m_bPanelExpanded = 0;
    bool m_setUpDone = false;
    bool m_destroyed = false;
    bool m_destroying = false;
    int m_userLevelIndex = 3;
    uint8_t m_retrState = 0;
    QString m_strStatus;
    QString m_strStatus2;
    QString m_strAlarmInput;
    // The secondary texts as last handed over by the painter, which hands them over
    // with every frame: the GUI thread is woken only when they differ from what the
    // window shows or is about to show (a clear empties them too).
    std::mutex m_handedTextsMutex;
    std::string m_handedStatus2;
    std::string m_handedAlarmInput;
    std::array<SkinSlot, 6> m_skin;
    QImage m_onlineUserIcon;
    QImage m_alarmIcon;
    std::map<int, CVtxButton*> m_controls;
    std::array<CVtxButton*, 68> m_panel{};
    std::array<bool, 68> m_panelLoaded{};

    // The latest painted frame handed over by the painter.
    FrameSlot m_frameSlot;
    QImage m_frame; // GUI thread: the picture on the window
    bool m_frameFullScreen = false;
    std::atomic<uint64_t> m_framesPainted{0};

    // A press on a free spot drags the frameless window.
    controls::FramelessDrag m_drag{*this};
    QPoint m_mouse;
    uintptr_t m_handle = 0;
};

} // namespace viewer
