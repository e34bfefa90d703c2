#pragma once
// The one seam in front of the configuration-section exchange: read a section
// from the device, write one back. The device transport sends "/GetSysCfg.cgi"
// and "/SetSysCfg.cgi"; tests install a recording fake, so the viewer's start-up
// patches and the configuration Apply can be checked byte for byte without a
// device.

#include <cstdint>
#include <memory>

namespace core {

class SectionTransport {
public:
    virtual ~SectionTransport() = default;
    // Reads one section into destination (at most size bytes), or, for "ALL", every
    // section into the shared record's copy. 1 or 0; on 0 nothing changed.
    virtual int readSection(int option, void* destination, uint32_t size) = 0;
    // Writes one section (DNS also carries "Refresh"). 1 when the device took it.
    virtual int writeSection(int option, const void* section, uint32_t size, int refresh) = 0;
};

// The transport in force: the device's unless one was installed.
SectionTransport& sectionTransport();
// Installs a transport (tests); nullptr goes back to the device's. Returns the
// previous one installed.
std::shared_ptr<SectionTransport> installSectionTransport(std::shared_ptr<SectionTransport> transport);

} // namespace core
