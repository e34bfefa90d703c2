#pragma once
// The "Timer Record" page: seven rows of a day choice with a start and end time.

#include <QWidget>

#include <array>

#include "config/model/TimerRecordModel.h"

class QComboBox;
class QTimeEdit;

namespace config::gui {

class TimerRecordPage : public QWidget {
public:
    TimerRecordPage(const DeviceIdentity& device, const TimerRecordModel::Values& values, QWidget* parent = nullptr);
    void setValues(const TimerRecordModel::Values& values);
    TimerRecordModel::Values values() const;
    QComboBox* dayBox(int row) const { return day_[size_t(row)]; }
    QTimeEdit* startEdit(int row) const { return start_[size_t(row)]; }
    QTimeEdit* endEdit(int row) const { return end_[size_t(row)]; }

private:
    TimerRecordModel::Values values_;
    std::array<QComboBox*, 7> day_{};
    std::array<QTimeEdit*, 7> start_{};
    std::array<QTimeEdit*, 7> end_{};
};

} // namespace config::gui
