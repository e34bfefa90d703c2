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
    // firmware "1058" or later and its date was read. A date not read is not
    // shown: no date, time, format, daylight-saving choice or rule.
    DvrDatePage(const PageContext& context, QWidget* parent = nullptr);
    void showValues() override;
    void takeValues() override;
    // The first showing after a failed read says that the date could not be read.
    void activated() override;
    // The values as the controls show them, and new values shown.
    DvrDateModel::Values values() const;
    void setValues(const DvrDateModel::Values& values);
    QDateEdit* dateEdit() const { return date_; }
    QComboBox* formatBox() const { return format_; }

private:
    void showNothing();

    DvrDateModel::Values& values_; // the page model's
    bool read_;                    // the device gave the date
    bool readFailed_;              // the device has the request but did not answer it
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
