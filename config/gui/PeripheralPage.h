#pragma once
// The 412E's "Peripheral" page: speed, ID and model of the two RS-485 devices.

#include <array>

#include "config/gui/ConfigPage.h"
#include "config/model/PeripheralModel.h"

class QComboBox;
class QLineEdit;

namespace config::gui {

class PeripheralPage : public ConfigPage {
public:
    explicit PeripheralPage(const PageContext& context, QWidget* parent = nullptr);
    void showValues() override;
    void takeValues() override;
    // An ID outside 0..255 keeps the page (the range message shown); APPLY checks
    // the current page this way before any sender runs.
    bool mayLeave() override;
    // The values as the controls show them, and new values shown.
    PeripheralModel::Values values() const;
    void setValues(const PeripheralModel::Values& values);
    // Takes the values as Apply does: false (the range message shown) when an
    // ID is not a number 0..255.
    bool takeValues(PeripheralModel::Values& out);
    QComboBox* rateBox(int device) const { return rate_[size_t(device)]; }
    QComboBox* modelBox(int device) const { return model_[size_t(device)]; }
    QLineEdit* idEdit(int device) const { return id_[size_t(device)]; }

private:
    std::array<QComboBox*, 2> rate_{};
    std::array<QComboBox*, 2> model_{};
    std::array<QLineEdit*, 2> id_{};
};

} // namespace config::gui
