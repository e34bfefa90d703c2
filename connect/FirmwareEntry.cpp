/*
 * Takes the firmware command through three gates: filled-in credentials, a connect that returns 1,
 * and a refusal check on the kernel's user level, product and version. The upgrade dialog opens
 * only after all three. A failure at one gate ends the command and leaves the login dialog open.
 */
#include "connect/FirmwareEntry.h"

#include "connect/ConnectingDialog.h"
#include "connect/LoginDialog.h"
#include "connect/UpgradeFWDlg.h"
#include "core/AppKernel.h"
#include "core/DeviceModels.h"
#include "core/StringTable.h"

namespace connection {

QString FirmwareUpgradeRefusal(uint16_t userLevel, std::string_view product, std::string_view version)
{
    // The match is exact: 31 is refused just as 29 is.
    if (userLevel != 30)
        return QStringLiteral("Only administrator could use upgrade firmware function");
    // Kept in a variable because only this family also has to pass the version test below; the
    // other accepted models pass with any version.
    const bool family467 = core::IsModel467Family(product);
    if (!family467 && !core::IsModel412(product) && !core::IsModel650(product) && !core::IsModel427Family(product))
        return QStringLiteral("Device doesn't support network upgrade FW");
    if (family467 && core::FirmwareOlderThan("1031", version))
        return QStringLiteral("Device doesn't support network upgrade FW");
    return {};
}

void RunFirmwareUpgrade(LoginDialog& login)
{
    // Copies the edits into the strings first, or the check and the connect would use stale text.
    login.DoDataExchange(false);
    if (login.m_strUserName.isEmpty() || login.m_strPassword.isEmpty()) {
        const std::string_view text = core::LoadResourceString(core::IDS_WRONG_USER_OR_PASSWORD);
        if (login.showMessage)
            login.showMessage(QString::fromUtf8(text.data(), qsizetype(text.size())));
        return;
    }

    int result = 0;
    {
        // The inner scope destroys the connecting dialog before a refusal is shown or the upgrade
        // dialog is built.
        CConnectingDialog connecting(nullptr,
                                     {login.m_strServer, login.m_strUserName, login.m_strPassword, login.m_strPort},
                                     login.showMessage, &login);
        connecting.m_strText = QStringLiteral("Connect ") + login.m_strServer;
        result = login.firmwareEntry.runConnecting ? login.firmwareEntry.runConnecting(connecting) : connecting.exec();
    }
    if (result != 1)
        return; // the connect exchange has shown its own message

    core::AppKernel* app = &login.kernel();
    const QString refusal =
        FirmwareUpgradeRefusal(app->w_UserLevel.load(), app->str_ProductID.get(), app->str_FWVersion.get());
    if (!refusal.isEmpty()) {
        if (login.showMessage)
            login.showMessage(refusal);
        return;
    }

    CUpgradeFWDlg upgrade(*app, nullptr);
    if (login.firmwareEntry.runUpgrade)
        login.firmwareEntry.runUpgrade(upgrade);
    else
        upgrade.exec();
}

} // namespace connection
