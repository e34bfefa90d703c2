/*
 * Shows the user accounts in a list with a form below it for adding or editing one. The page works
 * on its own copy, values_, and leaves the rules to AccountModel, whose calls return a message to
 * show when they refuse and nothing when they succeed. ADD and EDIT open the same form; editing_
 * and editRow_ remember which of the two it serves until OK applies the entry. While the form is
 * open the page's buttons and the sheet's buttons are locked, and closeForm releases them.
 */
#include "config/gui/AccountPage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/gui/ConfigSheet.h"
#include "config/gui/PageWidgets.h"
#include "config/gui/Pages.h"
#include "core/StringTable.h"

namespace config::gui {

AccountPage::AccountPage(const PageContext& context, QWidget* parent)
    : ConfigPage(context, parent), values_(valuesOf<AccountModel>(context)),
      loginName_(context.setup != nullptr ? context.setup->loginName : std::string())
{
    // Without a sheet both functions stay empty, which is why openForm and closeForm test them
    // before the call.
    if (ConfigSheet* sheet = context.sheet) {
        disableSheetButtons = [sheet] { sheet->disableSheetButtons(); };
        enableSheetButtons = [sheet] { sheet->enableSheetButtons(); };
    }
    // Captures the pointer itself and not the context, since the function runs on a later click;
    // what it points to must still exist then.
    loginChanged = [local = context.local](const std::string& name, const std::string& password) {
        if (local != nullptr) {
            local->loginName = name;
            local->loginPassword = password;
        }
    };
    auto* body = new QWidget(this);
    fill(body);
    auto* layout = new QVBoxLayout(body);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel("Max User(s) :", body));
    maxUsers_ = new QLineEdit(body);
    maxUsers_->setMaximumWidth(40);
    top->addWidget(maxUsers_);
    top->addStretch();
    layout->addLayout(top);
    list_ = makeReportList({{text(3015), 80}, {text(3016), 130}, {text(3017), 130}}, body);
    layout->addWidget(list_);
    auto* buttons = new QHBoxLayout;
    addButton_ = new QPushButton("ADD", body);
    deleteButton_ = new QPushButton("DELETE", body);
    editButton_ = new QPushButton("EDIT", body);
    buttons->addStretch();
    for (auto* b : {addButton_, deleteButton_, editButton_})
        buttons->addWidget(b);
    layout->addLayout(buttons);

    // The form is one widget, so openForm and closeForm can show, hide and enable all its fields
    // together.
    form_ = new QWidget(body);
    auto* grid = new QGridLayout(form_);
    name_ = new QLineEdit(form_);
    password_ = new QLineEdit(form_);
    password_->setEchoMode(QLineEdit::Password);
    // Names and passwords are stored in 16 bytes with a terminating zero.
    name_->setMaxLength(int(AccountModel::kMaxText));
    password_->setMaxLength(int(AccountModel::kMaxText));
    level_ = new QComboBox(form_);
    // The order matters: editSelected selects an item by the model's index and ok hands the
    // current index back, so moving a text changes what an entry means. The same holds for the
    // life times.
    level_->addItems({"SUPERVISOR", "HIGH         USER", "NORMAL   USER", "GUEST"});
    lifeTime_ = new QComboBox(form_);
    lifeTime_->addItems({"1    Min", "5    Min", "10  Min", "1    Hour", "1    Day", "INFINITY"});
    grid->addWidget(new QLabel("Username :", form_), 0, 0);
    grid->addWidget(name_, 0, 1);
    grid->addWidget(new QLabel("Life time :", form_), 0, 2);
    grid->addWidget(lifeTime_, 0, 3);
    grid->addWidget(new QLabel("Password :", form_), 1, 0);
    grid->addWidget(password_, 1, 1);
    grid->addWidget(new QLabel("User level :", form_), 1, 2);
    grid->addWidget(level_, 1, 3);
    auto* ok = new QPushButton("OK", form_);
    auto* exit = new QPushButton("EXIT", form_);
    grid->addWidget(ok, 0, 4);
    grid->addWidget(exit, 1, 4);
    layout->addWidget(form_);
    layout->addStretch();

    connect(addButton_, &QPushButton::clicked, this, [this] { add(); });
    connect(editButton_, &QPushButton::clicked, this, [this] { editSelected(); });
    connect(deleteButton_, &QPushButton::clicked, this, [this] { deleteSelected(); });
    connect(ok, &QPushButton::clicked, this, [this] { this->ok(); });
    connect(exit, &QPushButton::clicked, this, [this] { exitForm(); });
    // textEdited reports typing only, not setText, so writing the accepted number back below does
    // not call this function again.
    connect(maxUsers_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        const auto edit = AccountModel::maxUsersEdit(typed.toStdString());
        if (!edit)
            return;
        if (edit->message)
            showMessage(this, *edit->message);
        values_.maxUsers = edit->value;
        maxUsers_->setText(QString::number(edit->value));
    });
    showValues();
}

