#pragma once
// The configuration sections the recorder, camera, detection, alarm, account and
// peripheral pages edit: plausible contents for a fresh model, the ONLINE section
// built from the open sessions, and a readable note of the bytes a
// "/SetSysCfg.cgi" changed.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace devsim {

// Fills DVRLIVE, DVRREC, RS485, ALARM and PERI with values a device of the model
// would hold (picture values, titles, detection, timer rows, RS-485 rows).
void fillPageSections(std::map<std::string, std::string>& sections, const std::string& model);

struct OnlineSession {
    std::string user;
    uint8_t address[4] = {127, 0, 0, 1};
    int level = 30;
    int channel = 0;
    int resolution = 0;
    int quality = 0;
};
// The ONLINE section (size bytes): one 24-byte record per session, at most
// size / 24, the rest zero.
std::string onlineSection(const std::vector<OnlineSession>& sessions, size_t size);

// "SetSysCfg RS485: 3 bytes changed: 12, 60-61" (or "no byte changed"); a
// section of another length counts the bytes past the shorter one as changed.
std::string describeSectionChange(const std::string& name, const std::string& before, const std::string& after);

} // namespace devsim
