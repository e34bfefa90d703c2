#pragma once
// Running the whole start-up against the device simulator without the login
// dialog: the login runner signs in directly (as the login dialog does on OK) and
// the main dialog's run hands the shown window to the caller.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "controls/VtxButton.h"
#include "core/AppKernel.h"
#include "core/BrennixApp.h"
#include "core/LoginReplies.h"
#include "fakes/ScratchFolder.h"
#include "media/LivePipeline.h"
#include "viewer/BrennixDlg.h"
#include "viewer/ViewerStartup.h"

namespace viewertest {

// Passes every call on to the viewer's hooks and keeps each status text in the
// order the workers set it: a text that the window shows only briefly (just before
// it closes) is still seen, however the GUI thread is scheduled.
class StatusTextRecorder final : public core::ViewerHooks {
public:
    explicit StatusTextRecorder(core::ViewerHooks& inner) : inner_(inner) {}

    std::vector<std::string> texts() const
    {
        std::lock_guard lock(mutex_);
        return texts_;
    }

    void setStatusText(const std::string& text) override
    {
        {
            std::lock_guard lock(mutex_);
            texts_.push_back(text);
        }
        inner_.setStatusText(text);
    }
    void clearSecondaryStatusTexts() override { inner_.clearSecondaryStatusTexts(); }
    void clearRateText() override { inner_.clearRateText(); }
    void paintVideoFrame(core::AppKernel& k) override { inner_.paintVideoFrame(k); }
    void setMainButtonImage(uint32_t mask, int image) override { inner_.setMainButtonImage(mask, image); }
    void setControlImage(int control, int image) override { inner_.setControlImage(control, image); }
    void changeItemPositionForDeviceModified() override { inner_.changeItemPositionForDeviceModified(); }
    void layoutControls() override { inner_.layoutControls(); }
    void repaintMainWindow(bool erase) override { inner_.repaintMainWindow(erase); }
    void reloadPanelLayout(core::PanelLayout layout) override { inner_.reloadPanelLayout(layout); }
    void updateChannelButtons(uint8_t channel) override { inner_.updateChannelButtons(channel); }
    void placeChannelButtons() override { inner_.placeChannelButtons(); }
    void closeMainWindow() override { inner_.closeMainWindow(); }
    void showMessageBox(uint32_t id) override { inner_.showMessageBox(id); }
    void showMessageText(const std::string& text) override { inner_.showMessageText(text); }
    void manualRecordingEnded() override { inner_.manualRecordingEnded(); }

private:
    core::ViewerHooks& inner_;
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

// Fills the settings with the simulator's address and signs in; 1 on success.
inline int loginDirect(core::AppKernel& k, uint16_t port, const std::string& user = "admin",
                       const std::string& password = "admin")
{
    k.m_Settings.m_strServerName.set("127.0.0.1");
    k.m_Settings.m_wWebPort = port;
    k.m_Settings.m_strUserName.set(user);
    k.m_Settings.m_strPassword.set(password); // as the login dialog keeps it for a re-login
    if (core::RunLoginExchange(user, password, core::ReplyExchange::LoginDialog) != core::LoginOutcome::Success) {
        k.w_LoginResult = core::kLoginFailed;
        return 0;
    }
    k.w_LoginResult = core::kLoginSuccess;
    return 1;
}

// The program's start-up with a direct login and the main dialog given to
// whileShown; returns when the window has gone and the application has ended.
// before: called with the shared record after the login (settings for the test);
// extend: what the program adds to the main dialog (none by default).
inline void runProgram(uint16_t port, const std::function<void(viewer::CBrennixDlg&)>& whileShown,
                       const std::function<void(core::AppKernel&)>& before = {},
                       const viewer::MainDialogExtension& extend = {})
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
    app.runMainDialog = [whileShown, extend](core::AppKernel& k) { viewer::RunMainDialog(k, extend, whileShown); };
    app.InitInstance();
    app.ExitInstance();
}

// The same with what the program adds to the main dialog (the configuration sheet's
// hook in the program).
inline void runProgramWith(uint16_t port, const viewer::MainDialogExtension& extend,
                           const std::function<void(viewer::CBrennixDlg&)>& whileShown)
{
    runProgram(port, whileShown, {}, extend);
}

#ifdef CORVEXA_BIN_DIR
namespace fs = std::filesystem;

// A program folder of the test's own (skin and control file of the build).
class ProgramFolder {
public:
    ProgramFolder()
    {
        fs::create_directory_symlink(fs::path(CORVEXA_BIN_DIR) / "BMP", fs::path(dir_) / "BMP");
        fs::copy_file(fs::path(CORVEXA_BIN_DIR) / "CtrlFile.ini", fs::path(dir_) / "CtrlFile.ini");
        fs::create_directory(fs::path(dir_) / "Desktop");
        ::setenv("CORVEXA_PROGRAM_DIR", dir_.c_str(), 1);
        ::setenv("XDG_DESKTOP_DIR", (dir_ + "/Desktop").c_str(), 1);
    }
    ~ProgramFolder() { ::unsetenv("CORVEXA_PROGRAM_DIR"); }
    // Writes Setting.ini before the start.
    void settings(const std::string& lines) { std::ofstream(fs::path(dir_) / "Setting.ini") << "[Corvexa]\n" << lines; }
    bool hasSettingsFile() const { return fs::exists(fs::path(dir_) / "Setting.ini"); }
    std::string path(const std::string& name) const { return (fs::path(dir_) / name).string(); }
    std::string settingsText() const
    {
        std::ifstream in(fs::path(dir_) / "Setting.ini");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    testfakes::ScratchFolder folder_{"corvexa-viewer"};
    const std::string dir_ = folder_.path();
};

// Runs the event loop until done() or a generous bound; true when done() held.
#endif

inline bool waitUntil(const std::function<bool()>& done, int boundMs = 15000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > boundMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Runs act on the modal dialog of type T once it is up, from the dialog's own
// loop, however long the request before it takes; gives up after boundMs.
template <class T>
void onModal(std::function<void(T&)> act, int boundMs = 30000)
{
    auto* timer = new QTimer(qApp); // owned by the application: a dialog that never came leaks nothing
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, act, boundMs] {
        T* dialog = dynamic_cast<T*>(QApplication::activeModalWidget());
        if (dialog == nullptr && clock->elapsed() < boundMs)
            return;
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (dialog != nullptr)
            act(*dialog);
    });
    timer->start(10);
}

inline bool framesShown(viewer::CBrennixDlg& d, uint64_t n = 3)
{
    return d.framesPainted() >= n && d.statusText().startsWith(QStringLiteral("FR:"));
}

inline void clickControl(viewer::CBrennixDlg& d, int id)
{
    CVtxButton* b = d.control(id);
    ASSERT_NE(b, nullptr) << id;
    ASSERT_TRUE(b->isVisible()) << id;
    b->click();
}

} // namespace viewertest
