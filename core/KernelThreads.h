#pragma once
// The kernel mailbox and the service threads.
//
// KernelMailbox: one slot of a code and two parameters guarded by two semaphores,
// h_MailboxFree (1, 1) and h_MailboxFull (0, 1). A poster takes Free, stores the
// message and releases Full; the kernel-message thread takes Full, handles the
// message and releases Free. A poster therefore waits while an earlier message is
// being handled, and never waits for its own message to be handled.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Sync.h"

namespace core {

struct AppKernel;

enum KernelMessageCode : uint32_t {
    Get_Image_TimeOut_Message = 1, // the stream stopped: recover the session
    Kernel_PaintFrame = 2,         // paint the shown frame
    Kernel_Unused3 = 3,
    Kernel_AlarmSoundLoad = 4,
    Kernel_AlarmSoundStop = 5,
    Kernel_End = 6,         // the kernel-message thread ends; the mailbox stays taken
    Kernel_StartPlayer = 7, // start the playback program on str_MailboxText
};

// Posts a message. Waits for the mailbox without time-out, or until stop (when given)
// is set. false when the mailbox does not exist or stop was set.
bool PostKernelMessage(AppKernel& k, uint32_t code, uintptr_t param1 = 0, uintptr_t param2 = 0,
                       platform::Event* stop = nullptr);
// Mailbox code 7 with the file's path (copied into the mailbox).
bool PostStartPlayer(AppKernel& k, const std::string& filePath, platform::Event* stop = nullptr);

// Thread bodies (started by InitProcessResource / InitLoginResource).
void Process_KernelMessageThread(AppKernel& k, platform::Event& stop);
void Process_Terminate_Thread(AppKernel& k, platform::Event& stop);
void Process_Init_Thread(AppKernel& k, platform::Event& stop);
void SessionLifetimeThread(AppKernel& k, platform::Event& stop);

// Requests a tear-down / rebuild of the session and waits for its reply (10 s / 5 s,
// scaled); true when the reply came.
bool RequestSessionTearDown(AppKernel& k);
bool RequestSessionRebuild(AppKernel& k);

// Asks the rebuild thread for a rebuild of the session (sets its notify event) and
// counts the request; false when the event does not exist.
bool AskSessionRebuild(AppKernel& k);
// Waits up to ms until every rebuild asked for so far has run to its end (made the
// session or failed), or less when the RequestCancel installed on the calling
// thread or the program's quit is cancelled first; true when none is left under way.
bool WaitForSessionRebuilds(AppKernel& k, uint32_t ms);

// The playback program, beside this program.
inline constexpr const char* kPlaybackProgramName = "Ventrix";
// Starts the playback program detached (not waited for), each argument as one
// argument: no command line is assembled, so neither length nor blanks in a path
// matter. Its process id; 0 when it cannot be started.
uint32_t LaunchPlaybackProgram(const std::string& programPath, const std::vector<std::string>& arguments);
// The kernel's player start: the file and "CONVERT=0"; false when the program
// cannot be started (the caller shows message 4108).
bool StartPlaybackProgram(const std::string& programPath, const std::string& filePath);

} // namespace core
