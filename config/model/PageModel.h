#pragma once
// What every configuration page model shares. A page is a widget-free model plus
// a thin Qt view. The model has a plain `Values` record with equality and three
// functions:
//   Values load(const SectionSet&, const DeviceIdentity&);
//   std::optional<uint32_t> validate(const Values& edited,   // a string id, or nothing;
//                                    const Values* baseline = nullptr); // see FieldChecks
//   StoreResult store(const Values& edited, const Values& baseline,
//                     const DeviceIdentity&, SectionSet&);   // fields written, sections to send
// The baseline is the load taken when the sheet opens. Models take sections or
// byte spans, never the shared application record.

#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/SysConfig.h"

namespace config {

// The device a page edits: its product code and four-digit firmware version.
struct DeviceIdentity {
    std::string productId;
    std::string firmware;
    bool operator==(const DeviceIdentity&) const = default;
};

// A working copy of the device's configuration sections, by core::SysCfgOption
// (PPPOE: the layout the device uses, see core::PppoeLayoutRule). A section that
// was never read is empty.
struct SectionSet {
    std::array<std::vector<uint8_t>, core::kSysCfgOptionCount> bytes;

    std::span<uint8_t> span(int option) { return bytes.at(size_t(option)); }
    std::span<const uint8_t> span(int option) const { return bytes.at(size_t(option)); }
    bool has(int option) const { return !bytes.at(size_t(option)).empty(); }

    // A copy of the shared record's sections, taken under its lock; PPPOE in the
    // layout the device's model and firmware use.
    static SectionSet fromDevice(const core::DeviceConfigSections& device, const DeviceIdentity& identity);
    // Writes every section held here back into the shared record (PPPOE into the
    // layout in force), under its lock; a section of another size is left alone.
    void toDevice(core::DeviceConfigSections& device, const DeviceIdentity& identity) const;
    // The same for the listed options only.
    void toDevice(core::DeviceConfigSections& device, const DeviceIdentity& identity,
                  const std::vector<int>& options) const;
    // The options whose bytes differ from other's.
    std::vector<int> differingFrom(const SectionSet& other) const;
    bool operator==(const SectionSet&) const = default;
};

// What a store did: the sections it changed, in the order they are to be sent.
struct StoreResult {
    std::vector<int> sectionsToSend;
    // The peripheral IDs or models, or the RS-485 device rows, changed: APPLY then
    // rebuilds the camera target list.
    bool targetsChanged = false;
    bool operator==(const StoreResult&) const = default;
};

// For each entry of an edited list (a page appends entries, deletes them and
// changes them in place): the index of the baseline entry it still is, or nothing
// for an entry the operator added or changed. An entry equal to one of the
// baseline's is that one; equal entries pair off in order.
template <class T>
std::vector<std::optional<size_t>> untouchedEntries(const std::vector<T>& edited, const std::vector<T>& baseline)
{
    std::vector<std::optional<size_t>> out(edited.size());
    std::vector<bool> taken(baseline.size(), false);
    for (size_t i = 0; i < edited.size(); ++i)
        for (size_t j = 0; j < baseline.size(); ++j)
            if (!taken[j] && edited[i] == baseline[j]) {
                taken[j] = true;
                out[i] = j;
                break;
            }
    return out;
}

// A page's checks, each on one field. With a baseline a check runs only on a field
// the operator changed: a value the device holds that would fail a check (a
// recipient too long for the page's own stored form, an FTP port of 0, a "max
// users" of 9) travels back as read and never keeps the operator on a page or
// holds up APPLY, while an edited field that fails refuses with the page's
// message. Without a baseline every field is checked. The first failing check
// gives the message.
template <class Values>
class FieldChecks {
public:
    FieldChecks(const Values& edited, const Values* baseline) : edited_(edited), baseline_(baseline) {}

