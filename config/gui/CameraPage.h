#pragma once
// The "DVR" page: per channel title, picture values, covert and record switch,
// edited one row at a time.

#include <QDialog>

#include <functional>

#include "config/gui/ConfigPage.h"
#include "config/model/CameraModel.h"

class QComboBox;
class QLineEdit;
class QTreeWidget;

namespace config::gui {

class CameraEditDialog : public QDialog {
public:
    CameraEditDialog(int row, const CameraModel::Row& values, QWidget* parent = nullptr);
    CameraModel::Row row() const;
    QLineEdit* titleEdit() const { return title_; }

private:
    CameraModel::Row row_;
    QLineEdit* title_;
    QLineEdit* brightness_;
    QLineEdit* contrast_;
    QLineEdit* saturation_;
    QLineEdit* hue_;
    QComboBox* covert_;
    QComboBox* record_;
};

class CameraPage : public ConfigPage {
public:
    // A confirmed row edit goes into the sheet's section copy at once.
    CameraPage(const PageContext& context, QWidget* parent = nullptr);
    void showValues() override;
    void takeValues() override {} // each confirmed row edit is in the values already
    CameraModel::Values values() const { return values_; }
    void setValues(const CameraModel::Values& values);
    void editSelected();
    void editRow(int row);
    QTreeWidget* list() const { return list_; }
    std::function<bool(int row, CameraModel::Row& row_values)> rowEditor;
    // After an edit was confirmed: the row as it was and as it is now.
    std::function<void(int row, const CameraModel::Row& before, const CameraModel::Row& after)> rowConfirmed;

private:
    void showRow(int row);
    CameraModel::Values& values_; // the page model's
    QTreeWidget* list_;
};

} // namespace config::gui
