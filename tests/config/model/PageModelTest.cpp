#include <gtest/gtest.h>

#include "config/model/PageModel.h"

namespace {

TEST(SectionSet, CopiesEverySectionAndThePppoeLayoutOfTheDevice)
{
    core::DeviceConfigSections device;
    device.area(core::kSysCfgFTP)[0] = 0x5A;
    device.pppoeArea(core::PppoeLayout::Old)[0] = 0x01;
    device.pppoeArea(core::PppoeLayout::New)[0] = 0x02;

    const auto oldFirmware = config::SectionSet::fromDevice(device, {"412E", "1006"});
    const auto newFirmware = config::SectionSet::fromDevice(device, {"412E", "1007"});
    EXPECT_EQ(oldFirmware.span(core::kSysCfgFTP)[0], 0x5A);
    EXPECT_EQ(oldFirmware.span(core::kSysCfgFTP).size(), core::DeviceConfigSections::size(core::kSysCfgFTP));
    EXPECT_EQ(oldFirmware.span(core::kSysCfgPPPOE)[0], 0x01);
    EXPECT_EQ(newFirmware.span(core::kSysCfgPPPOE)[0], 0x02);
    EXPECT_FALSE(oldFirmware.has(core::kSysCfgALL));
}

TEST(SectionSet, WritesBackOnlyTheListedSectionsIntoTheDevicesLayout)
{
    const config::DeviceIdentity identity{"412E", "1006"};
    core::DeviceConfigSections device;
    auto set = config::SectionSet::fromDevice(device, identity);
    const auto opened = set;
    set.span(core::kSysCfgPPPOE)[1] = 0x11;
    set.span(core::kSysCfgFTP)[1] = 0x22;
    EXPECT_EQ(set.differingFrom(opened), (std::vector<int>{core::kSysCfgFTP, core::kSysCfgPPPOE}));
    device.area(core::kSysCfgIP)[0] = 0x33; // changed elsewhere meanwhile
    set.toDevice(device, identity, set.differingFrom(opened));
    EXPECT_EQ(device.read(core::kSysCfgFTP)[1], 0x22);
    EXPECT_EQ(device.readPppoe(core::PppoeLayout::Old)[1], 0x11);
    EXPECT_EQ(device.readPppoe(core::PppoeLayout::New)[1], 0);
    EXPECT_EQ(device.read(core::kSysCfgIP)[0], 0x33);
}

} // namespace
