/*
 * Builds the FTP settings page: five edits bound to the model's values, with the port checked
 * while it is typed. Typed port text goes through FtpModel::portFromText, and the number it gives
 * replaces the text in the field. An empty port is tolerated during typing and stops the operator
 * only on leaving the page.
 */
#include "config/gui/Pages.h"
#include "config/model/FtpModel.h"
#include "core/StringTable.h"

namespace config {

namespace {

class FtpPage final : public ConfigPage {
public:
    FtpPage(const PageContext& c, QWidget* parent) : ConfigPage(c, parent)
    {
        auto& v = valuesOf<FtpModel>(c);
        user_ = edit("UserName : ", 15);
        password_ = edit("Password : ", 15, true);
        port_ = edit("Port : ", 12);
        server_ = edit("Server  : ", 31);
        directory_ = edit("Directory :", 31);
        binder_.text(user_, v.user, 15);
        binder_.text(password_, v.password, 15);
        binder_.number(port_, v.port);
        binder_.text(server_, v.server, 31);
        binder_.text(directory_, v.directory, 31);
        connect(port_, &QLineEdit::textEdited, this, [this](const QString& text) { portTyped(text); });
        showValues();
    }

    bool mayLeave() override
    {
        if (port_->text().isEmpty()) {
            tell(core::IDS_TYPE_PORT_NUMBER);
            return false;
        }
        return true;
    }

private:
    void portTyped(const QString& text)
    {
        if (text.isEmpty())
            return;
        const auto input = FtpModel::portFromText(text.toStdString());
        if (!input)
            return;
        if (input->error)
            tell(core::IDS_PORT_WRONG);
        const QString shown = QString::number(input->port);
        // setText moves the cursor to the end, so text that already equals the number is left
        // alone. It does not emit textEdited, so portTyped is not entered again.
        if (port_->text() != shown)
            port_->setText(shown);
    }

    QLineEdit *user_, *password_, *port_, *server_, *directory_;
};

} // namespace

ConfigPage* makeFtpPage(const PageContext& context, QWidget* parent) { return new FtpPage(context, parent); }

} // namespace config
