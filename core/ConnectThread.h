#pragma once
// The connect exchange behind the "Connect ..." dialog of the firmware-upgrade
// entry: logs in and reads the device information in their short form, without
// opening a viewing session, and tells the dialog the outcome with
// WM_CONNECT_RESULT (lParam 1 success, -1 failure).

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "core/KernelHandle.h"
#include "platform/Messages.h"

namespace core {

class RequestCancel;

class Login {
public:
    Login();
    ~Login(); // closes the thread (CloseThread)
    Login(const Login&) = delete;
    Login& operator=(const Login&) = delete;

    // Filled by the owner before every CreateThread.
    platform::WindowHandle m_pOwner = 0; // receives WM_CONNECT_RESULT; stops its timer 1000 then
    std::string m_strServer;
    std::string m_strUser;
    std::string m_strPassword;
    std::string m_strPort;
    // Shows a message box text for the thread; the owner queues it to the GUI
    // thread. Unset: the viewer hooks' message text.
    std::function<void(const std::string&)> m_showMessage;

    // Starts ConnectThread on a copy of the texts; an earlier thread is closed first.
    // 1 when the thread started, 0 otherwise.
    int CreateThread();
    // Ends a running exchange at once (its request is shut down) and joins the
    // thread. Returns 1.
    int CloseThread();
    // The last thread's exit code: 1 success, 0 failure (or none ran yet).
    int exitCode() const;
    // Waits up to timeoutMs for the thread to end (true also when none runs).
    bool waitFinished(uint32_t timeoutMs) const;

private:
    ThreadSlot m_thread;
    std::shared_ptr<RequestCancel> m_cancel;
    std::shared_ptr<std::atomic<int>> m_exitCode;
};

// The one global Login object of the connect exchange.
extern std::unique_ptr<Login> g_pLogin;
// Creates g_pLogin when there is none. Returns 1.
int CreateLoginObject();
// Deletes g_pLogin (closing its thread). Returns 1.
int DestroyLoginObject();

struct ConnectTexts {
    platform::WindowHandle owner = 0;
    std::string server;
    std::string user;
    std::string password;
    std::string port;
    std::function<void(const std::string&)> showMessage;
};

// The thread body: 1 on success, 0 otherwise. Posts WM_CONNECT_RESULT except when
// the user name or password is empty.
int ConnectThread(const ConnectTexts& texts);

} // namespace core
