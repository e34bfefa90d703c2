#pragma once
// The Network page: sections IP (address, mask, gateway, web port, address type)
// and PPPOE (user name and password in the layout the device uses).

#include <array>
#include <optional>
#include <string>

#include "config/model/PageModel.h"

namespace config {

using Ipv4 = std::array<uint8_t, 4>; // first dotted number first

struct NetworkModel {
    enum AddressType : uint8_t { kStatic = 0, kPppoe = 1, kDhcp = 2 };

    struct Values {
        Ipv4 address{};
        Ipv4 mask{};
        Ipv4 gateway{};
        int webPort = 0;
        uint8_t addressType = 0; // a value outside 0-2 is kept and shown like PPPoE
        std::string user;
        std::string password;
        bool operator==(const Values&) const = default;
    };

    static Values load(const SectionSet& sections, const DeviceIdentity& device);
    static std::optional<uint32_t> validate(const Values& values, const Values* baseline = nullptr);
    // PPPOE when user or password changed; IP when an address, the port or the type
    // changed. A port outside 1-65535 leaves IP untouched.
    static StoreResult store(const Values& edited, const Values& baseline, const DeviceIdentity& device,
                             SectionSet& sections);

    // Characters the PPPoE user name and password take: 31 (new layout) or 15.
    static size_t pppoeTextLimit(const DeviceIdentity& device);

    // Where the program reaches the device after the IP section went out.
    struct Pending {
        std::optional<std::string> address; // the new address to use
        bool dropAddress = false;           // no address is pending
        std::optional<uint16_t> webPort;
    };
    // sections: after the DDNS sender ran (its domain decides PPPoE and DHCP).
    static Pending pendingAfterStore(const Values& edited, const Values& baseline, const SectionSet& sections);
};

std::string dottedText(const Ipv4& address);

} // namespace config
