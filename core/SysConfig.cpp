/*
 * Reads and writes the device's configuration sections over its CGI requests and fills the
 * client's shared copy. A single section's reply goes through StoreSectionReply into the caller's
 * buffer, while an "ALL" reply goes through UnpackSysCfgAll into the DeviceConfigSections of
 * g_lpApp, under that object's mutex. The product id and firmware decide the section order of an
 * "ALL" reply and which of the two PPPOE areas it fills. GetSystemConfig and SetSystemConfig only
 * pass the call to the installed transport.
 */
#include "core/SysConfig.h"
#include "core/SectionTransport.h"

#include <algorithm>
#include <cstring>

#include "core/AppKernel.h"
#include "core/CgiCommand.h"
#include "core/DeviceModels.h"
#include "core/DeviceRequest.h"
#include "core/LoginReplies.h"
#include "core/TraceLog.h"
#include "platform/Bytes.h"

namespace core {

// The rows stand in the order of SysCfgOption, since an option is the index; a row moved alone
// gives options another section's name and size. The sizes also locate the sections inside an
// "ALL" reply.
const SysCfgOptionEntry SysCfgOptionTable[kSysCfgOptionCount] = {
    {"INF", 44},     {"IP", 24},       {"SECURE", 196}, {"DNS", 12},     {"SMTP", 440},  {"FTP", 104},
    {"PPPOE", 68},   {"SYSTEM", 36},   {"SNTP", 36},    {"IMG", 12},     {"RS485", 124}, {"ALARM", 24},
    {"ONLINE", 240}, {"DVRLIVE", 772}, {"DVROSD", 20},  {"DVRREC", 132}, {"PERI", 16},   {"ALL", 0},
};

namespace {

// The sections of the fixed part of an "ALL" reply, in their order on the wire.
constexpr int kOrderA[] = {kSysCfgINF,   kSysCfgIP,    kSysCfgSECURE, kSysCfgDNS,  kSysCfgSMTP,
                           kSysCfgFTP,   kSysCfgPPPOE, kSysCfgSYSTEM, kSysCfgSNTP, kSysCfgIMG,
                           kSysCfgRS485, kSysCfgALARM, kSysCfgPERI};
// The sizes must add up to kSysCfgAllFixedB, because ONLINE is read from that offset: the twelve
// sections shared with order A take 1120 bytes, and DVRLIVE, DVROSD and DVRREC add 772 + 20 + 132,
// giving 2044. Order A has the 16 bytes of PERI there instead, giving 1136.
constexpr int kOrderB[] = {kSysCfgINF,   kSysCfgIP,    kSysCfgSECURE,  kSysCfgDNS,    kSysCfgSMTP,
                           kSysCfgFTP,   kSysCfgPPPOE, kSysCfgSYSTEM,  kSysCfgSNTP,   kSysCfgIMG,
                           kSysCfgRS485, kSysCfgALARM, kSysCfgDVRLIVE, kSysCfgDVROSD, kSysCfgDVRREC};

constexpr const char* kPppoeReferenceA = "1007";
constexpr const char* kPppoeReferenceB = "1052";

// The exchange reads every reply into its own buffer of this size.
constexpr uint32_t kReplyBufferSize = 4096;

} // namespace

DeviceConfigSections::DeviceConfigSections()
{
    // ALL has size 0 and gets an empty vector. No method resizes an area later, so pointers from
    // area() stay valid as long as the object lives.
    for (int option = 0; option < kSysCfgOptionCount; ++option)
        areas_[static_cast<size_t>(option)].assign(SysCfgOptionTable[option].size, 0);
    pppoeOld_.assign(SysCfgOptionTable[kSysCfgPPPOE].size, 0);
}

uint8_t* DeviceConfigSections::area(int option)
{
    if (option < 0 || option >= kSysCfgALL)
        return nullptr;
    return areas_[static_cast<size_t>(option)].data();
}

uint8_t* DeviceConfigSections::pppoeArea(PppoeLayout layout)
{
    return layout == PppoeLayout::Old ? pppoeOld_.data() : areas_[kSysCfgPPPOE].data();
}

size_t DeviceConfigSections::size(int option)
{
    if (option < 0 || option >= kSysCfgOptionCount)
        return 0;
    return SysCfgOptionTable[option].size;
}

// Takes the lock itself, so a thread that already holds lock() must not call it: std::mutex is not
// recursive.
std::vector<uint8_t> DeviceConfigSections::read(int option) const
{
    std::lock_guard guard(mutex_);
    if (option < 0 || option >= kSysCfgALL)
        return {};
    return areas_[static_cast<size_t>(option)];
}

std::vector<uint8_t> DeviceConfigSections::readPppoe(PppoeLayout layout) const
{
    std::lock_guard guard(mutex_);
    return layout == PppoeLayout::Old ? pppoeOld_ : areas_[kSysCfgPPPOE];
}

uint32_t DeviceConfigSections::infCapabilityMask() const
{
    std::lock_guard guard(mutex_);
    return platform::bytes::getU32(areas_[kSysCfgINF], kInfCapabilityOffset);
}

bool UsesSysCfgOrderA(std::string_view productId)
{
    return IsModel412(productId) || IsModel427Family(productId) || IsModel650(productId);
}

// One firmware text can mean either layout: "1020" is past "1007" and so new on an order A model,
// but older than "1052" and so old on the others.
PppoeLayout PppoeLayoutRule(std::string_view productId, std::string_view firmware)
{
    const char* reference = UsesSysCfgOrderA(productId) ? kPppoeReferenceA : kPppoeReferenceB;
    return FirmwareOlderThan(reference, firmware) ? PppoeLayout::Old : PppoeLayout::New;
}

bool UnpackSysCfgAll(const uint8_t* reply, size_t length, std::string_view productId, std::string_view firmware,
                     DeviceConfigSections& sections)
{
    const bool orderA = UsesSysCfgOrderA(productId);
    const PppoeLayout pppoe = PppoeLayoutRule(productId, firmware);
    const int* order = orderA ? kOrderA : kOrderB;
    const size_t count = orderA ? std::size(kOrderA) : std::size(kOrderB);
    const size_t fixed = orderA ? kSysCfgAllFixedA : kSysCfgAllFixedB;

    // Held to the end, so a reader that takes the lock never sees a half-unpacked reply. area()
    // and pppoeArea() do not lock and can be called under it.
    std::lock_guard guard(sections.lock());
    size_t offset = 0;
    for (size_t i = 0; i < count; ++i) {
        const int option = order[i];
        const size_t size = DeviceConfigSections::size(option);
        if (offset + size > length) {
            // Cut short: a section that did not arrive whole keeps its bytes, since a
            // page would later send it back whole.
            TraceSink("GetSysCfg ALL: %zu bytes, shorter than the %zu of the fixed part\n", length, fixed);
            return false;
        }
        uint8_t* target = option == kSysCfgPPPOE ? sections.pppoeArea(pppoe) : sections.area(option);
        std::memcpy(target, reply + offset, size);
        offset += size;
    }

    uint8_t* online = sections.area(kSysCfgONLINE);
    std::memset(online, 0, kSysCfgOnlineSize);
    // Cannot wrap, since the loop ends only when length covers all the fixed sections. An order B
    // reply of 2104 bytes leaves 60 for ONLINE, whose other 180 stay zero; with more than 240
    // bytes left over, nothing is copied and ONLINE is all zero.
    const size_t following = length - fixed;
    if (following <= kSysCfgOnlineSize)
        std::memcpy(online, reply + fixed, following);
    return true;
}

int DeviceGetSystemConfig(int option, void* destination, uint32_t size)
{
    if (option < 0 || option >= kSysCfgOptionCount)
        return 0;
    AppKernel* app = g_lpApp;
    if (app == nullptr)
        return 0;

    CgiRequest request(kCgiGetSysCfg);
    request.AddTextParam("Option", SysCfgOptionTable[option].name);
    request.AddIntParam("Size", static_cast<int32_t>(option == kSysCfgALL ? 0 : size));
    request.AddCookie(CurrentCookie());

    // Holds the longest "ALL" reply that is unpacked in full: 2044 + 240 = 2284 bytes.
    std::vector<uint8_t> reply(kReplyBufferSize);
    uint32_t length = 0;
    const RequestResult result =
        VardoSendCommand(kCgiGetSysCfg, request.GetUrl(), request.GetUrlLength(), nullptr, 0, nullptr, 0, reply.data(),
                         kReplyBufferSize, &length, kSysCfgReadSeconds, kSysCfgReadSeconds, 0);
    if (!result.taken()) {
        TraceSink("read of the %s settings: %s\n", SysCfgOptionTable[option].name, result.describe().c_str());
        return 0;
    }

    if (option == kSysCfgALL) {
        return UnpackSysCfgAll(reply.data(), length, app->str_ProductID.get(), app->str_FWVersion.get(),
                               app->m_DeviceConfig)
            ? 1
            : 0;
    }
    if (StoreSectionReply(option, reply.data(), length, destination, size) == 0) {
        TraceSink("read of the %s settings: answered with %u bytes for a section of %u\n",
                  SysCfgOptionTable[option].name, length, size);
        return 0;
    }
    return 1;
}

// Every section but ONLINE needs length equal to size: a 20-byte reply for the 24 bytes of IP
// gives 0 and leaves destination untouched. A short ONLINE reply fills only the front, and the
// rest of destination keeps what the caller had there.
int StoreSectionReply(int option, const uint8_t* reply, uint32_t length, void* destination, uint32_t size)
{
    if (destination == nullptr || option < 0 || option >= kSysCfgALL)
        return 0;
    if (option == kSysCfgONLINE) {
        std::memcpy(destination, reply, std::min<uint32_t>(length, size));
        return 1;
    }
    // A section is read whole or not at all: a short body would leave zeros where
    // the device's values belong, and a later write of the section would send them.
    if (length != size)
        return 0;
    std::memcpy(destination, reply, length);
    return 1;
}

int DeviceSetSystemConfig(int option, const void* section, uint32_t size, int refresh)
{
    if (option < 0 || option >= kSysCfgALL || section == nullptr)
        return 0;
    CgiRequest request(kCgiSetSysCfg);
    request.AddTextParam("Option", SysCfgOptionTable[option].name);
    // The refresh argument is sent for DNS only; for other sections its value is ignored.
    if (option == kSysCfgDNS)
        request.AddTextParam("Refresh", refresh != 0 ? "True" : "False");
    request.AddCookie(CurrentCookie());
    const RequestResult result =
        VardoSendCommand(kCgiSetSysCfg, request.GetUrl(), request.GetUrlLength(), section, size, nullptr, 0, nullptr, 0,
                         nullptr, kRequestSeconds, kRequestSeconds, 0);
    if (!result.taken()) {
        TraceSink("write of the %s settings: %s\n", SysCfgOptionTable[option].name, result.describe().c_str());
        return 0;
    }
    return 1;
}

int GetSystemConfig(int option, void* destination, uint32_t size)
{
    return sectionTransport().readSection(option, destination, size);
}

int SetSystemConfig(int option, const void* section, uint32_t size, int refresh)
{
    return sectionTransport().writeSection(option, section, size, refresh);
}

} // namespace core
