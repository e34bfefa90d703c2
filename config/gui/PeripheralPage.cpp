#include "config/gui/PeripheralPage.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "config/gui/PageWidgets.h"
#include "config/model/ConfigTexts.h"

namespace config::gui {

PeripheralPage::PeripheralPage(const PeripheralModel::Values& values, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    for (int k = 0; k < 2; ++k) {
        auto* group = new QGroupBox(QString("Device %1").arg(k + 1), this);
        auto* form = new QFormLayout(group);
        rate_[size_t(k)] = new QComboBox(group);
        rate_[size_t(k)]->addItems({"2400", "4800", "9600", "19200", "38400", "57600", "115200"});
        id_[size_t(k)] = new QLineEdit(group);
        id_[size_t(k)]->setMaximumWidth(60);
        model_[size_t(k)] = new QComboBox(group);
        for (const char* t : PeripheralModel::kModelTexts)
            model_[size_t(k)]->addItem(t);
        for (QComboBox* box : {rate_[size_t(k)], model_[size_t(k)]}) {
            box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        }
        form->addRow("Baud Rate :", rate_[size_t(k)]);
        form->addRow("ID :", id_[size_t(k)]);
        form->addRow("Model :", model_[size_t(k)]);
        layout->addWidget(group);
    }
    layout->addStretch();
    setValues(values);
}

void PeripheralPage::setValues(const PeripheralModel::Values& values)
{
    for (int k = 0; k < 2; ++k) {
        rate_[size_t(k)]->setCurrentIndex(values.devices[size_t(k)].baudRate);
        model_[size_t(k)]->setCurrentIndex(values.devices[size_t(k)].model);
        id_[size_t(k)]->setText(QString::number(values.devices[size_t(k)].id));
    }
}

PeripheralModel::Values PeripheralPage::values() const
{
    PeripheralModel::Values v;
    for (int k = 0; k < 2; ++k) {
        bool ok = false;
        const int id = id_[size_t(k)]->text().toInt(&ok);
        v.devices[size_t(k)] = {rate_[size_t(k)]->currentIndex(), ok ? id : -1, model_[size_t(k)]->currentIndex()};
    }
    return v;
}

bool PeripheralPage::takeValues(PeripheralModel::Values& out)
{
    const auto v = values();
    if (PeripheralModel::validate(v)) {
        showMessageText(this, QString::fromStdString(configText(kRangeMessage)));
        return false;
    }
    out = v;
    return true;
}

} // namespace config::gui
