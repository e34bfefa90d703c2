/*
 * Converts the sixteen RS-485 rows between the bytes of the RS485 section and plain values, and
 * one row into editor choices and back. load fills the rows, editRow and applyEdit work on a
 * single row, and store writes the whole set once it differs from the baseline. No state is kept
 * between calls, so the caller holds both the edited and the baseline values.
 */
#include "config/model/DeviceModel.h"

#include "core/SectionLayouts.h"
#include "platform/Bytes.h"

namespace config {

namespace L = core::rs485_section;
using namespace platform::bytes;

DeviceModel::Values DeviceModel::load(const SectionSet& sections, const DeviceIdentity&)
{
    Values v;
    const auto b = sections.span(core::kSysCfgRS485);
    for (int n = 0; n < 16; ++n) {
        v.rows[static_cast<size_t>(n)].id = getU8(b, L::kDeviceId.at(n));
        v.rows[static_cast<size_t>(n)].type = getU8(b, L::kDeviceType.at(n));
        v.rows[static_cast<size_t>(n)].protocol = getU8(b, L::kProtocol.at(n));
        v.rows[static_cast<size_t>(n)].baudRate = getU32(b, L::kBaudRate.at(n));
    }
    return v;
}

// Accepts whatever it is given: a bad ID is already refused by applyEdit, before it can reach a
// row.
std::optional<uint32_t> DeviceModel::validate(const Values&, const Values*) { return std::nullopt; }

StoreResult DeviceModel::store(const Values& edited, const Values& baseline, const DeviceIdentity&,
                               SectionSet& sections)
{
    if (edited == baseline)
        return {};
    // A section shorter than the layout is grown with zero bytes before the span is taken.
    // Resizing may move the storage, so a span taken earlier could dangle.
    auto& bytes = sections.bytes[core::kSysCfgRS485];
    if (bytes.size() < L::kSize)
        bytes.resize(L::kSize, 0);
    const auto b = sections.span(core::kSysCfgRS485);
    for (int n = 0; n < 16; ++n) {
        putU8(b, L::kDeviceId.at(n), edited.rows[static_cast<size_t>(n)].id);
        putU8(b, L::kDeviceType.at(n), edited.rows[static_cast<size_t>(n)].type);
        putU8(b, L::kProtocol.at(n), edited.rows[static_cast<size_t>(n)].protocol);
        putU32(b, L::kBaudRate.at(n), edited.rows[static_cast<size_t>(n)].baudRate);
    }
    // The camera target list is rebuilt from the rows whenever they were written.
    return {{core::kSysCfgRS485}, true};
}

// Any type other than 1 reads as CAMERA; the stored byte is not changed by showing it.
std::string DeviceModel::typeText(uint8_t type) { return type == 1 ? "PTZ" : "CAMERA"; }
std::string DeviceModel::protocolText(uint8_t protocol) { return protocol == 1 ? "P-D" : "NORMAL"; }

DeviceModel::RowEdit DeviceModel::editRow(const Row& row)
{
    RowEdit edit;
    edit.type = row.type;
    edit.protocol = row.protocol;
    // A speed outside the known list becomes -1, which applyEdit treats as no selection, so
    // pressing OK does not change an unlisted speed.
    edit.rateIndex = baudRateIndex(row.baudRate).value_or(-1);
    edit.id = std::to_string(row.id);
    return edit;
}

std::optional<DeviceModel::Row> DeviceModel::applyEdit(const Row& row, const RowEdit& edit)
{
    // The ID field takes 0..255; anything else is refused rather than cut to a byte.
    if (edit.id.empty() || edit.id.size() > 3 || edit.id.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    // One to three digits are left here, so stoi can neither throw nor overflow. "007" gives 7,
    // while "256" passes the text test and is refused by the range test below.
    const int id = std::stoi(edit.id);
    if (id > 255)
        return std::nullopt;
    Row out = row;
    out.id = uint8_t(id);
    if (edit.type >= 0)
        out.type = uint8_t(edit.type);
    if (edit.protocol >= 0)
        out.protocol = uint8_t(edit.protocol);
    if (edit.rateIndex >= 0 && edit.rateIndex < int(kBaudRates.size()))
        out.baudRate = kBaudRates[size_t(edit.rateIndex)];
    return out;
}

} // namespace config
