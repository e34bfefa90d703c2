#pragma once
// ChannelBar: the row of channel buttons at the top of the main viewer window. The
// 467E family with MULTICH gets a scrolling strip ("DVR" and one button per camera
// channel, with scroll arrows), the 412E two fixed buttons (CH 1, CH 2), other models
// no bar. A press asks the device for another channel ("/SetChannel.cgi"); the
// highlighted button changes only when the stream's frame headers report the new
// channel (SetCurrentChannel, on the decode thread).
//
// Threads: SetCurrentChannel runs on the decode thread and touches no widget: it
// updates the setting and the camera target list (both guarded) and hands the
// button images and the panel re-layout to the GUI thread through the callback the
// dialog installs. SetChannelOnDevice blocks for the request; it runs on the GUI
// thread (button press) or on the pipeline's channel worker. Everything else runs
// on the GUI thread.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "viewer/model/ChannelTable.h"

class CVtxButton;
class QWidget;

namespace core {
struct AppKernel;
struct ReplyStatus;
} // namespace core

namespace viewer {

class ChannelBar {
public:
    static constexpr int kMaxButtons = 19;

    explicit ChannelBar(core::AppKernel& kernel);

    // The dialog's hooks: what a channel change reported by the stream does on the GUI
    // thread (queued by the dialog), and the message box of a failed press.
    std::function<void(uint8_t channel)> onCurrentChannelChanged;
    std::function<void(uint32_t stringId)> showMessage;

    // Creates the model's buttons on parent (set-up, GUI thread); clicks go to
    // onClick with the control id. Returns 1.
    int CreateButtons(QWidget* parent, std::function<void(int controlId)> onClick);
    // Shows and moves the strip's buttons (467E family); the 412E's stay. Returns 1.
    int PlaceButtons();
    // hide: hides every bar button; otherwise shows the bar again. Returns 1.
    int ShowButtons(bool hide);
    // Asks the device for the channel; 1, or 0 after a failed request (with the
    // status of a reply other than 200 in *status when given). Sends only when the
    // bar is enabled, the channel differs from the current one, and the model
    // switches channels (467E family with MULTICH, 412E).
    int SetChannelOnDevice(uint8_t channel, core::ReplyStatus* status = nullptr);
    // The channel a frame reports (decode thread). Returns 1.
    int SetCurrentChannel(uint8_t channel);
    // The images of the shown channel (GUI thread; called through onCurrentChannelChanged).
    void showChannelImages(uint8_t channel);

    // Registers the channel buttons (8410-8426) and the strip's arrows (8427, 8428).
    void registerCommands(class CommandTable& table);

    // A press of 8410-8426: the slave list first, then the channel (GUI thread).
    void OnChannelButton(int controlId);
    void OnChannelScrollLeft();
    void OnChannelScrollRight();

    int GetChannelCount() const;
    int GetFirstVisible(int position) const;
    int GetScrollStep() const;

    bool enabled() const { return m_enabled.load() != 0; }
    int count() const { return m_count; }
    uint8_t currentChannel() const { return m_current.load(); }
    int scrollPosition() const { return m_scroll; }
    CVtxButton* button(int i) const { return i >= 0 && i < m_count ? m_buttons[size_t(i)] : nullptr; }
    const ChannelButtonEntry* entry(int i) const;

private:
    bool smallWindow() const;
    bool isStrip() const;

    core::AppKernel& k_;
    std::atomic<uint8_t> m_current{0};
    std::atomic<uint32_t> m_enabled{0};
    int m_count = 0;
    int m_scroll = 0;
    ChannelGeometry m_geometry{0, 0, 0, 0, 0};
    std::string m_product;
    const ChannelButtonEntry* m_table = nullptr;
    std::array<CVtxButton*, kMaxButtons> m_buttons{};
};

} // namespace viewer
