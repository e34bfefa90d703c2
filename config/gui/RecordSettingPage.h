#pragma once
// The "Record Setting" page: manual, event and timer recording with their rates,
// overwrite, record size, quality and the sharing of the total rate.

#include <array>
#include <string>

#include "config/gui/ConfigPage.h"
#include "config/model/RecorderPageModels.h"

class QComboBox;
class QPushButton;
class QRadioButton;

namespace config::gui {

class RecordSettingPage : public ConfigPage {
public:
    // Every control is disabled unless the device is of the 467E family with
    // firmware "1058" or later and its setting was read. A setting not read is
    // not shown: no choice is checked and no rate offered.
    RecordSettingPage(const PageContext& context, QWidget* parent = nullptr);
    void showValues() override;
    void takeValues() override;
    // The first showing after a failed read says that the setting could not be read.
    void activated() override;
    // The values as the controls show them, and new values shown.
    RecordSettingModel::Values values() const;
    void setValues(const RecordSettingModel::Values& values);
    QRadioButton* sizeButton(int mode) const { return size_[size_t(mode)]; }
    QRadioButton* fixButton() const { return fix_; }
    QRadioButton* groupButton() const { return group_; }
    QComboBox* rateBox(int which) const { return rate_[size_t(which)]; } // 0 manual, 1 event, 2 timer

private:
    void fillRates();
    void showShare();
    void showNothing();

    std::string productId_;
    RecordSettingModel::Values& values_; // the page model's
    bool read_;                          // the device gave the setting
    bool readFailed_;                    // the device has the request but did not answer it
    std::array<QRadioButton*, 4> yes_{}; // manual, event, timer, overwrite
    std::array<QRadioButton*, 4> no_{};
    std::array<QComboBox*, 3> rate_{};
    std::array<QRadioButton*, 3> size_{};
    QComboBox* quality_;
    QRadioButton* fix_;
    QRadioButton* group_;
};

} // namespace config::gui
