/*
 * Shows and edits the settings of two devices, one group box each, held in arrays indexed by
 * device. Values go from the page's model to the controls in showValues and come back through
 * values(), which reports what is typed without judging it. The judging is done in the checked
 * takeValues, which mayLeave uses to keep the user on the page while an entry is refused.
 */
#include "config/gui/PeripheralPage.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "config/gui/PageWidgets.h"
#include "config/gui/Pages.h"
#include "config/model/ConfigTexts.h"

namespace config::gui {

PeripheralPage::PeripheralPage(const PageContext& context, QWidget* parent) : ConfigPage(context, parent)
{
    auto* body = new QWidget(this);
    fill(body);
    auto* layout = new QVBoxLayout(body);
    for (int k = 0; k < 2; ++k) {
        auto* group = new QGroupBox(QString("Device %1").arg(k + 1), body);
        auto* form = new QFormLayout(group);
        rate_[size_t(k)] = new QComboBox(group);
        // The position in this list is the stored value, not the speed: index 2 stands for 9600.
        // Reordering the entries would change the meaning of stored settings.
        rate_[size_t(k)]->addItems({"2400", "4800", "9600", "19200", "38400", "57600", "115200"});
        id_[size_t(k)] = new QLineEdit(group);
        id_[size_t(k)]->setMaximumWidth(60);
        model_[size_t(k)] = new QComboBox(group);
        // The model is stored by position too, so the order of kModelTexts matters in the same
        // way.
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
    showValues();
}

void PeripheralPage::setValues(const PeripheralModel::Values& values)
{
    valuesOf<PeripheralModel>(context_) = values;
    showValues();
}

// Stores the controls unchecked, so an ID that is not a number goes into the model as -1. The
// overload with a parameter is the one that checks.
void PeripheralPage::takeValues() { valuesOf<PeripheralModel>(context_) = values(); }

bool PeripheralPage::mayLeave()
{
    // Only the verdict counts: the values land in a local copy and the model is left as it was.
    PeripheralModel::Values checked;
    return takeValues(checked);
}

// An index outside a box's entries leaves that box without a choice, and values() then reports -1
// for it.
void PeripheralPage::showValues()
{
    const auto& values = valuesOf<PeripheralModel>(context_);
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
        // Empty text or letters fail to parse and become -1, while 300 parses and stays 300.
        // Neither is corrected here, so that validate can refuse it.
        const int id = id_[size_t(k)]->text().toInt(&ok);
        v.devices[size_t(k)] = {rate_[size_t(k)]->currentIndex(), ok ? id : -1, model_[size_t(k)]->currentIndex()};
    }
    return v;
}

bool PeripheralPage::takeValues(PeripheralModel::Values& out)
{
    const auto v = values();
    // A true result from validate means the values are refused. In that case out is not touched.
    if (PeripheralModel::validate(v)) {
        showMessageText(this, QString::fromStdString(configText(kRangeMessage)));
        return false;
    }
    out = v;
    return true;
}

} // namespace config::gui

namespace config {

ConfigPage* makePeripheralPage(const PageContext& context, QWidget* parent)
{
    return new gui::PeripheralPage(context, parent);
}

} // namespace config
