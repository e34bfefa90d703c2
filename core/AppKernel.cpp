#include "core/AppKernel.h"

#include "core/LoginReplies.h"
#include "core/SessionHooks.h"

#include <new>

namespace core {

AppKernel* g_lpApp = nullptr;

namespace {
std::unique_ptr<AppKernel>& kernelStorage()
{
    static std::unique_ptr<AppKernel> kernel;
    return kernel;
}
} // namespace

// The start values are the members' initialisers; the camera target list keeps its
// selection in the record's settings.
AppKernel::AppKernel() : CameraState(&m_Settings) {}

AppKernel::~AppKernel() = default;

int InitKernelObject()
{
    auto& storage = kernelStorage();
    if (!storage) {
        try {
            storage = std::make_unique<AppKernel>();
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    AppKernel& k = *storage;
    const SessionHooks& hooks = sessionHooks();
    // The recording objects, once the record exists and a recording part is installed.
    if (!k.m_Recorders && hooks.makeRecorders) {
        try {
            hooks.makeRecorders(k);
        } catch (const std::bad_alloc&) {
            g_lpApp = nullptr;
            storage.reset();
            return 0;
        }
    }
    g_lpApp = storage.get();
    g_szCookie.clear();

    if (hooks.setupPacingTimer)
        hooks.setupPacingTimer();

    k.dw_ControlDeviceCount = 0;
    k.lp_ControlDevices.reset();
    const bool loaded = !hooks.loadControlFile || hooks.loadControlFile(k);
    if (hooks.bindControlProtocols)
        hooks.bindControlProtocols(k);

    return loaded ? 1 : 0;
}

AppKernel* KernelObject() { return g_lpApp; }

void UseKernelObject(AppKernel* kernel) { g_lpApp = kernel; }

void DeleteKernelObject()
{
    g_lpApp = nullptr;
    kernelStorage().reset();
}

} // namespace core
