#pragma once
// The "Device" page: the RS-485 device on each channel's line, edited one row at
// a time in a small dialog.

#include <QDialog>

#include <functional>

#include "config/gui/ConfigPage.h"
#include "config/model/DeviceModel.h"

class QComboBox;
class QLineEdit;
class QTreeWidget;

namespace config::gui {

class DeviceEditDialog : public QDialog {
public:
    DeviceEditDialog(int row, const DeviceModel::RowEdit& edit, QWidget* parent = nullptr);
    DeviceModel::RowEdit edit() const;
    void accept() override; // refuses an ID outside 0..255

private:
    QComboBox* type_;
    QComboBox* protocol_;
    QComboBox* rate_;
    QLineEdit* id_;
};

class DevicePage : public ConfigPage {
public:
    DevicePage(const PageContext& context, QWidget* parent = nullptr);
    void showValues() override;
    void takeValues() override {} // each confirmed row edit is in the values already
    DeviceModel::Values values() const { return values_; }
    void setValues(const DeviceModel::Values& values);

    // The Edit button: edits the selected row (message 4046 without one).
    void editSelected();
    QTreeWidget* list() const { return list_; }
    // Runs the row editor; replaced by tests. Returns false when it was cancelled.
    std::function<bool(int row, DeviceModel::RowEdit& edit)> rowEditor;

private:
    void editRow(int row);
    void showRow(int row);

    DeviceModel::Values& values_; // the page model's
    QTreeWidget* list_;
};

} // namespace config::gui