    // The part of the values that pick returns (a field, one row's title).
    template <class Pick, class Ok>
    FieldChecks& part(Pick pick, Ok ok, uint32_t message)
    {
        if (!failed_ && (baseline_ == nullptr || !(pick(edited_) == pick(*baseline_))) && !ok(pick(edited_)))
            failed_ = message;
        return *this;
    }
    template <class T, class Ok>
    FieldChecks& field(T Values::*member, Ok ok, uint32_t message)
    {
        return part([member](const Values& v) -> const T& { return v.*member; }, ok, message);
    }
    // Each entry of a list that untouchedEntries does not pair with a baseline entry.
    template <class T, class Ok>
    FieldChecks& entries(std::vector<T> Values::*member, Ok ok, uint32_t message)
    {
        const std::vector<T>& list = edited_.*member;
        const auto kept = baseline_ != nullptr ? untouchedEntries(list, baseline_->*member)
                                               : std::vector<std::optional<size_t>>(list.size());
        for (size_t i = 0; i < list.size() && !failed_; ++i)
            if (!kept[i] && !ok(list[i]))
                failed_ = message;
        return *this;
    }

    std::optional<uint32_t> result() const { return failed_; }

private:
    const Values& edited_;
    const Values* baseline_;
    std::optional<uint32_t> failed_;
};

// A page model type: a struct with a nested `Values` and the three functions above
// as static members. Apply and the sheet hold such models through AnyPageModel.
template <class M>
concept PageModelType = requires(const SectionSet& sections, SectionSet& working, const DeviceIdentity& device,
                                 const typename M::Values& values)
{
    {
        M::load(sections, device)
        } -> std::same_as<typename M::Values>;
    {
        M::validate(values, &values)
        } -> std::same_as<std::optional<uint32_t>>;
    {
        M::store(values, values, device, working)
        } -> std::same_as<StoreResult>;
    {
        values == values
        } -> std::convertible_to<bool>;
};

// One page model held by the sheet: the baseline taken when the sheet opens and the
// values the page edits. The sheet and Apply use pages only through this.
class AnyPageModel {
public:
    virtual ~AnyPageModel() = default;
    // Takes the baseline; the edited values start equal to it.
    virtual void load(const SectionSet& sections, const DeviceIdentity& device) = 0;
    // The same from the sheet's own working copy, which a model's baseline may
    // amend (a model offers static void amendBaseline(SectionSet&)).
    virtual void load(SectionSet& sections, const DeviceIdentity& device) = 0;
    // The page's checks on the fields the operator changed: nothing, or the message
    // id. Pages ask this before the operator leaves them; APPLY asks every page.
    virtual std::optional<uint32_t> validate() const = 0;
    // Writes what the edited values change against the baseline into sections.
    virtual StoreResult store(const DeviceIdentity& device, SectionSet& sections) const = 0;
    virtual bool edited() const = 0;
    // Requests of the page's own (not sections) that APPLY sends after the page's
    // sections; a model offers them as static bool sendRequests(const Values& edited,
    // const Values& baseline). True when nothing failed.
    virtual bool sendRequests() const { return true; }
};

template <PageModelType M>
class PageModelSlot final : public AnyPageModel {
public:
    using Values = typename M::Values;
    void load(const SectionSet& sections, const DeviceIdentity& device) override
    {
        baseline = M::load(sections, device);
        values = baseline;
    }
    void load(SectionSet& sections, const DeviceIdentity& device) override
    {
        if constexpr (requires { M::amendBaseline(sections); })
            M::amendBaseline(sections);
        load(static_cast<const SectionSet&>(sections), device);
    }
    // Field by field against the baseline (FieldChecks): only what the operator
    // changed can fail.
    std::optional<uint32_t> validate() const override { return M::validate(values, &baseline); }
    StoreResult store(const DeviceIdentity& device, SectionSet& sections) const override
    {
        return M::store(values, baseline, device, sections);
    }
    bool edited() const override { return !(values == baseline); }
    bool sendRequests() const override
    {
        if constexpr (requires { M::sendRequests(values, baseline); })
            return M::sendRequests(values, baseline);
        else
            return true;
    }

    Values baseline{};
    Values values{};
};

template <PageModelType M>
std::unique_ptr<AnyPageModel> makePageModel()
{
    return std::make_unique<PageModelSlot<M>>();
}

} // namespace config