void AccountPage::setValues(const AccountModel::Values& values)
{
    values_ = values;
    maxUsers_->setText(QString::number(values.maxUsers));
    fillList();
    // An open form refers to a row of the accounts just replaced, so it is closed without being
    // applied.
    closeForm();
}

void AccountPage::fillList()
{
    // The list is rebuilt in the order of values_.accounts, so a row number is also the index of
    // its account; edit and delete rely on this.
    list_->clear();
    for (size_t i = 0; i < values_.accounts.size(); ++i) {
        const auto& a = values_.accounts[i];
        setRowTexts(list_, int(i),
                    {QString::fromStdString(a.name), QString::fromStdString(AccountModel::levelText(a.level)),
                     QString::fromStdString(AccountModel::lifeTimeText(a.lifeTime))});
    }
}

void AccountPage::openForm(bool editing)
{
    formOpen_ = true;
    editing_ = editing;
    form_->setVisible(true);
    form_->setEnabled(true);
    // With these off, no click can delete a row or open a second form while editRow_ points at an
    // account.
    for (auto* b : {addButton_, deleteButton_, editButton_})
        b->setEnabled(false);
    list_->setEnabled(!editing);
    if (disableSheetButtons)
        disableSheetButtons();
}

void AccountPage::closeForm()
{
    // setValues and leavePage also come here with no form open; the sheet's buttons are then left
    // as they are, because this page did not lock them.
    const bool wasOpen = formOpen_;
    formOpen_ = false;
    form_->setVisible(false);
    form_->setEnabled(false);
    for (auto* b : {addButton_, deleteButton_, editButton_})
        b->setEnabled(true);
    list_->setEnabled(true);
    if (wasOpen && enableSheetButtons)
        enableSheetButtons();
}

void AccountPage::add()
{
    if (const auto refused = AccountModel::canAdd(values_)) {
        showMessage(this, *refused);
        return;
    }
    name_->clear();
    password_->clear();
    // -1 shows no choice; if the user picks nothing, ok passes -1 on to the model.
    level_->setCurrentIndex(-1);
    lifeTime_->setCurrentIndex(-1);
    openForm(false);
}

void AccountPage::editSelected()
{
    const auto row = selectedRow(list_);
    // A missing selection goes to the model as nullopt. The row is read below without another
    // test, so canEdit has to refuse that case.
    if (const auto refused = AccountModel::canEdit(values_, row ? std::optional<size_t>(size_t(*row)) : std::nullopt)) {
        showMessage(this, *refused);
        return;
    }
    editRow_ = *row;
    const auto entry = AccountModel::entryOf(values_.accounts[size_t(editRow_)]);
    name_->setText(QString::fromStdString(entry.name));
    password_->setText(QString::fromStdString(entry.password));
    level_->setCurrentIndex(entry.level);
    lifeTime_->setCurrentIndex(entry.lifeTime);
    openForm(true);
}

void AccountPage::deleteSelected()
{
    const auto row = selectedRow(list_);
    if (const auto refused =
            AccountModel::remove(values_, row ? std::optional<size_t>(size_t(*row)) : std::nullopt, loginName_)) {
        showMessage(this, *refused);
        return;
    }
    fillList();
}

void AccountPage::ok()
{
    // Text and indexes are copied out before the form closes; the steps below work on this copy.
    const AccountModel::Entry entry{name_->text().toStdString(), password_->text().toStdString(),
                                    level_->currentIndex(), lifeTime_->currentIndex()};
    const bool editing = editing_;
    // Closing comes before the model is asked, so a refused entry ends the form too, and values_
    // is the only place a change can land.
    closeForm();
    if (editing) {
        // Must be asked before the edit: if the login account "admin" is renamed "root", its row
        // no longer matches loginName_ afterwards.
        const bool own = AccountModel::isLogin(values_.accounts[size_t(editRow_)], loginName_);
        if (const auto refused = AccountModel::edit(values_, size_t(editRow_), entry, loginName_)) {
            showMessage(this, *refused);
            return;
        }
        if (own) {
            // Later edits and deletions compare with the new name, so the page keeps recognising
            // its own login.
            loginName_ = entry.name;
            if (loginChanged)
                loginChanged(entry.name, entry.password);
        }
    } else if (const auto refused = AccountModel::add(values_, entry)) {
        showMessage(this, *refused);
        return;
    }
    fillList();
}

void AccountPage::exitForm()
{
    // Empties the fields so that no typed password stays in the hidden form; values_ is not
    // touched, so the entry is dropped.
    name_->clear();
    password_->clear();
    closeForm();
}

bool AccountPage::leavePage()
{
    // Tests the text, since the number in values_ cannot show that the field is empty. Returning
    // here leaves an open form as it was.
    if (maxUsers_->text().isEmpty()) {
        showMessage(this, core::IDS_MAX_USERS_EMPTY);
        return false;
    }
    // Leaving with the form open counts as EXIT: the entry is dropped and the sheet's buttons are
    // released.
    exitForm();
    return true;
}

} // namespace config::gui

namespace config {

ConfigPage* makeAccountPage(const PageContext& context, QWidget* parent)
{
    return new gui::AccountPage(context, parent);
}

} // namespace config
