/*
 * Edits the mail settings: server, sender, a short list of recipients and an optional login.
 * Recipient addresses are typed in a modal dialog that accepts only what MailModel says the device
 * can keep. The list widget holds the recipients while the page is in use: showValues fills it
 * from the model's values and takeValues writes it back whole. The Verify radios work differently
 * and store the authentication value at the click. mayLeave takes the values before it asks the
 * model to judge them.
 */
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/gui/ConfigSheet.h"
#include "config/gui/Pages.h"
#include "config/model/ConfigTexts.h"
#include "config/model/MailModel.h"
#include "core/StringTable.h"

namespace config {

namespace {

// "Mail Account Edit": a label, the address (at most 63 characters), OK and CANCEL.
// OK takes an address only when the device can keep it; otherwise the operator is
// told by how much it is too long, and the dialog stays open with the text.
class MailAccountEditDialog final : public QDialog {
public:
    MailAccountEditDialog(const QString& label, const QString& address, QWidget* parent) : QDialog(parent)
    {
        setWindowTitle("Mail Account Edit");
        edit_ = new QLineEdit(address, this);
        edit_->setMaxLength(63);
        auto* ok = new QPushButton("OK", this);
        auto* cancel = new QPushButton("CANCEL", this);
        ok->setDefault(true);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(label, this));
        layout->addWidget(edit_);
        layout->addLayout(buttons);
        // accept is virtual, so this connection reaches the override below and OK cannot close the
        // dialog past the length check.
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }

    QString address() const { return edit_->text(); }

    // The edit limits characters, but the model is given UTF-8, where a letter such as "ü" takes
    // two bytes; 63 characters can therefore be more than 63 bytes. Only the call to
    // QDialog::accept at the end closes the dialog, so the early return leaves it open.
    void accept() override
    {
        const std::string tooLong = MailModel::recipientTooLongText(address().toStdString());
        if (!tooLong.empty()) {
            showConfigMessage(this, QString::fromStdString(tooLong));
            edit_->setFocus();
            return;
        }
        QDialog::accept();
    }

private:
    QLineEdit* edit_;
};

class MailPage final : public ConfigPage {
public:
    MailPage(const PageContext& c, QWidget* parent) : ConfigPage(c, parent)
    {
        auto& v = valuesOf<MailModel>(c);
        // The same limit goes to the edit and to the binder, so both agree on how long a sender
        // may be on this device.
        const int senderLimit = int(MailModel::senderLimit(c.device));
        server_ = edit("Server :", 63);
        sender_ = edit("Mail from :", senderLimit);
        list_ = row("Mail Account", new QListWidget(this));
        list_->setObjectName("MailAccounts");
        // Room for about five lines: at a font height of 16 pixels the list is at most 16 * 5 + 8
        // = 88 pixels high.
        list_->setMaximumHeight(list_->fontMetrics().height() * 5 + 8);
        auto* buttons = new QWidget(this);
        auto* buttonsLayout = new QHBoxLayout(buttons);
        buttonsLayout->setContentsMargins(0, 0, 0, 0);
        auto* add = new QPushButton("ADD", buttons);
        auto* remove = new QPushButton("DELETE", buttons);
        auto* change = new QPushButton("EDIT", buttons);
        for (auto* b : {add, remove, change})
            buttonsLayout->addWidget(b);
        buttonsLayout->addStretch();
        row("", buttons);
        auto* verify = new QWidget(this);
        auto* verifyLayout = new QHBoxLayout(verify);
        verifyLayout->setContentsMargins(0, 0, 0, 0);
        // The two radios exclude each other because they share a parent of their own; a radio
        // added to the same parent would join the group.
        yes_ = new QRadioButton("Yes", verify);
        no_ = new QRadioButton("No", verify);
        verifyLayout->addWidget(yes_);
        verifyLayout->addWidget(no_);
        verifyLayout->addStretch();
        row("Verify :", verify);
        user_ = edit("User :", 31);
        password_ = edit("Password :", 31, true);

        binder_.text(server_, v.server, 63);
        binder_.text(sender_, v.sender, senderLimit);
        binder_.text(user_, v.user, 31);
        binder_.text(password_, v.password, 31);
        // clicked is not emitted by setChecked, so setAuthentication can set the radios itself
        // without being called back.
        connect(yes_, &QRadioButton::clicked, this, [this] { setAuthentication(2); });
        connect(no_, &QRadioButton::clicked, this, [this] { setAuthentication(0); });
        connect(add, &QPushButton::clicked, this, [this] { addAddress(); });
        connect(remove, &QPushButton::clicked, this, [this] { removeAddress(); });
        connect(change, &QPushButton::clicked, this, [this] { editAddress(); });
        showValues();
    }

