#pragma once
// Process and session resources: what one set-up step makes and its release step
// ends, in pairs. Process resources (mailbox, tear-down and rebuild events, the three
// service threads) live for the whole run; session resources (the video pipeline's
// events and threads, the lifetime thread, the recorder threads, the ring semaphores)
// for one connection. Every release step tests each handle, releases it and clears
// it, so it may run twice. Set-up steps return 1, or 0 at the first failure (what was
// made stays for the release step).

#include <cstdint>
#include <functional>

namespace core {

struct AppKernel;

// Fixed waits of the stop rule, in milliseconds: a thread is asked to stop through its
// events, given this long to end, and then joined (an overrun is traced).
namespace stopwait {
inline constexpr uint32_t kPlayAudio = 10;
inline constexpr uint32_t kLifetime = 30;
inline constexpr uint32_t kReceive = 500; // after up to 2,000 ms for its stop reply
inline constexpr uint32_t kDecode = 30;
inline constexpr uint32_t kShow = 1000;
inline constexpr uint32_t kUpgradeFirmware = 10;
inline constexpr uint32_t kKernelMessage = 20;
inline constexpr uint32_t kReLogin = 30;
inline constexpr uint32_t kRebuild = 500;
inline constexpr uint32_t kTearDown = 500;
} // namespace stopwait

int AllocateSystemBuffer(AppKernel& k);
int FreeSystemBuffer(AppKernel& k);
int InitialSemaphore(AppKernel& k);
int FreeSemaphore(AppKernel& k);
int InitProcessResource(AppKernel& k);
int ExitProcessResource(AppKernel& k);
int InitLoginResource(AppKernel& k);
int ExitLoginResource(AppKernel& k);

// The start of a session (the re-login's last steps): runs start at once when the
// session exists (InitLoginResource made it and no release step has run since);
// otherwise keeps it, after whatever is kept already, for InitLoginResource, which
// runs what is kept, in order, as soon as it has made the session. A rebuild that
// answers the re-login late thus still gets the start the re-login asked for.
void RunWhenSessionBuilt(AppKernel& k, std::function<void()> start);
// True while the session exists: InitLoginResource made it and no release step has
// run since.
bool SessionBuilt(AppKernel& k);

// Stops the re-login thread (the kernel-message thread's code 1, the main dialog's
// connect and disconnect, the process release all use this) and drops a start it
// asked for that the session has not run yet.
void StopReLoginThread(AppKernel& k);
// Stops an earlier re-login thread and starts the registered ReLoginThread body;
// false when no thread could be started.
bool StartReLoginThread(AppKernel& k);

} // namespace core
