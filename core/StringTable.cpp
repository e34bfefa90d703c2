/*
 * Looks up fixed texts by numeric id with a binary search over a table built at compile time. An
 * unknown id gives an empty view, and the presence test relies on that.
 */
#include "core/StringTable.h"

#include <algorithm>
#include <array>
#include <utility>

namespace core {

namespace {
// Sorted by id.
constexpr std::array<std::pair<uint32_t, std::string_view>, 18> kStrings = {{
    {1005, "RECORD$RECORDING"},
    {4009, "Can't read or create a CtrlFile.ini!!"},
    {4018, "Create record file is failed.Check your directory is correct or not"},
    {4024, "Error"},
    {4025, "Error Occured While Rendering the Movie"},
    {4040, "Login error !!"},
    {4056, "Read DeskTop Path Error!!"},
    {4064, "Send command timeout"},
    {4081, "Username or password is not correct"},
    {4085, "You should connect the video server first"},
    {4094, "Open device control file is failed"},
    {4096, "Load alarm audio file is failed"},
    {4108, "Execuate player is failed"},
    {4116, "Snapshot is failed,please check snapshot path is valid."},
    {8310, "TURBO_ON$TURBO_OFF"},
    {8312, "PTZ_CONTROL_ON$PTZ_CONTROL_OFF"},
    {8331, "R.E.T.R.(Enable)$R.E.T.R.(Disable)"},
    {8356, "ACTION$PRESET"},
}};
// The binary search needs ascending ids, so a misplaced entry stops the build. Two equal ids would
// pass this check, and the lookup would return the first.
static_assert(std::is_sorted(kStrings.begin(), kStrings.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; }));
} // namespace

std::string_view LoadResourceString(uint32_t id)
{
    // Finds the first id not below the one asked for: 4050 lands on 4056, so the ids must still be
    // compared. 9000 gives end(), which is tested before the dereference.
    auto it = std::lower_bound(kStrings.begin(), kStrings.end(), id,
                               [](const auto& e, uint32_t v) { return e.first < v; });
    return it != kStrings.end() && it->first == id ? it->second : std::string_view{};
}

bool HasResourceString(uint32_t id)
{
    // An entry with an empty text would count as absent.
    return !LoadResourceString(id).empty();
}

} // namespace core
