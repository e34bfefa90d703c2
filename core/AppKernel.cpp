#include "core/AppKernel.h"

#include "core/LoginReplies.h"
#include "core/Recording.h"
#include "core/SessionHooks.h"
#include "platform/Paths.h"

namespace core {

AppKernel* g_lpApp = nullptr;

namespace {
std::unique_ptr<AppKernel>& kernelStorage()
{
    static std::unique_ptr<AppKernel> kernel;
    return kernel;
}
} // namespace

// The start values are the members' initialisers; the recording objects are built
// here, in member order, and the ring is linked to its three recorders.
AppKernel::AppKernel()
    : m_AlarmDatabase(platform::programFolder()),
      m_PreRecordRing(MakeRecordContext(*this)),
      m_AlarmRecord(m_PreRecordRing, m_AlarmDatabase, MakeRecordContext(*this)),
      m_UserRecord(m_PreRecordRing, MakeRecordContext(*this)),
      m_SchRecord(m_PreRecordRing, MakeRecordContext(*this))
{
    m_PreRecordRing.attachRecorders(&m_AlarmRecord.link(), &m_UserRecord.link(), &m_SchRecord.link());
}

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
    g_lpApp = storage.get();
    AppKernel& k = *storage;
    g_szCookie.clear();

    const SessionHooks& hooks = sessionHooks();
    if (hooks.setupPacingTimer)
        hooks.setupPacingTimer();

    k.dw_ControlDeviceCount = 0;
    k.lp_ControlDevices.reset();
    const bool loaded = !hooks.loadControlFile || hooks.loadControlFile();
    if (hooks.bindControlProtocols)
        hooks.bindControlProtocols();

    return loaded ? 1 : 0;
}

void DeleteKernelObject()
{
    g_lpApp = nullptr;
    kernelStorage().reset();
}

} // namespace core
