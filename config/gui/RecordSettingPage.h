#pragma once
// The "Record Setting" page: manual, event and timer recording with their rates,
// overwrite, record size, quality and the sharing of the total rate.

#include <QWidget>

#include <array>
#include <string>

#include "config/model/RecordSettingModel.h"

class QComboBox;
class QPushButton;
class QRadioButton;

namespace config::gui {

class RecordSettingPage : public QWidget {
public:
    RecordSettingPage(const std::string& productId, const RecordSettingModel::Values& values, bool enabled,
                      QWidget* parent = nullptr);
    void setValues(const RecordSettingModel::Values& values);
    RecordSettingModel::Values values() const;
    QRadioButton* sizeButton(int mode) const { return size_[size_t(mode)]; }
    QRadioButton* fixButton() const { return fix_; }
    QRadioButton* groupButton() const { return group_; }
    QComboBox* rateBox(int which) const { return rate_[size_t(which)]; } // 0 manual, 1 event, 2 timer

private:
    void fillRates();
    void showShare();

    std::string productId_;
    RecordSettingModel::Values values_;
    std::array<QRadioButton*, 4> yes_{}; // manual, event, timer, overwrite
    std::array<QRadioButton*, 4> no_{};
    std::array<QComboBox*, 3> rate_{};
    std::array<QRadioButton*, 3> size_{};
    QComboBox* quality_;
    QRadioButton* fix_;
    QRadioButton* group_;
};

} // namespace config::gui
