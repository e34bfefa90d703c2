#pragma once
// The login dialog's firmware command: log in once more through the connecting
// dialog, check that this operator and device may upgrade (administrator level 30,
// a model with a network upgrade, a 467E-family firmware not older than "1031"),
// then run the upgrade dialog.

#include <QString>

#include <cstdint>
#include <functional>
#include <string_view>

namespace connection {

class LoginDialog;
class CConnectingDialog;
class CUpgradeFWDlg;

// The refusal text after a successful connect, or an empty text when the upgrade
// may go on.
QString FirmwareUpgradeRefusal(uint16_t userLevel, std::string_view productCode, std::string_view firmwareVersion);

// How the two dialogs are run (each login dialog holds its own); tests replace them.
// Default: exec().
struct FirmwareEntryHooks {
    std::function<int(CConnectingDialog&)> runConnecting;
    std::function<void(CUpgradeFWDlg&)> runUpgrade;
};

// LoginDialog::OnUpgradeFirmwareButton.
void RunFirmwareUpgrade(LoginDialog& login);

} // namespace connection
