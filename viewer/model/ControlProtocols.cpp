/*
 * Keeps one ControlProtocols object behind the kernel's lp_ControlDevices pointer and gives
 * readers typed access to it. Loading builds a fresh object and stores it; binding then fills that
 * object's bindings in place, so it has to come after the load. The start-up reaches both steps
 * through hook slots.
 */
#include "viewer/model/ControlProtocols.h"

#include "core/AppKernel.h"
#include "core/SessionHooks.h"
#include "core/TraceLog.h"
#include "core/ViewerHooks.h"

namespace viewer {

const ControlProtocols* controlProtocols(const core::AppKernel& kernel)
{
    return static_cast<const ControlProtocols*>(kernel.lp_ControlDevices.get());
}

std::shared_ptr<const ControlProtocols> holdControlProtocols(const core::AppKernel& kernel)
{
    return kernel.lp_ControlDevices;
}

int LoadControlFile(core::AppKernel& kernel)
{
    auto protocols = std::make_shared<ControlProtocols>();
    const int loaded = LoadControlFile(protocols->file, [](const ControlFileMessage& m) {
        if (!m.text.empty())
            core::viewerHooks().showMessageText(m.text);
        else if (m.messageId != 0)
            core::viewerHooks().showMessageBox(static_cast<uint32_t>(m.messageId));
        else
            core::TraceSink("CtrlFile.ini line %d skipped (%d)", m.line, static_cast<int>(m.issue));
    });
    kernel.dw_ControlDeviceCount = static_cast<uint32_t>(protocols->file.count());
    // The pointer is replaced even when loaded is 0. The count is taken first because the move
    // leaves protocols empty.
    kernel.lp_ControlDevices = std::move(protocols);
    return loaded;
}

int BindControlProtocols(core::AppKernel& kernel)
{
    auto* protocols = static_cast<ControlProtocols*>(kernel.lp_ControlDevices.get());
    // Without a stored object nothing is bound, and the result is still 1.
    if (protocols)
        BindControlProtocols(protocols->file, protocols->bindings);
    return 1;
}

void installControlFileHooks(core::SessionHooks& hooks)
{
    hooks.loadControlFile = [](core::AppKernel& k) { return LoadControlFile(k) == 1; };
    hooks.bindControlProtocols = [](core::AppKernel& k) { BindControlProtocols(k); };
}

} // namespace viewer
