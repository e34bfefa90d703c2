#pragma once
// A small borderless panel for testing a device's buzzer: LONG BUZZER and SHORT BUZZER
// send "/SetBuzzer.cgi"; a hidden "test multi ch" check box is shown and hidden by
// the panel's own messages. No window of the program opens it.

#include <QWidget>

#include "controls/FramelessDrag.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QPushButton;

namespace core {
struct StreamState;
}

namespace viewer {

// The panel's own messages: 0x1103 shows the check box, 0x1104 hides it; 0x1100-0x1102
// and 0x1105 (posted every 5 s while the video runs) do nothing.
inline constexpr uint32_t kTestPanelShowCheck = 0x1103;
inline constexpr uint32_t kTestPanelHideCheck = 0x1104;
inline constexpr uint32_t kTestPanelVideoTick = 0x1105;

using BuzzerParams = std::vector<std::pair<std::string, std::string>>;

class CDeviceTestDialog : public QWidget {
public:
    // stream: whether the video runs (the 5-second tick).
    explicit CDeviceTestDialog(const core::StreamState& stream, QWidget* parent = nullptr);
    ~CDeviceTestDialog() override;

    void OnLongBuzzer();
    void OnShortBuzzer();
    void OnMultiChannelCheck();

    uint8_t buzzerState() const { return m_nBuzzerState; }
    bool multiChannel() const { return m_bMultiChannel != 0; }
    QCheckBox* multiChannelCheck() const { return m_check; }
    QPushButton* longButton() const { return m_long; }
    QPushButton* shortButton() const { return m_short; }
    uintptr_t handle() const { return m_handle; }
    // Ticks of the 5-second timer that found the video running (posted 0x1105).
    int videoTicks() const { return m_videoTicks; }
    void onTimerTick();

    // Sends "/SetBuzzer.cgi" with the parameters in order; tests may replace it. The
    // result is not used: the panel carries on as if the request had succeeded.
    std::function<void(const BuzzerParams& params)> sendRequest;

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(class QMouseEvent* e) override;
    void mouseMoveEvent(class QMouseEvent* e) override;
    void mouseReleaseEvent(class QMouseEvent* e) override;
    void closeEvent(class QCloseEvent* e) override;

private:
    void send(const char* time, bool cookieFirst);

    const core::StreamState& m_stream;
    QPushButton* m_long = nullptr;
    QPushButton* m_short = nullptr;
    QCheckBox* m_check = nullptr;
    uint32_t m_bMultiChannel = 0;
    uint8_t m_nBuzzerState = 0;
    int m_timerId = 0;
    int m_videoTicks = 0;
    uintptr_t m_handle = 0;
    controls::FramelessDrag m_drag{*this};
};

} // namespace viewer