    void showValues() override
    {
        ConfigPage::showValues();
        const auto& v = valuesOf<MailModel>(context_);
        // Rows from an earlier call have to go first, or each recipient would be listed twice.
        list_->clear();
        for (const auto& r : v.recipients)
            list_->addItem(QString::fromStdString(r));
        // A value other than 0 and 2 leaves the radios and fields as they are.
        if (v.authentication == 0 || v.authentication == 2)
            setAuthentication(v.authentication);
    }

    void takeValues() override
    {
        ConfigPage::takeValues();
        auto& v = valuesOf<MailModel>(context_);
        // The rows replace the stored recipients in list order, so adding, editing and deleting
        // need to change only the list widget.
        v.recipients.clear();
        for (int i = 0; i < list_->count(); ++i)
            v.recipients.push_back(list_->item(i)->text().toStdString());
    }

    // The model judges only the fields the operator changed: a recipient the device
    // holds in a longer form than the page would write never keeps the operator here.
    bool mayLeave() override
    {
        takeValues();
        if (const auto text = model()->validate()) {
            tell(*text);
            return false;
        }
        return true;
    }

private:
    // Keeps the stored value, the radios and the login fields in step: 2 is "Yes" and enables user
    // and password, 0 is "No" and disables them. Disabled fields keep their text.
    void setAuthentication(uint8_t value)
    {
        valuesOf<MailModel>(context_).authentication = value;
        yes_->setChecked(value == 2);
        no_->setChecked(value == 0);
        user_->setEnabled(value == 2);
        password_->setEnabled(value == 2);
    }

    // Gives no value when the dialog was cancelled, so a caller can tell that from an empty
    // address. The dialog lives on the stack, and its text is copied out before it is destroyed.
    std::optional<QString> askAddress(uint32_t labelId, const QString& start)
    {
        MailAccountEditDialog dialog(QString::fromStdString(configText(labelId)), start, this);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.address();
    }

    void addAddress()
    {
        // A full list is refused before the dialog opens, so the operator does not type an address
        // in vain.
        if (list_->count() >= int(MailModel::kMaxRecipients)) {
            tell(kTextFourRecipients);
            return;
        }
        // An empty address adds no row, just as a cancelled dialog does.
        if (const auto text = askAddress(8329, {}); text && !text->isEmpty())
            list_->addItem(*text);
    }

    void removeAddress()
    {
        // currentRow is -1 when no row is current, which includes an empty list.
        if (list_->currentRow() < 0) {
            tell(core::IDS_SELECT_MAIL_TO_DELETE);
            return;
        }
        // takeItem only detaches the item and hands it to the caller; without the delete it would
        // leak.
        delete list_->takeItem(list_->currentRow());
    }

    void editAddress()
    {
        QListWidgetItem* item = list_->currentItem();
        if (item == nullptr) {
            tell(core::IDS_SELECT_MAIL_TO_EDIT);
            return;
        }
        // Only the text changes, so the recipient keeps its place in the list. The item stays
        // valid meanwhile because the dialog is modal.
        if (const auto text = askAddress(8330, item->text()))
            item->setText(*text);
    }

    QLineEdit *server_, *sender_, *user_, *password_;
    QListWidget* list_;
    QRadioButton *yes_, *no_;
};

} // namespace

ConfigPage* makeMailPage(const PageContext& context, QWidget* parent) { return new MailPage(context, parent); }

} // namespace config
