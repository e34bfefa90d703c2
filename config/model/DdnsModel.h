#pragma once
// The DDNS page: section DNS (name server, automatic flag) and the dynamic-DNS
// fields inside SMTP (on/off, provider, user name, password, domain).

#include <optional>
#include <string>
#include <vector>

#include "config/model/Family.h"

#include "config/model/NetworkModel.h"

namespace config {

struct DdnsModel {
    struct Values {
        Ipv4 nameServer{};
        uint8_t automatic = 0;
        uint8_t enabled = 0;
        int provider = 0; // index in the provider list the page shows
        std::string user;
        std::string password;
        std::string domain;
        bool operator==(const Values&) const = default;
    };

    static Values load(const SectionSet& sections, const DeviceIdentity& device);
    static std::optional<uint32_t> validate(const Values& values, const Values* baseline = nullptr);
    // DNS first, then SMTP.
    static StoreResult store(const Values& edited, const Values& baseline, const DeviceIdentity& device,
                             SectionSet& sections);

    // With capability bit 0x80 (INF) the provider list holds "kelvadine" only.
    static bool hasProviderCapability(const SectionSet& sections);
    static int providerIndex(std::string_view storedText, bool capability);
    // The list the page shows.
    static std::vector<std::string> providerList(bool capability);
    // The AUTO box shows on the 467E family while the Network page chooses DHCP.
    static bool autoVisible(Family family, uint8_t addressType);
};

} // namespace config
