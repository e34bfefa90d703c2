#pragma once
// The "Date" page: the recorder's date and time, date format and daylight-saving
// rule, as read with "/GetDvrDate.cgi".

#include <QWidget>

#include "config/model/DvrDateModel.h"

class QComboBox;
class QDateEdit;
class QRadioButton;
class QTimeEdit;

namespace config::gui {

class DvrDatePage : public QWidget {
public:
    // enabled: a 467E-family device of firmware "1058" or later whose date was
    // read; otherwise every control is disabled.
    DvrDatePage(const DvrDateModel::Values& values, bool enabled, QWidget* parent = nullptr);
    void setValues(const DvrDateModel::Values& values);
    DvrDateModel::Values values() const;
    QDateEdit* dateEdit() const { return date_; }
    QComboBox* formatBox() const { return format_; }

private:
    DvrDateModel::Values values_;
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
