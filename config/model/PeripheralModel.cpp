/*
 * Converts the two device entries of the PERI section between raw bytes and the indexes the page
 * edits. load reads both slots into Values, validate checks the IDs, and store compares an edited
 * copy with a baseline and writes back just the fields that differ. Slot k is read from and
 * written to the same offsets, so the order of the devices must not change in between.
 */
#include "config/model/PeripheralModel.h"

#include "core/DeviceModels.h"
#include "core/SectionLayouts.h"
#include "platform/Bytes.h"

namespace config {

namespace LPeri = core::peri_section;
using namespace platform::bytes;

PeripheralModel::Values PeripheralModel::load(const SectionSet& sections, const DeviceIdentity&)
{
    Values v;
    const auto b = sections.span(core::kSysCfgPERI);
    for (int k = 0; k < 2; ++k) {
        v.devices[static_cast<size_t>(k)].id = getU8(b, LPeri::kId.at(k));
        v.devices[static_cast<size_t>(k)].model = core::PeripheralModelToIndex(getU8(b, LPeri::kModel.at(k)));
        // A stored speed without an index loads as index 0. store compares indexes, so the raw
        // speed stays in the section until another index is chosen.
        v.devices[static_cast<size_t>(k)].baudRate = baudRateIndex(getU32(b, LPeri::kBaudRate.at(k))).value_or(0);
    }
    return v;
}

std::optional<uint32_t> PeripheralModel::validate(const Values& values, const Values* baseline)
{
    FieldChecks checks(values, baseline);
    for (size_t k = 0; k < values.devices.size(); ++k)
        checks.part([k](const Values& v) { return v.devices[k].id; }, [](int id) { return id >= 0 && id <= 255; },
                    kRangeMessage);
    return checks.result();
}

StoreResult PeripheralModel::store(const Values& edited, const Values& baseline, const DeviceIdentity&,
                                   SectionSet& sections)
{
    if (edited == baseline)
        return {};
    auto& bytes = sections.bytes[core::kSysCfgPERI];
    // A shorter section is extended with zeros before the span is taken, because a resize can move
    // the bytes and leave an earlier span dangling.
    if (bytes.size() < LPeri::kSize)
        bytes.resize(LPeri::kSize, 0);
    const auto b = sections.span(core::kSysCfgPERI);
    for (int k = 0; k < 2; ++k) {
        const Device& e = edited.devices[static_cast<size_t>(k)];
        const Device& o = baseline.devices[static_cast<size_t>(k)];
        if (e.id != o.id)
            putU8(b, LPeri::kId.at(k), uint8_t(e.id));
        // A negative model index goes into the conversion as 255.
        if (e.model != o.model)
            putU8(b, LPeri::kModel.at(k), core::PeripheralIndexToModel(uint8_t(e.model < 0 ? 255 : e.model)));
        // An index outside kBaudRates is written as 2400.
        if (e.baudRate != o.baudRate)
            putU32(b, LPeri::kBaudRate.at(k),
                   e.baudRate >= 0 && e.baudRate < int(kBaudRates.size()) ? kBaudRates[size_t(e.baudRate)] : 2400);
    }
    return {{core::kSysCfgPERI}, targetsChanged(edited, baseline)};
}

bool PeripheralModel::targetsChanged(const Values& edited, const Values& baseline)
{
    for (size_t k = 0; k < 2; ++k)
        if (edited.devices[k].id != baseline.devices[k].id || edited.devices[k].model != baseline.devices[k].model)
            return true;
    return false;
}

} // namespace config
