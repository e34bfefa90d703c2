#pragma once
// SIGINT, SIGTERM and SIGHUP end the program the way a close of its window does:
// the open windows are closed on the GUI thread, so the start-up's ordered shut-down
// runs (recordings finished, settings saved, threads stopped). A window that refuses
// the close is hidden, which ends its modal loop all the same. A device request that
// a window waits for is shut down first, so the close never waits for a device that
// does not answer. A second signal of the same kind ends the process at once.

#include <QObject>

class QSocketNotifier;

namespace startup {

class TerminationSignals final : public QObject {
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

private:
    void onSignal();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace startup
