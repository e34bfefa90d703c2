/*
 * Lists the device on each channel's line and changes one row at a time through a modal dialog.
 * The rows belong to the page model and are held by reference, so a confirmed edit is stored at
 * once. An edit goes from the stored row to a RowEdit, through rowEditor, and back through
 * DeviceModel::applyEdit before the row is drawn again.
 */
#include "config/gui/DevicePage.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/gui/PageWidgets.h"
#include "config/gui/Pages.h"

namespace config::gui {

DeviceEditDialog::DeviceEditDialog(int row, const DeviceModel::RowEdit& edit, QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Edit");
    auto* grid = new QGridLayout(this);
    type_ = new QComboBox(this);
    type_->addItems({"CAMERA", "PTZ"});
    protocol_ = new QComboBox(this);
    protocol_->addItems({"NORMAL", "P-D"});
    rate_ = new QComboBox(this);
    rate_->addItems({"    2400", "    4800", "    9600", "  19200", "  38400", "  57600", "115200"});
    id_ = new QLineEdit(QString::fromStdString(edit.id), this);
    id_->setMaxLength(3);
    id_->setValidator(new QIntValidator(0, 255, id_));
    // An index past the two items falls back to the first: a type of 5 shows CAMERA, and OK then
    // hands back 0.
    type_->setCurrentIndex(edit.type <= 1 ? edit.type : 0);
    protocol_->setCurrentIndex(edit.protocol <= 1 ? edit.protocol : 0);
    // rateIndex is the position in the list above, so 2 selects 9600; reordering the items would
    // change what a stored index means.
    rate_->setCurrentIndex(edit.rateIndex);
    const QStringList labels = {"NO.", text(8540), text(8541), text(8542), text(8543)};
    for (int i = 0; i < labels.size(); ++i)
        grid->addWidget(new QLabel(labels[i], this), 0, i);
    grid->addWidget(new QLabel(QString("%1").arg(row + 1, 2), this), 1, 0);
    grid->addWidget(type_, 1, 1);
    grid->addWidget(id_, 1, 2);
    grid->addWidget(protocol_, 1, 3);
    grid->addWidget(rate_, 1, 4);
    auto* ok = new QPushButton("OK", this);
    ok->setDefault(true);
    grid->addWidget(ok, 1, 5);
    // accept is virtual, so the click runs the override below with its ID check.
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

DeviceModel::RowEdit DeviceEditDialog::edit() const
{
    return {type_->currentIndex(), protocol_->currentIndex(), rate_->currentIndex(), id_->text().toStdString()};
}

// Tries the edit on a default row just to learn whether applyEdit takes it; DevicePage::editRow
// applies it to the real row later. On refusal the dialog stays open with the focus on the ID.
void DeviceEditDialog::accept()
{
    if (!DeviceModel::applyEdit({}, edit())) {
        showMessageText(this, "Please enter an integer between 0 and 255.");
        id_->setFocus();
        return;
    }
    QDialog::accept();
}

DevicePage::DevicePage(const PageContext& context, QWidget* parent)
    : ConfigPage(context, parent), values_(valuesOf<DeviceModel>(context))
{
    auto* body = new QWidget(this);
    fill(body);
    auto* layout = new QVBoxLayout(body);
    list_ = makeReportList({{"NO.", 40}, {text(8540), 70}, {text(8541), 30}, {text(8542), 80}, {text(8543), 50}}, body);
    addEditableList(
        layout, list_, body, [this] { editSelected(); }, [this](int row) { editRow(row); });
    // e is written only after OK, so a cancelled dialog leaves the caller's copy as it was.
    rowEditor = [this](int row, DeviceModel::RowEdit& e) {
        DeviceEditDialog dialog(row, e, this);
        if (dialog.exec() != QDialog::Accepted)
            return false;
        e = dialog.edit();
        return true;
    };
    showValues();
}

void DevicePage::setValues(const DeviceModel::Values& values)
{
    // values_ is a reference: this overwrites the page model's rows.
    values_ = values;
    showValues();
}

void DevicePage::showValues()
{
    list_->clear();
    for (int n = 0; n < channelCount(context_.device); ++n)
        showRow(n);
}

void DevicePage::showRow(int n)
{
    const auto& r = values_.rows[size_t(n)];
    setRowTexts(list_, n,
                {QString("%1").arg(n + 1, 2), QString::fromStdString(DeviceModel::typeText(r.type)),
                 QString::number(r.id), QString::fromStdString(DeviceModel::protocolText(r.protocol)),
                 QString::number(r.baudRate)});
}

void DevicePage::editSelected()
{
    editSelectedRow(this, list_, [this](int row) { editRow(row); });
}

void DevicePage::editRow(int row)
{
    if (row < 0 || row >= channelCount(context_.device))
        return;
    DeviceModel::RowEdit edit = DeviceModel::editRow(values_.rows[size_t(row)]);
    if (!rowEditor(row, edit))
        return;
    // Without a result from applyEdit the stored row and its texts stay as they were.
    if (const auto updated = DeviceModel::applyEdit(values_.rows[size_t(row)], edit)) {
        values_.rows[size_t(row)] = *updated;
        showRow(row);
    }
}

} // namespace config::gui

namespace config {

ConfigPage* makeDevicePage(const PageContext& context, QWidget* parent) { return new gui::DevicePage(context, parent); }

} // namespace config
