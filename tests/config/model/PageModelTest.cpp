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

} // namespace
