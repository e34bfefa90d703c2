#pragma once
// SIGINT, SIGTERM and SIGHUP end the program the way a close of its window does:
// the open windows are closed on the GUI thread, so the start-up's ordered shut-down
// runs (recordings finished, settings saved, threads stopped). A window that refuses
// the close is hidden, which ends its modal loop all the same. A device request that
// a window waits for is shut down first, so the close never waits for a device that
// does not answer. Once the quit has begun, by a signal or by any other way (the main
// window's close, the display lost), a further SIGINT, SIGTERM or SIGHUP joins it and
// changes nothing: the quit is bounded already, and a second Ctrl+C pressed because a
// window did not vanish at once must not cut short the save of the session. SIGKILL
// remains the way to end the process at once.

#include <QObject>

class QSocketNotifier;

namespace startup {

// The process-wide signal dispositions of the program, set before anything else
// (before the QApplication and its display connection exist):
// - SIGPIPE is ignored: a write to a pipe or socket whose reader is gone (the X
//   server's connection when the server ends, a playback program that quit) fails
//   with EPIPE and is handled as any failed write, instead of ending the process
//   before the program's end can save the session. The programs started from here
//   get the default disposition back (QProcess restores it in the child).
// - SIGXFSZ is ignored: a write past a file-size limit (a shell's "ulimit -f") fails
//   with EFBIG and is told like any failed write.
void setProcessSignals();

class TerminationSignals final : public QObject {
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

private:
    void onSignal();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace startup
