// The alarm-sound message (lParam 2 off, any other on) and the click that silences
// the sound: a left press anywhere in the window, on a button too, which then goes
// on to its normal handling.

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include "core/StringTable.h"
#include "core/WindowMessages.h"
#include "viewer/AlarmSoundPlayer.h"
#include "viewer/BrennixDlg.h"
#include "viewer/MainCommands.h"

namespace viewer {

namespace {

class AlarmSoundControl final : public QObject {
public:
    AlarmSoundControl(CBrennixDlg& d) : QObject(&d), d_(d), player_(d.kernel())
    {
        qApp->installEventFilter(this);
    }
    ~AlarmSoundControl() override { qApp->removeEventFilter(this); }

    AlarmSoundPlayer& player() { return player_; }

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
};

} // namespace

void registerAlarmSoundCommand(CBrennixDlg& d)
{
    auto* control = new AlarmSoundControl(d);
    d.commands().addMessage(core::WM_POSTALARMAUDIO, [&d, control](uint32_t, uintptr_t, intptr_t lParam) {
        if (lParam == 2) {
            control->player().off();
            return;
        }
        if (control->player().on() != 0 && !control->player().soundOn())
            d.showMessageId(core::IDS_ALARM_AUDIO_LOAD_FAILED);
    });
}

} // namespace viewer
