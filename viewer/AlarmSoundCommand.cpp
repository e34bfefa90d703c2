// The alarm-sound message (lParam 2 off, any other on) and the click that silences
// the sound: a left press anywhere in the window, on a button too, which then goes
// on to its normal handling.

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <optional>
#include <string_view>
#include <utility>

#include "core/StringTable.h"
#include "core/WindowMessages.h"
#include "guisupport/OffUiCall.h"
#include "viewer/BrennixDlg.h"
#include "viewer/MainCommands.h"
#include "viewer/model/AlarmSoundPlayer.h"

namespace viewer {

namespace {

class AlarmSoundControl final : public QObject {
public:
    AlarmSoundControl(CBrennixDlg& d) : QObject(&d), d_(d), player_(d.kernel()) { qApp->installEventFilter(this); }
    ~AlarmSoundControl() override { qApp->removeEventFilter(this); }

    AlarmSoundPlayer& player() { return player_; }

    // An alarm start reads the sound file afresh (it may be large, or on a slow
    // disk): on a worker, while the window keeps painting and handling its posted
    // messages. A request that arrives meanwhile is kept, the latest only, and
    // carried out when the start is done.
    void request(bool on)
    {
        if (busy_) {
            pending_ = on;
            return;
        }
        busy_ = true;
        for (std::optional<bool> next = on; next; next = std::exchange(pending_, std::nullopt)) {
            if (!*next) {
                player_.off();
                failureShown_ = false;
                continue;
            }
            const int started = controls::runOffUiThread([this] { return player_.on(); });
            if (player_.soundOn()) {
                failureShown_ = false;
            } else if (started != 0 && !failureShown_) {
                // Every frame of a running alarm asks for the sound again; a file that
                // cannot be loaded is reported once per alarm, not with a new box each
                // frame. The box gives the message, then what failed: the file and why.
                failureShown_ = true;
                const std::string_view message = core::LoadResourceString(core::IDS_ALARM_AUDIO_LOAD_FAILED);
                QString text = QString::fromUtf8(message.data(), qsizetype(message.size()));
                if (!player_.failure().empty())
                    text += QLatin1Char('\n') + QString::fromStdString(player_.failure());
                d_.showMessageText(text);
            }
        }
        busy_ = false;
    }

    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton
            && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == &d_ && player_.active())
            player_.silence();
        return false;
    }

private:
    CBrennixDlg& d_;
    AlarmSoundPlayer player_;
    bool busy_ = false;           // a start is loading
    std::optional<bool> pending_; // the request that came meanwhile
    bool failureShown_ = false;   // the load failure of this alarm was reported
};

} // namespace

void registerAlarmSoundCommand(CBrennixDlg& d)
{
    auto* control = new AlarmSoundControl(d);
    d.commands().addMessage(core::WM_POSTALARMAUDIO,
                            [control](uint32_t, uintptr_t, intptr_t lParam) { control->request(lParam != 2); });
}

} // namespace viewer
