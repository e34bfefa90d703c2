#pragma once
// The "Date" page: the recorder's date and time, date format and daylight-saving
// rule, as read with "/GetDvrDate.cgi".

#include "config/gui/ConfigPage.h"
#include "config/model/RecorderPageModels.h"

class QComboBox;
class QDateEdit;
class QRadioButton;
class QTimeEdit;

namespace config::gui {

class DvrDatePage : public ConfigPage {
public:
    // Every control is disabled unless the device is of the 467E family with
    // firmware "1058" or later and its date was read.
    DvrDatePage(const PageContext& context, QWidget* parent = nullptr);
    void showValues() override { setValues(values_); }
    void takeValues() override { values_ = values(); }
    // The values as the controls show them, and new values shown.
    DvrDateModel::Values values() const;
    void setValues(const DvrDateModel::Values& values);
    QDateEdit* dateEdit() const { return date_; }
    QComboBox* formatBox() const { return format_; }

private:
    DvrDateModel::Values& values_; // the page model's
    QDateEdit* date_;
    QTimeEdit* time_;
    QComboBox* format_;
    QRadioButton* on_;
    QRadioButton* off_;
    QComboBox* startWeek_;
    QComboBox* startDay_;
    QComboBox* startMonth_;
    QTimeEdit* startTime_;
    QComboBox* endWeek_;
    QComboBox* endDay_;
    QComboBox* endMonth_;
    QTimeEdit* endTime_;
    QTimeEdit* adjust_;
};

} // namespace config::gui
