#pragma once
// Running the whole start-up against the device simulator without the login
// dialog: the login runner signs in directly (as the login dialog does on OK) and
// the main dialog's run hands the shown window to the caller.

#include <cstdint>
#include <functional>
#include <string>

#include "core/AppKernel.h"
#include "core/BrennixApp.h"
#include "core/LoginReplies.h"
#include "media/LivePipeline.h"
#include "viewer/BrennixDlg.h"
#include "viewer/ViewerStartup.h"

namespace viewertest {

// Fills the settings with the simulator's address and signs in; 1 on success.
inline int loginDirect(core::AppKernel& k, uint16_t port, const std::string& user = "admin",
                       const std::string& password = "admin")
{
    k.m_Settings.m_strServerName.set("127.0.0.1");
    k.m_Settings.m_wWebPort = port;
    k.m_Settings.m_strUserName.set(user);
    if (core::RunLoginExchange(user, password, core::ReplyExchange::LoginDialog) != core::LoginOutcome::Success) {
        k.w_LoginResult = core::kLoginFailed;
        return 0;
    }
    k.w_LoginResult = core::kLoginSuccess;
    return 1;
}

// The program's start-up with a direct login and the main dialog given to
// whileShown; returns when the window has gone and the application has ended.
// before: called with the shared record after the login (settings for the test).
inline void runProgram(uint16_t port, const std::function<void(viewer::CBrennixDlg&)>& whileShown,
                       const std::function<void(core::AppKernel&)>& before = {})
{
    core::CBrennixApp app;
    viewer::InstallViewer(app);
    media::LivePipeline::instance().install();
    app.runLoginDialog = [port, before](core::AppKernel& k) {
        const int ok = loginDirect(k, port);
        if (ok && before)
            before(k);
        return ok;
    };
    app.runMainDialog = [whileShown](core::AppKernel& k) { viewer::RunMainDialog(k, whileShown); };
    app.InitInstance();
    app.ExitInstance();
}

} // namespace viewertest
