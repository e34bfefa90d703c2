#pragma once
// The program's main viewer window watching the device simulator's live stream, for
// the viewer benchmarks: a scratch program folder with the skin, the simulator on a
// free loopback port, the login answered, and the window handed to the caller once
// frames flow. Run under an X server (xvfb-run) or the off-screen platform.

#include <sched.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace core {
struct AppKernel;
}
namespace testfakes {
class DevSim;
}
namespace viewer {
class CBrennixDlg;
}

namespace benchviewer {

// User + system CPU seconds of the whole process, and of the calling thread alone.
double processCpuSeconds();
double threadCpuSeconds();

// The login window's stand-in: signs in to the simulator at 127.0.0.1:port as
// admin, as the login dialog does on OK; 1 on success.
std::function<int(core::AppKernel&)> loginRunner(uint16_t port);

// Runs the Qt event loop for ms milliseconds.
void runEventsFor(int ms);

// Starts the simulator with args; simCpus (when not null) are the processors it runs
// on, while the calling thread keeps its own. Logs the program in to it, opens the
// main viewer window, waits until ten frames were painted (at most 10 s) and calls
// measure on the GUI thread; the window closes when measure returns. false, with a
// line on stderr, when the simulator does not start or no frame was painted.
bool watchWithProgram(const std::vector<std::string>& simArgs, const cpu_set_t* simCpus,
                      const std::function<void(viewer::CBrennixDlg&, testfakes::DevSim&)>& measure);

} // namespace benchviewer
