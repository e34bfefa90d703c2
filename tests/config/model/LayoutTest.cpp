// The field tables of the sections the pages edit lie inside their sections and
// overlap only where two models share bytes on purpose.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/model/SectionLayouts.h"
#include "core/SysConfig.h"

using namespace config::layout;

namespace {

template <size_t N>
void expectInside(const Field (&fields)[N], int option, uint16_t size, std::vector<std::pair<std::string, std::string>> shared)
{
    if (option >= 0) {
        EXPECT_EQ(core::SysCfgOptionTable[option].size, size) << core::SysCfgOptionTable[option].name;
    }
    for (size_t i = 0; i < N; ++i) {
        EXPECT_LE(fields[i].end(), size) << fields[i].name;
        for (size_t j = i + 1; j < N; ++j) {
            const bool overlap = fields[i].offset < fields[j].end() && fields[j].offset < fields[i].end();
            const bool allowed = std::find(shared.begin(), shared.end(),
                                           std::pair<std::string, std::string>(fields[i].name, fields[j].name))
                != shared.end();
            EXPECT_EQ(overlap, allowed) << fields[i].name << " / " << fields[j].name;
        }
    }
}

TEST(SectionLayouts, FieldsFitAndOverlapOnlyWhereShared)
{
    expectInside(rs485::kFields, core::kSysCfgRS485, rs485::kSize, {});
    expectInside(dvrlive::kFields, core::kSysCfgDVRLIVE, dvrlive::kSize, {});
    expectInside(dvrrec::kFields, core::kSysCfgDVRREC, dvrrec::kSize, {});
    // ALARM 8-23 are the 467E family's alarm inputs; byte 9 is the 412E's source map.
    expectInside(alarm::kFields, core::kSysCfgALARM, alarm::kSize, {{"alarm input", "video source"}});
    expectInside(secure::kFields, core::kSysCfgSECURE, secure::kSize, {});
    expectInside(peri::kFields, core::kSysCfgPERI, peri::kSize, {});
    expectInside(online::kFields, -1, online::kEntrySize, {});
    EXPECT_EQ(core::SysCfgOptionTable[core::kSysCfgONLINE].size, online::kSize);
}

} // namespace
