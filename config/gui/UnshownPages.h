#pragma once
// Pages and a dialog the configuration sheet builds but never shows: the MPEG-4
// stream settings dialog, the R.E.T.R. page, the schedule record page with its
// time-setting dialog, the W-series peripheral page and the video setting page.

#include <QDialog>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

#include "config/model/UnshownPageModels.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTreeWidget;

namespace config {
struct SheetSetup;
}

namespace config::gui {

class Mpeg4StreamDialog : public QDialog {
public:
    explicit Mpeg4StreamDialog(QWidget* parent = nullptr);
    Mpeg4StreamModel::Values values() const;
    void setValues(const Mpeg4StreamModel::Values& values);
    void accept() override; // refuses a value out of its range and focuses its edit

private:
    std::array<QLineEdit*, 4> edits_{};
};

class RetrPage : public QWidget {
public:
    explicit RetrPage(const RetrModel::Values& values, QWidget* parent = nullptr);
    void setValues(const RetrModel::Values& values);
    RetrModel::Values values() const;
    QLineEdit* hourEdit() const { return hour_; }
    QLineEdit* minuteEdit() const { return minute_; }
    // "High" .. "Disable"; all but "Enable" and "Disable" are hidden.
    QRadioButton* button(RetrModel::Button which) const { return buttons_[size_t(which)]; }
    QComboBox* durationBox() const { return duration_; } // hidden

private:
    void showChecks();
    RetrModel::Values values_;
    QLineEdit* address_;
    QComboBox* limit_;
    QComboBox* duration_;
    QLineEdit* hour_;
    QLineEdit* minute_;
    std::array<QRadioButton*, 9> buttons_{};
};

class ScheduleRecordPage;
// The two never-added pages as the sheet would build them from its set-up: the
// R.E.T.R. page preset from "RETR Alarm Record", the schedule page over the
// schedule recorder's own table. Null without the program's kernel (or, for the
// schedule page, without its recorders).
RetrPage* makeRetrPage(const SheetSetup& setup, QWidget* parent = nullptr);
ScheduleRecordPage* makeScheduleRecordPage(const SheetSetup& setup, QWidget* parent = nullptr);

class TimeSettingDialog : public QDialog {
public:
    // range: preset (editing); none: both dates are now plus 5 minutes.
    TimeSettingDialog(std::optional<ScheduleRecordModel::Range> range, QWidget* parent = nullptr);
    ScheduleRecordModel::Range range() const;

private:
    QDateEdit* startDate_;
    QDateEdit* endDate_;
    QComboBox* startHour_;
    QComboBox* startMinute_;
    QComboBox* endHour_;
    QComboBox* endMinute_;
};

// Edits the schedule recorder's table in place: every confirmed step is stored
// there at once, under the table's lock.
class ScheduleRecordPage : public QWidget {
public:
    explicit ScheduleRecordPage(media::ScheduleTable& table, QWidget* parent = nullptr);
    // The listed ranges (the table's used slots).
    ScheduleRecordModel::Values values() const { return values_; }
    void add();
    void editSelected();
    void deleteSelected();
    // Runs the time-setting dialog; replaced by tests.
    std::function<std::optional<ScheduleRecordModel::Range>(std::optional<ScheduleRecordModel::Range>)> timeEditor;
    QTreeWidget* list() const { return list_; }

private:
    void refresh();
    media::ScheduleTable& table_;
    ScheduleRecordModel::Values values_;
    QTreeWidget* list_;
};

class WPeripheralPage : public QWidget {
public:
    // The current target of the camera target list: its ID and device class.
    WPeripheralPage(int id, int deviceClass, QWidget* parent = nullptr);
    QString idText() const;
    QString modelText() const;

private:
    QLineEdit* id_;
    QLineEdit* model_;
};

class VideoSettingPage : public QWidget {
public:
    VideoSettingPage(const VideoSettingModel::Input& input, QWidget* parent = nullptr);
    VideoSettingModel::Values values() const { return values_; }
    QComboBox* typeBox() const { return type_; }
    bool qualityShown() const;
    bool bitRateShown() const;
    // "Gop :" and its edit: created hidden and disabled, never shown.
    QLabel* gopLabel() const { return gopLabel_; }
    QLineEdit* gopEdit() const { return gop_; }

private:
    void showPairs();
    VideoSettingModel::Values values_;
    QComboBox* resolution_;
    QComboBox* type_;
    QLabel* qualityLabel_;
    QComboBox* quality_;
    QLabel* bitRateLabel_;
    QComboBox* bitRate_;
    QLabel* gopLabel_;
    QLineEdit* gop_;
};

} // namespace config::gui
