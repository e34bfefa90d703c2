/*
 * Copies the stored server name, user name and web port into a LoginDialog on the stack, sets a
 * fixed bit rate text, then blocks in exec() and returns its result.
 */
#include "connect/LoginStartup.h"

#include "connect/LoginDialog.h"
#include "core/AppKernel.h"

namespace connection {

int RunLoginDialog(core::AppKernel& kernel)
{
    LoginDialog dialog(kernel);
    const core::CSettingINI& settings = kernel.m_Settings;
    dialog.m_strServer = QString::fromStdString(settings.m_strServerName.get());
    dialog.m_strUserName = QString::fromStdString(settings.m_strUserName.get());
    dialog.m_strPort = QString::number(settings.m_wWebPort.load());
    dialog.m_strBitRate = QStringLiteral("1200");
    return dialog.exec();
}

} // namespace connection
