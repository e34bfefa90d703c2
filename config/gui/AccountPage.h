#pragma once
// The "Account" page: maximum users and up to five accounts, added and edited in
// a form below the list. While the form is open the sheet's buttons are disabled.

#include <functional>
#include <string>

#include "config/gui/ConfigPage.h"
#include "config/model/AccountModel.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace config::gui {

class AccountPage : public ConfigPage {
public:
    // The client's own account is the sheet's setup's login name; the form
    // disables and enables the sheet's buttons, and an edit of the own account
    // goes to the sheet's local settings.
    AccountPage(const PageContext& context, QWidget* parent = nullptr);
    void showValues() override { setValues(values_); }
    void takeValues() override {} // each edit is in the values already
    bool mayLeave() override { return leavePage(); }
    AccountModel::Values values() const { return values_; }
    void setValues(const AccountModel::Values& values);

    // The sheet's DisableSheetButtons / EnableSheetButtons.
    std::function<void()> disableSheetButtons;
    std::function<void()> enableSheetButtons;
    // The client's own account was edited: its new login name and password.
    std::function<void(const std::string& name, const std::string& password)> loginChanged;

    void add();
    void editSelected();
    void deleteSelected();
    void ok();
    void exitForm();
    // Leaving the page: false (message 4042) while "Max User(s)" is empty.
    bool leavePage();

    bool formOpen() const { return formOpen_; }
    QTreeWidget* list() const { return list_; }
    QLineEdit* nameEdit() const { return name_; }
    QLineEdit* passwordEdit() const { return password_; }
    QComboBox* levelBox() const { return level_; }
    QComboBox* lifeTimeBox() const { return lifeTime_; }
    QLineEdit* maxUsersEdit() const { return maxUsers_; }

private:
    void openForm(bool editing);
    void closeForm();
    void fillList();

    AccountModel::Values& values_; // the page model's
    std::string loginName_;
    bool formOpen_ = false;
    bool editing_ = false;
    int editRow_ = -1;
    QTreeWidget* list_;
    QLineEdit* maxUsers_;
    QWidget* form_;
    QLineEdit* name_;
    QLineEdit* password_;
    QComboBox* level_;
    QComboBox* lifeTime_;
    QPushButton* addButton_;
    QPushButton* deleteButton_;
    QPushButton* editButton_;
};

} // namespace config::gui
