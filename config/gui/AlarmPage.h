#pragma once
// The "Alarm" page: alarm trigger and methods, post pictures, duration, the
// 412E's video sources and the client's alarm record and auto switch settings.

#include <array>
#include <functional>

#include "config/gui/ConfigPage.h"
#include "config/model/AlarmModel.h"

class QCheckBox;
class QComboBox;
class QRadioButton;

namespace config::gui {

class AlarmPage : public ConfigPage {
public:
    // Auto switch is shown when the sheet's setup reports a multi-channel stream.
    AlarmPage(const PageContext& context, QWidget* parent = nullptr);
    void showValues() override { setValues(values_); }
    // The two client settings go to the sheet's local settings: the alarm record
    // always, the auto switch because the page was shown.
    void takeValues() override;
    // The values as the controls show them, and new values shown.
    AlarmModel::Values values() const;
    void setValues(const AlarmModel::Values& values);

    // "Alarm Refresh": makes the frame-header parser forget its alarm state.
    std::function<void()> resetAlarmState;

    QRadioButton* enableButton() const { return enable_; }
    QRadioButton* disableButton() const { return disable_; }
    QCheckBox* emailBox() const { return email_; }
    QCheckBox* ftpBox() const { return ftp_; }

private:
    void showMethod();
    void showSources();

    AlarmModel::Values& values_; // the page model's
    QRadioButton* enable_;
    QRadioButton* disable_;
    QCheckBox* email_;
    QCheckBox* ftp_;
    QComboBox* post_;
    QComboBox* duration_;
    QRadioButton* recordOn_;
    QRadioButton* recordOff_;
    std::array<QRadioButton*, 8> sources_{};
    QCheckBox* autoSwitch_;
};

} // namespace config::gui
