#pragma once
// The FTP page: section FTP (server, user name, password, directory, port).

#include <optional>
#include <string>
#include <string_view>

#include "config/model/PageModel.h"

namespace config {

struct FtpModel {
    static constexpr int kDefaultPort = 21;

    struct Values {
        std::string server;
        std::string user;
        std::string password;
        std::string directory;
        int port = kDefaultPort;
        bool operator==(const Values&) const = default;
    };

    static Values load(const SectionSet& sections, const DeviceIdentity& device);
    static std::optional<uint32_t> validate(const Values& values, const Values* baseline = nullptr);
    static StoreResult store(const Values& edited, const Values& baseline, const DeviceIdentity& device,
                             SectionSet& sections);

    // Typing in the port field: the digits of text as a number. An empty text or one
    // without digits leaves everything alone (nullopt); 0 or above 65535 gives the
    // default port with error set (string 4054).
    struct PortInput {
        int port = kDefaultPort;
        bool error = false;
    };
    static std::optional<PortInput> portFromText(std::string_view text);
};

} // namespace config
