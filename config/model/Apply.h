#pragma once
// APPLY of the configuration sheet: the fifteen senders as one table, run in order
// over the section transport. Each sender takes the model of one page; a page that
// was never shown (or is not built yet) has no model and its sender does nothing.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/model/Family.h"
#include "config/model/PageModel.h"
#include "config/model/PageTable.h"

namespace core {
class PendingNetworkSettings;
class PtzTargetList;
} // namespace core

namespace config {

inline constexpr uint8_t kFamilyA = 1, kFamilyB = 2, kFamilyC = 4, kFamilyW = 8;
inline constexpr uint8_t kAllFamilies = kFamilyA | kFamilyB | kFamilyC | kFamilyW;
uint8_t familyBit(Family family);

struct SenderRow {
    int step;
    const char* name;
    uint8_t families;           // families it runs for
    PageId page;                // the page whose model it sends
    uint32_t failureText;       // string id reported on a failed send; 0: not reported
    const char* failureLiteral; // reported instead of failureText when set
    bool stopOnFailure;         // a failed send ends the sender (its later sections stay unsent)
};
inline constexpr int kSenderCount = 15;
const std::array<SenderRow, kSenderCount>& applySenders();

// The pause after the device took a changed IP section, before Apply goes on.
inline constexpr uint32_t kAddressChangePauseMs = 3000;

struct ApplyContext {
    DeviceIdentity device;
    // The sections as the device holds them. A sender writes its page's values
    // into them; what the device did not take (refused, never answered, or not
    // sent after an earlier refusal of the same sender) goes back to what it was.
    SectionSet* sections = nullptr;
    // The model of a page that was shown, or null.
    std::function<AnyPageModel*(PageId)> shownModel;
    // An error text for the operator (a message box in the sheet).
    std::function<void(const std::string&)> report;
    // Waits ms (scaled by the caller).
    std::function<void(uint32_t)> pause;
    core::PendingNetworkSettings* pending = nullptr;
};

struct ApplyOutcome {
    bool refused = false;                      // Apply stopped before any request (string 4101 or a page check)
    bool ipChanged = false;                    // the device took a changed IP section
    std::vector<int> sent;                     // sections sent with success, in order
    std::vector<int> failed;                   // sections whose send failed
    std::optional<std::string> newDeviceTitle; // the device took the General page's new title
    bool peripheralChanged = false;            // the device took changed peripheral IDs or models
    bool deviceRowsChanged = false;            // the device took the Device page's RS-485 rows
};

// Checks the shown pages, then runs the senders in order (see the table). Every
// section goes out whole through core::SetSystemConfig with refresh 0.
ApplyOutcome runApply(const ApplyContext& context);

// PPPoE needs dynamic DNS: true when the address type (the Network page's, else IP
// byte 22) is PPPoE while dynamic DNS (the DDNS page's, else SMTP byte 5) is off.
bool pppoeWithoutDdns(const ApplyContext& context);

// Sync Time of the server time page: the SNTP section is brought in line with the
// page's values and sent when a byte changed. Once the device took it (or nothing
// was to send) the values become the page's baseline. False when the device did
// not take it: the section and the baseline stay as they were, so APPLY sends the
// values again.
bool applySyncTime(AnyPageModel& sntpPage, SectionSet& sections);

// The camera target list after APPLY. From PERI: the two peripherals as masters;
// the first current when selectedChannel is 1, else the second.
void rebuildTargetsFromPeri(core::PtzTargetList& targets, std::span<const uint8_t> peri, uint8_t selectedChannel);
// From the 16 RS-485 rows. multiChannelRecorder: family A with MULTICH nonzero.
// Returns true when the current entry fell back to master 0 (the PTZ power button
// then shows its "on" state).
bool rebuildTargetsFromRs485(core::PtzTargetList& targets, std::span<const uint8_t> rs485, bool multiChannelRecorder);

} // namespace config
