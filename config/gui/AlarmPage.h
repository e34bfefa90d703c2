#pragma once
// The "Alarm" page: alarm trigger and methods, post pictures, duration, the
// 412E's video sources and the client's alarm record and auto switch settings.

#include <QWidget>

#include <array>
#include <functional>

#include "config/model/AlarmModel.h"

class QCheckBox;
class QComboBox;
class QRadioButton;

namespace config::gui {

class AlarmPage : public QWidget {
public:
    // multiChannel: the device reports a multi-channel stream (shows auto switch).
    AlarmPage(const DeviceIdentity& device, bool multiChannel, const AlarmModel::Values& values,
              QWidget* parent = nullptr);
    void setValues(const AlarmModel::Values& values);
    AlarmModel::Values values() const;

    // "Alarm Refresh": makes the frame-header parser forget its alarm state.
    std::function<void()> resetAlarmState;

    QRadioButton* enableButton() const { return enable_; }
    QRadioButton* disableButton() const { return disable_; }
    QCheckBox* emailBox() const { return email_; }
    QCheckBox* ftpBox() const { return ftp_; }

private:
    void showMethod();
    void showSources();

    DeviceIdentity device_;
    AlarmModel::Values values_;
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
