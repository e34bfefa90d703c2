#include "app/TerminationSignals.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QWidget>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "app/Startup.h"
#include "guisupport/OffUiCall.h"
#include "platform/Thread.h"

namespace startup {

namespace {

int g_signalPipe[2] = {-1, -1};
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
// Set by the first termination signal: the quit it asks for is under way.
std::atomic<bool> g_signalled{false};
static_assert(std::atomic<bool>::is_always_lock_free);
// What each signal did before the handler took it.
struct sigaction g_previous[std::size(kSignals)];

void onTerminationSignal(int signal)
{
    // Only async-signal-safe calls here. The quit request (a lock-free atomic) is set at
    // once, so that start-up steps that run without an event loop see it too and show no
    // further message box; the GUI thread hears of the first signal through the pipe. A
    // later one, of any of the kinds, joins the quit under way and asks for nothing: the
    // handler stays in place to the process's end, so no signal of these ends the
    // process in the middle of its quit.
    const int savedErrno = errno;
    requestQuit();
    if (!g_signalled.exchange(true)) {
        const char byte = static_cast<char>(signal);
        [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
    }
    errno = savedErrno;
}

} // namespace

void setProcessSignals()
{
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    g_signalled.store(false);
    m_notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, [this] { onSignal(); });
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    }
}

TerminationSignals::~TerminationSignals()
{
    // Once the program's end has begun (the quit, the main window's close, the display
    // lost), what is left of it (the application's and the static objects' end) runs
    // with these signals ignored: one that comes now ends nothing half done. Before it,
    // the signals do again what they did.
    const bool ending = quitRequested() || platform::Thread::programEnding();
    for (size_t i = 0; i < std::size(kSignals); ++i) {
        if (ending)
            std::signal(kSignals[i], SIG_IGN);
        else
            ::sigaction(kSignals[i], &g_previous[i], nullptr);
    }
    delete m_notifier;
    m_notifier = nullptr;
    for (int& fd : g_signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void TerminationSignals::onSignal()
{
    char byte = 0;
    [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
    requestQuit();
    // From here on no worker's stop waits past its time for a disk: the windows that
    // close below (a backup's box among them) stop their threads under the
    // program's-end rule.
    platform::Thread::beginProgramEnd();
    // A device request in flight ends now, not at its time-out: the window waiting
    // for it goes on at once.
    controls::quitOffUiCalls();
    // The windows close once no request waits further up the stack (this may run
    // inside such a wait): a window never closes under its own request's feet.
    controls::afterOffUiWaits([] {
        // Modal windows first (a message box over a dialog), then the rest. A window
        // that refuses the close (a dialog that only its own button ends, or one that
        // waits for its work to finish) is hidden all the same: hiding a modal dialog
        // ends its event loop, so the code that opened it goes on, and its owner's
        // tear-down (stopping the window's threads) runs as after any other end. A
        // refusal would otherwise swallow the quit for ever, since no second close
        // comes.
        // (A close may delete another window of the list: each is held by a guard.)
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets())
            windows.emplace_back(w);
        for (bool modal : {true, false})
            for (const QPointer<QWidget>& window : windows) {
                if (window == nullptr || !window->isVisible() || window->isModal() != modal)
                    continue;
                window->close();
                if (window != nullptr && window->isVisible())
                    window->hide();
            }
    });
}

} // namespace startup
