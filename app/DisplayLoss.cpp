#include "app/DisplayLoss.h"

#include <QtGlobal>

#include <atomic>
#include <cstdio>
#include <unistd.h>

#include "app/Startup.h"
#include "core/BrennixApp.h"
#include "guisupport/OffUiCall.h"

namespace startup {

namespace {

QtMessageHandler previousHandler = nullptr;
std::atomic<bool> ending{false};

void onMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (previousHandler != nullptr)
        previousHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (type != QtWarningMsg || !reportsLostDisplay(message))
        return;
    // Qt ends the process as soon as this returns. The end runs here, on the thread
    // that lost the display, and spins no event loop, so no second report comes in
    // the middle of it.
    if (ending.exchange(true))
        return;
    requestQuit();
    // A device request in flight ends now, not at its time-out.
    controls::quitOffUiCalls();
    core::EndWithoutDisplay();
    std::fflush(nullptr);
    ::_exit(1);
}

} // namespace

bool reportsLostDisplay(const QString& message)
{
    // Qt's X11 platform: "The X11 connection broke (error 1). Did the X11 server die?"
    // when the connection breaks under a running program, and "The X11 connection
    // broke: <reason> (code n)" for the same on its way in.
    return message.startsWith(QLatin1String("The X11 connection broke"));
}

void endOnLostDisplay()
{
    QtMessageHandler previous = qInstallMessageHandler(onMessage);
    if (previous != onMessage)
        previousHandler = previous;
}

} // namespace startup
