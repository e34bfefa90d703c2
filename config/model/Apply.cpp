/*
 * Carries the edits of the shown pages to the device and keeps the local section copy equal to
 * what the device has accepted. runApply first checks the PPPoE rule and every applicable shown
 * page, and only then walks the sender table in order, storing, sending and rolling back page by
 * page. Its outcome tells the caller what was sent, what failed and which follow-up work is due.
 * The rebuild functions then derive the camera target list from section bytes, and applySyncTime
 * sends the time section by itself, outside the table.
 */
#include "config/model/Apply.h"

#include <algorithm>

#include "config/model/ConfigTexts.h"
#include "config/model/DdnsModel.h"
#include "config/model/GeneralModel.h"
#include "config/model/NetworkModel.h"
#include "config/model/SntpModel.h"
#include "core/DeviceRequest.h"
#include "core/PtzTargetList.h"
#include "core/SectionLayouts.h"
#include "core/StringTable.h"
#include "core/SysConfig.h"
#include "platform/Bytes.h"

namespace config {

namespace {

// Table order is sending order. Network stands last because an accepted IP section can move the
// device to a new address, and the other pages must have gone out before that.
constexpr uint8_t kBC = kFamilyB | kFamilyC;

// clang-format off
const std::array<SenderRow, kSenderCount> kSenders = {{
    {1,  "SendAccountSettings",     kAllFamilies,          PageId::Account,     0,           kAccountFailureText, false},
    {2,  "SendAlarmSettings",       kAllFamilies,          PageId::Alarm,       core::IDS_SYSTEM_CONFIG_FAILED, nullptr, false},
    {3,  "SendMailSettings",        kAllFamilies,          PageId::Mail,        core::IDS_SYSTEM_CONFIG_FAILED, nullptr, true},
    {4,  "SendFtpSettings",         kAllFamilies,          PageId::Ftp,         core::IDS_SYSTEM_CONFIG_FAILED, nullptr, false},
    {5,  "SendDeviceSettings",      kAllFamilies,          PageId::Device,      core::IDS_SYSTEM_CONFIG_FAILED, nullptr, false},
    {6,  "SendDetectionSettings",   kAllFamilies,          PageId::Detection,   core::IDS_SYSTEM_CONFIG_FAILED, nullptr, true},
    {7,  "SendCameraSettings",      kAllFamilies,          PageId::Camera,      core::IDS_SYSTEM_CONFIG_FAILED, nullptr, true},
    {8,  "SendDnsSettings",         kAllFamilies,          PageId::Ddns,        core::IDS_SYSTEM_CONFIG_FAILED, nullptr, true},
    {9,  "SendPeripheralSettings",  kBC,                   PageId::Peripheral,  core::IDS_SYSTEM_CONFIG_FAILED, nullptr, false},
    {10, "SendSntpSettings",        kBC,                   PageId::Sntp,        core::IDS_SYSTEM_CONFIG_FAILED, nullptr, false},
    {11, "SendGeneralSettings",     kFamilyA | kFamilyB,   PageId::General,     core::IDS_SYSTEM_CONFIG_FAILED, nullptr, true},
    {12, "SendTimerRecordSettings", kFamilyA,              PageId::TimerRecord, core::IDS_SYSTEM_CONFIG_FAILED, nullptr, false},
    {13, "SendDvrDate",             kFamilyA,              PageId::DvrDate,     core::IDS_SYSTEM_CONFIG_FAILED, nullptr, false},
    {14, "SendRecordSetting",       kFamilyA,              PageId::DvrRecord,   core::IDS_SYSTEM_CONFIG_FAILED, nullptr, false},
    {15, "SendNetworkSettings",     kFamilyA | kBC,        PageId::Network,     core::IDS_SYSTEM_CONFIG_FAILED, nullptr, true},
}};
// clang-format on

template <class M>
const PageModelSlot<M>* slotOf(AnyPageModel* model)
{
    // Gives null both for a page that is not shown and for a slot holding another model type, so
    // callers need a single test.
    return dynamic_cast<const PageModelSlot<M>*>(model);
}

// Sends the section's whole span as it now stands in the copy, so store must have written the
// edits before. Any result other than 1 counts as a failure.
bool sendSection(const SectionSet& sections, int option)
{
    const auto bytes = sections.span(option);
    return core::SetSystemConfig(option, bytes.data(), uint32_t(bytes.size()), 0) == 1;
}

// A literal text wins over a string id. The account row relies on this, as its id is 0; a row with
// neither would fail silently.
void reportFailure(const ApplyContext& context, const SenderRow& row)
{
    if (!context.report)
        return;
    if (row.failureLiteral != nullptr)
        context.report(row.failureLiteral);
    else if (row.failureText != 0)
        context.report(configText(row.failureText));
}

} // namespace

uint8_t familyBit(Family family)
{
    switch (family) {
    case Family::A: return kFamilyA;
    case Family::B: return kFamilyB;
    case Family::C: return kFamilyC;
    case Family::W: return kFamilyW;
    case Family::None: break;
    }
    // No bit set means no sender row matches, so runApply sends nothing for an unknown family.
    return 0;
}

const std::array<SenderRow, kSenderCount>& applySenders() { return kSenders; }

// Judges the state as it would be after the Apply: a shown page's edited value overrides the
// section's byte, and a page that is not shown counts with what the section holds. Turning on
// PPPoE and DDNS in the same Apply therefore passes.
bool pppoeWithoutDdns(const ApplyContext& context)
{
    namespace b = platform::bytes;
    const SectionSet& sections = *context.sections;
    uint8_t type = b::getU8(sections.span(core::kSysCfgIP), core::ip_section::kAddressType.offset);
    if (const auto* network = slotOf<NetworkModel>(context.shownModel(PageId::Network)))
        type = network->values.addressType;
    uint8_t ddns = b::getU8(sections.span(core::kSysCfgSMTP), core::smtp_section::kDdnsEnabled.offset);
    if (const auto* page = slotOf<DdnsModel>(context.shownModel(PageId::Ddns)))
        ddns = page->values.enabled;
    return type == NetworkModel::kPppoe && ddns == 0;
}

ApplyOutcome runApply(const ApplyContext& context)
{
    ApplyOutcome outcome;
    SectionSet& sections = *context.sections;
    const uint8_t family = familyBit(familyOf(context.device.productId));

    // This check and the validation loop below run before the first store, so a refused Apply
    // leaves both the sections and the device untouched.
    if (pppoeWithoutDdns(context)) {
        if (context.report)
            context.report(configText(core::IDS_PPPOE_NEEDS_DDNS));
        outcome.refused = true;
        return outcome;
    }
    // A value the page's own checks refuse is never sent.
    for (const auto& row : kSenders)
        if (AnyPageModel* model = context.shownModel(row.page); model != nullptr && (row.families & family))
            if (const auto text = model->validate()) {
                if (context.report)
                    context.report(configText(*text));
                outcome.refused = true;
                return outcome;
            }

    for (const auto& row : kSenders) {
        // The same family and shown-page conditions as in the validation loop, so no page is
        // stored here without having been validated.
        if ((row.families & family) == 0)
            continue;
        AnyPageModel* model = context.shownModel(row.page);
        if (model == nullptr)
            continue;
        const bool network = row.page == PageId::Network;
        // Drops what an earlier Apply left pending, so that only this Apply's address and port can
        // be in effect.
        if (network && context.pending != nullptr)
            context.pending->clear();

        // What the device holds before this sender: a section it writes but the
        // device does not take goes back to these bytes.
        const SectionSet before = sections;
        // Edits go into the shared copy first, because sendSection reads from there. The snapshot
        // above is taken anew for each row, so a rollback here does not undo sections that earlier
        // rows got accepted.
        const StoreResult store = model->store(context.device, sections);
        std::vector<int> taken;
        bool stopped = false;
        for (int option : store.sectionsToSend) {
            if (network && option == core::kSysCfgIP) {
                // Raised before the IP section goes out: the device's answer to it is
                // the first one from its new place.
                if (context.pending != nullptr) {
                    const auto* slot = slotOf<NetworkModel>(model);
                    // Compares the edited values with the baseline; an address or port that comes
                    // back empty leaves that part of the pending state unset.
                    const auto next = NetworkModel::pendingAfterStore(slot->values, slot->baseline, sections);
                    if (next.address)
                        context.pending->setAddress(*next.address);
                    if (next.webPort)
                        context.pending->setWebPort(*next.webPort);
                }
            }
            if (sendSection(sections, option)) {
                outcome.sent.push_back(option);
                taken.push_back(option);
                if (network && option == core::kSysCfgIP)
                    outcome.ipChanged = true;
                // The new title is reported only once the SYSTEM section carrying it has been
                // accepted.
                if (row.page == PageId::General && option == core::kSysCfgSYSTEM)
                    if (const auto* general = slotOf<GeneralModel>(model))
                        outcome.newDeviceTitle = general->values.title;
                continue;
            }
            outcome.failed.push_back(option);
            if (network && option == core::kSysCfgIP && context.pending != nullptr)
                context.pending->clear(); // the device did not move: keep talking to it where it is
            reportFailure(context, row);
            // A row with this flag gives up its remaining sections after one failure; other rows
            // go on to their next section. Either way the following pages still get their turn,
            // and each failed section produces its own report.
            if (row.stopOnFailure) {
                stopped = true;
                break;
            }
        }
        // Refused, never answered or never sent after an earlier refusal: the copy
        // keeps what the device holds, so nothing the device refused is taken for
        // the device's own later on.
        for (int option = 0; option < core::kSysCfgOptionCount; ++option)
            if (std::find(taken.begin(), taken.end(), option) == taken.end())
                sections.bytes[size_t(option)] = before.bytes[size_t(option)];
        // Requests beyond the sections go out last, and not after an early stop. Their failure is
        // reported but adds no entry to outcome.failed and rolls back no section.
        if (!stopped && !model->sendRequests())
            reportFailure(context, row);
        // The camera target list follows the device's rows once it took them.
        if (store.targetsChanged && !taken.empty() && row.page == PageId::Peripheral)
            outcome.peripheralChanged = true;
        if (store.targetsChanged && !taken.empty() && row.page == PageId::Device)
            outcome.deviceRowsChanged = true;
    }
    // Waits once, after the last sender, and only if the device accepted the IP section.
    if (outcome.ipChanged && context.pause)
        context.pause(kAddressChangePauseMs);
    return outcome;
}

// Replaces the whole list with one master target per PERI row, in row order, then selects the
// first for channel 1 and the second for any other channel.
void rebuildTargetsFromPeri(core::PtzTargetList& targets, std::span<const uint8_t> peri, uint8_t selectedChannel)
{
    namespace b = platform::bytes;
    namespace LP = core::peri_section;
    targets.Clear();
    for (int k = 0; k < LP::kId.count; ++k)
        targets.Add(int32_t(b::getU32(peri, LP::kBaudRate.at(k))), b::getU8(peri, LP::kId.at(k)),
                    b::getU8(peri, LP::kModel.at(k)), core::kTargetMaster);
    targets.MakeCurrent(core::kTargetMaster, selectedChannel == 1 ? 0 : 1);
}

bool rebuildTargetsFromRs485(core::PtzTargetList& targets, std::span<const uint8_t> rs485, bool multiChannelRecorder)
{
    namespace b = platform::bytes;
    namespace L = core::rs485_section;
    // The selection must be read before the list is changed below, since it is restored or judged
    // from these two values afterwards.
    const bool wasMaster = targets.IsCurrentMaster();
    const int ordinal = targets.GetCurrentOrdinal();
    auto rowClass = [&](int i) -> uint8_t {
        const uint8_t type = b::getU8(rs485, L::kDeviceType.at(i));
        const uint8_t protocol = b::getU8(rs485, L::kProtocol.at(i));
        // Device type 1 is a PTZ camera: protocol 1 gives the Pelco class, another protocol the
        // slave class. Other device types get class 0 but still take a place in the list, so
        // ordinals keep matching the rows.
        if (type == 1 && protocol == 1)
            return core::kClassPtzPelco;
        return type == 1 ? core::kClassPtzSlave : 0;
    };
    if (multiChannelRecorder) {
        // The first master's class is saved before Clear and put back at the head of the list. The
        // RS485 rows follow it as masters, so row 0 lands at ordinal 1, and the old ordinal is
        // selected again.
        const uint8_t masterClass = targets.GetMasterClassAt(0);
        targets.Clear();
        targets.Add(0, 0, masterClass, core::kTargetMaster);
        for (int i = 0; i < L::kDeviceId.count; ++i)
            targets.Add(int32_t(b::getU32(rs485, L::kBaudRate.at(i))), b::getU8(rs485, L::kDeviceId.at(i)), rowClass(i),
                        core::kTargetMaster);
        targets.MakeCurrent(core::kTargetMaster, ordinal);
        return false;
    }
    targets.Compact();
    for (int i = 0; i < L::kDeviceId.count; ++i)
        targets.Add(int32_t(b::getU32(rs485, L::kBaudRate.at(i))), b::getU8(rs485, L::kDeviceId.at(i)), rowClass(i),
                    core::kTargetSlave);
    // A selected slave stays selected only if its row is still a PTZ class. Otherwise the
    // selection moves to the first master, and true tells the caller that it moved. With a master
    // selected, nothing needs adjusting.
    if (!wasMaster) {
        const uint8_t slaveClass = targets.GetSlaveClassAt(ordinal);
        if (slaveClass == core::kClassPtzSlave || slaveClass == core::kClassPtzPelco) {
            targets.MakeCurrent(core::kTargetSlave, ordinal);
            return false;
        }
        targets.MakeCurrent(core::kTargetMaster, 0);
        return true;
    }
    return false;
}

// False means only that the device did not take the section; a page of another type counts as
// success with nothing done.
bool applySyncTime(AnyPageModel& page, SectionSet& sections)
{
    auto* slot = dynamic_cast<PageModelSlot<SntpModel>*>(&page);
    if (slot == nullptr)
        return true;
    const SntpModel::Values values = slot->values;
    const std::vector<uint8_t> before = sections.bytes[size_t(core::kSysCfgSNTP)];
    // Nothing is sent when alignSection returns false, and that also counts as success. After a
    // failed send the old bytes return and the baseline stays, so the edit still shows as a
    // difference to a later Apply.
    if (SntpModel::alignSection(values, sections) && !sendSection(sections, core::kSysCfgSNTP)) {
        sections.bytes[size_t(core::kSysCfgSNTP)] = before;
        return false;
    }
    slot->baseline = values;
    return true;
}

} // namespace config
