#pragma once
// The "Timer Record" page: seven rows of a day choice with a start and end time.

#include <array>

#include "config/gui/ConfigPage.h"
#include "config/model/TimerRecordModel.h"

class QComboBox;
class QTimeEdit;

namespace config::gui {

class TimerRecordPage : public ConfigPage {
public:
    TimerRecordPage(const PageContext& context, QWidget* parent = nullptr);
    void showValues() override;
    void takeValues() override;
    // The values as the controls show them, and new values shown.
    TimerRecordModel::Values values() const;
    void setValues(const TimerRecordModel::Values& values);
    QComboBox* dayBox(int row) const { return day_[size_t(row)]; }
    QTimeEdit* startEdit(int row) const { return start_[size_t(row)]; }
    QTimeEdit* endEdit(int row) const { return end_[size_t(row)]; }

private:
    std::array<QComboBox*, 7> day_{};
    std::array<QTimeEdit*, 7> start_{};
    std::array<QTimeEdit*, 7> end_{};
};

} // namespace config::gui
