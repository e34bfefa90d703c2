/*
 * Routes configuration-section reads and writes to an installed transport or, when there is none,
 * to the device calls; the mutex guards the installed pointer, not the exchanges themselves.
 */
#include "core/SectionTransport.h"

#include <atomic>
#include <mutex>

#include "core/SysConfig.h"

namespace core {
namespace {

class DeviceSectionTransport final : public SectionTransport {
public:
    int readSection(int option, void* destination, uint32_t size) override
    {
        return DeviceGetSystemConfig(option, destination, size);
    }
    int writeSection(int option, const void* section, uint32_t size, int refresh) override
    {
        return DeviceSetSystemConfig(option, section, size, refresh);
    }
};

std::mutex g_transportMutex;
std::shared_ptr<SectionTransport> g_installed;

} // namespace

SectionTransport& sectionTransport()
{
    static DeviceSectionTransport device;
    std::lock_guard lock(g_transportMutex);
    return g_installed ? *g_installed : static_cast<SectionTransport&>(device);
}

std::shared_ptr<SectionTransport> installSectionTransport(std::shared_ptr<SectionTransport> transport)
{
    std::lock_guard lock(g_transportMutex);
    // After the swap the parameter holds the previous transport, so its ownership passes to the
    // caller; null means the device's was in force.
    std::swap(g_installed, transport);
    return transport;
}

} // namespace core
