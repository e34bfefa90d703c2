/*
 * Builds the text rows of the connected-user list from fixed-size records in the ONLINE section
 * and can fetch that section anew. A refresh replaces the section bytes, after which load has to
 * run again for new rows, because the rows hold finished texts and no link to the bytes. The
 * device model decides how a resolution code reads and, together with the multi-channel flag,
 * whether rows carry a channel.
 */
#include "config/model/OnlineUsersModel.h"

#include <cstdio>

#include "core/SectionLayouts.h"
#include "core/SectionTransport.h"
#include "core/StringTable.h"
#include "platform/Bytes.h"

namespace config {

namespace LO = core::online_section;
using namespace platform::bytes;

std::string OnlineUsersModel::resolutionText(uint8_t code, const DeviceIdentity& device, bool pal)
{
    // Codes above 2 must stop here, since the code indexes three-entry tables below.
    if (code > 2)
        return {};
    // The first index is the video standard, 0 for NTSC and 1 for PAL; code 1 with pal set reads
    // "352*288".
    static const char* const kVideoServer[2][3] = {{"704*480", "352*240", "176*120"},
                                                   {"704*576", "352*288", "176*144"}};
    static const char* const kCamera[3] = {"640*480", "320*240", "160*120"};
    static const char* const kRecorder[2][3] = {{"640*456", "320*228", "160*114"}, {"640*552", "320*276", "160*138"}};
    if (is412(device) || is427Family(device))
        return kVideoServer[pal ? 1 : 0][code];
    if (is650(device))
        return kCamera[code];
    if (is467Family(device))
        return kRecorder[pal ? 1 : 0][code];
    return {};
}

std::vector<OnlineUsersModel::Column> OnlineUsersModel::columns(bool showChannel)
{
    // The column order is fixed up to the fifth entry, which keeps kLevelColumn at 2 in both
    // forms.
    if (showChannel)
        return {{2100, 40}, {2101, 80}, {2102, 60}, {2111, 60}, {2112, 50}, {8572, 40}};
    return {{2100, 40}, {2101, 80}, {2102, 80}, {2111, 80}, {2112, 80}};
}

OnlineUsersModel::Values OnlineUsersModel::load(const SectionSet& sections, const DeviceIdentity& device, bool pal,
                                                bool multiChannel)
{
    Values v;
    const auto b = sections.span(core::kSysCfgONLINE);
    for (int i = 0; i < LO::kListed; ++i) {
        const size_t base = size_t(i) * LO::kEntrySize;
        // A zero first name byte marks an unused record. Skipping it closes the gap, so a row's
        // index need not equal its record number.
        if (getU8(b, base + LO::kName.offset) == 0)
            continue;
        Row r;
        r.name = readFixedText(b, base + LO::kName.offset, LO::kName.width);
        char address[32];
        const size_t at = base + LO::kAddress.offset;
        std::snprintf(address, sizeof address, "%d.%d.%d.%d", getU8(b, at), getU8(b, at + 1), getU8(b, at + 2),
                      getU8(b, at + 3));
        r.address = address;
        // Another level code leaves the text empty but keeps the row.
        switch (getU8(b, base + LO::kLevel.offset)) {
        case 0: r.level = core::LoadResourceString(3013); break;
        case 10: r.level = core::LoadResourceString(3012); break;
        case 20: r.level = core::LoadResourceString(8332); break;
        case 30: r.level = core::LoadResourceString(3011); break;
        default: break;
        }
        r.resolution = resolutionText(getU8(b, base + LO::kResolution.offset), device, pal);
        const uint8_t quality = getU8(b, base + LO::kQuality.offset);
        // The three string ids run consecutively from 2107, so quality 2 loads 2109; higher values
        // leave the cell empty.
        if (quality <= 2)
            r.quality = core::LoadResourceString(2107 + quality);
        if (showsChannel(device, multiChannel)) {
            const uint8_t channel = getU8(b, base + LO::kChannel.offset);
            char text[8];
            std::snprintf(text, sizeof text, "%2d", channel);
            // Channel 0 stands for the recorder itself; others are padded to two places, so 3
            // becomes " 3".
            r.channel = channel == 0 ? "DVR" : text;
        }
        v.rows.push_back(r);
    }
    return v;
}

bool refreshOnlineUsers(SectionSet& sections, core::SectionTransport& transport)
{
    auto& bytes = sections.bytes[core::kSysCfgONLINE];
    // Zeroing first also gives the section its full size, so after a failed read load finds no
    // names and returns no rows instead of stale users.
    bytes.assign(LO::kSize, 0);
    // The read goes into a separate buffer so that a failure partway cannot leave partial data in
    // the section.
    std::vector<uint8_t> fresh(LO::kSize, 0);
    if (transport.readSection(core::kSysCfgONLINE, fresh.data(), LO::kSize) != 1)
        return false;
    bytes = fresh;
    return true;
}

} // namespace config
