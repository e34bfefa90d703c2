/*
 * Keeps a fixed-size table of camera-control targets, flagged as masters or slaves, together with
 * indexes of the current target, the current master and the current slave. Add fills the table
 * from the front, MakeCurrent moves the indexes, and the getters read the entries these point to.
 * Callers name a target by its position among those of one kind, which findNthLocked turns into a
 * table index. One mutex guards table and indexes. SetRetrState additionally carries an on/off
 * state into the settings and the viewer's button.
 */
#include "core/PtzTargetList.h"

#include "core/SettingINI.h"
#include "core/StringTable.h"
#include "core/ViewerHooks.h"

namespace core {

PtzTargetList::PtzTargetList(CSettingINI* settings) : settings_(settings) {}

int PtzTargetList::Add(int32_t value, uint8_t id, uint8_t deviceClass, uint16_t flags)
{
    std::lock_guard lock(mutex_);
    if (state_.count >= kCapacity)
        return -1;
    // The used flag is added here whatever the caller passes, since the searches skip entries
    // without it.
    entries_[state_.count] = PtzTarget{value, id, deviceClass, static_cast<uint16_t>(flags | kTargetUsed)};
    ++state_.count;
    return 0;
}

void PtzTargetList::Clear()
{
    std::lock_guard lock(mutex_);
    entries_.fill(PtzTarget{});
    state_ = State{};
}

// Returns the table index of the n-th used entry, counted from 0, that has a flag of mask, or -1.
// With master, slave, master in the table, the second master (n = 1) is at index 2. The caller
// must hold mutex_.
int PtzTargetList::findNthLocked(uint16_t mask, int n) const
{
    if (n < 0)
        return -1;
    int seen = 0;
    for (int i = 0; i < kCapacity; ++i) {
        const PtzTarget& e = entries_[static_cast<size_t>(i)];
        if ((e.flags & kTargetUsed) == 0 || (e.flags & mask) == 0)
            continue;
        if (seen == n)
            return i;
        ++seen;
    }
    return -1;
}

// Drops whatever is not a master and packs the masters to the front in their old order. The number
// of masters ahead of the current one becomes its new index: with master, slave, master and
// current 2, ordinal is 1. This has to be counted before entries_ is overwritten. If the current
// target was not a master, the selection falls back to index 0.
void PtzTargetList::Compact()
{
    std::lock_guard lock(mutex_);
    const PtzTarget& current = entries_[state_.current];
    const bool currentIsMaster = (current.flags & kTargetUsed) && (current.flags & kTargetMaster);
    int ordinal = 0;
    for (int i = 0; i < state_.current; ++i)
        if ((entries_[static_cast<size_t>(i)].flags & kTargetUsed)
            && (entries_[static_cast<size_t>(i)].flags & kTargetMaster))
            ++ordinal;

    std::array<PtzTarget, kCapacity> kept{};
    uint8_t count = 0;
    for (const PtzTarget& e : entries_)
        if ((e.flags & kTargetUsed) && (e.flags & kTargetMaster))
            kept[count++] = e;
    entries_ = kept;
    state_.count = count;
    if (currentIsMaster) {
        state_.current = state_.currentMaster = static_cast<uint8_t>(ordinal);
    } else {
        state_.current = state_.currentMaster = 0;
    }
    state_.currentSlave = 0;
}

int PtzTargetList::MakeCurrent(uint16_t mask, int n)
{
    std::lock_guard lock(mutex_);
    const int index = findNthLocked(mask, n);
    if (index < 0)
        return -1;
    // Selecting the same target again must not overwrite previous: going from 0 to 2 and then
    // choosing 2 once more still leaves previous at 0.
    if (state_.current != index) {
        state_.previous = state_.current;
        state_.current = static_cast<uint8_t>(index);
    }
    if (entries_[static_cast<size_t>(index)].flags & kTargetMaster)
        state_.currentMaster = static_cast<uint8_t>(index);
    if (entries_[static_cast<size_t>(index)].flags & kTargetSlave)
        state_.currentSlave = static_cast<uint8_t>(index);
    return 0;
}

uint8_t PtzTargetList::GetCurrentClass() const
{
    // Index and entry are read under one lock, so the class belongs to the target that was current
    // at that moment.
    std::lock_guard lock(mutex_);
    return entries_[state_.current].deviceClass;
}

uint8_t PtzTargetList::GetCurrentId() const
{
    std::lock_guard lock(mutex_);
    return entries_[state_.current].id;
}

uint8_t PtzTargetList::GetMasterId() const
{
    std::lock_guard lock(mutex_);
    return entries_[state_.currentMaster].id;
}

uint8_t PtzTargetList::GetMasterClass() const
{
    std::lock_guard lock(mutex_);
    return entries_[state_.currentMaster].deviceClass;
}

uint8_t PtzTargetList::GetSlaveId() const
{
    std::lock_guard lock(mutex_);
    return entries_[state_.currentSlave].id;
}

uint8_t PtzTargetList::GetMasterClassAt(int n) const
{
    std::lock_guard lock(mutex_);
    const int index = findNthLocked(kTargetMaster, n);
    return index < 0 ? 0 : entries_[static_cast<size_t>(index)].deviceClass;
}

uint8_t PtzTargetList::GetSlaveClassAt(int n) const
{
    std::lock_guard lock(mutex_);
    const int index = findNthLocked(kTargetSlave, n);
    return index < 0 ? 0 : entries_[static_cast<size_t>(index)].deviceClass;
}

int PtzTargetList::SetSlaveAt(int n, uint8_t deviceClass, uint8_t id)
{
    std::lock_guard lock(mutex_);
    const int index = findNthLocked(kTargetSlave, n);
    // When there is no n-th slave nothing is changed, and the result is 1 in both cases. The flags
    // of a slave that is found stay as they are.
    if (index >= 0) {
        entries_[static_cast<size_t>(index)].deviceClass = deviceClass;
        entries_[static_cast<size_t>(index)].id = id;
    }
    return 1;
}

bool PtzTargetList::IsCurrentMaster() const
{
    std::lock_guard lock(mutex_);
    return (entries_[state_.current].flags & kTargetMaster) != 0;
}

// The reverse of MakeCurrent: counts the used entries of the same kind ahead of the current one.
// With master, slave, slave and current 2, the result is 1. A current target without the master
// flag is counted among the slaves.
int PtzTargetList::GetCurrentOrdinal() const
{
    std::lock_guard lock(mutex_);
    const uint16_t kind = (entries_[state_.current].flags & kTargetMaster) ? kTargetMaster : kTargetSlave;
    int ordinal = 0;
    for (int i = 0; i < state_.current; ++i)
        if ((entries_[static_cast<size_t>(i)].flags & kTargetUsed) && (entries_[static_cast<size_t>(i)].flags & kind))
            ++ordinal;
    return ordinal;
}

bool PtzTargetList::HasKrvDvrMaster() const
{
    std::lock_guard lock(mutex_);
    for (int i = 0; i < state_.count && i < kCapacity; ++i) {
        const PtzTarget& e = entries_[static_cast<size_t>(i)];
        if ((e.flags & kTargetUsed) && (e.flags & kTargetMaster)
            && (e.deviceClass == kClassKrv316Dvr || e.deviceClass == kClassKrv314Dvr
                || e.deviceClass == kClassKrv312Dvr))
            return true;
    }
    return false;
}

uint8_t PtzTargetList::GetRetrState() const
{
    std::lock_guard lock(mutex_);
    return state_.retrState;
}

void PtzTargetList::setToolTipSetter(std::function<void(int, const std::string&)> setter)
{
    std::lock_guard lock(mutex_);
    toolTipSetter_ = std::move(setter);
}

int PtzTargetList::SetRetrState(uint8_t state)
{
    bool changed = false;
    std::function<void(int, const std::string&)> toolTip;
    {
        std::lock_guard lock(mutex_);
        const uint8_t held = state_.retrState;
        if (settings_ != nullptr) {
            // The alarm recording follows the state held before this call (the device's
            // switch as last seen), while the R.E.T.R. record switch is on.
            const bool record = settings_->m_bRetrAlarmRecord.load() != 0 && held != 0;
            // Stored on each call, even when the state stays the same. With the record switch on
            // and a held state of 0, a first call with 1 stores 0, and a second call with 1 stores
            // 1.
            settings_->m_bAlarmTriggerRecord.store(record ? 1 : 0);
        }
        if (state != held) {
            changed = true;
            // Turning the state on also turns on automatic video switching; turning it off leaves
            // that setting alone.
            if (state != 0 && settings_ != nullptr)
                settings_->m_bAlarmAutoSwitchVideo.store(1);
            state_.retrState = state;
            toolTip = toolTipSetter_;
        }
    }
    // The viewer calls run after the lock is released, on a copy of the setter, so they may call
    // back into this list.
    if (changed) {
        // The button shows the new state: image 1 and "R.E.T.R.(Enable)" while it is
        // on, image 0 and "R.E.T.R.(Disable)" while it is off.
        char enable[kSplitTextSize];
        char disable[kSplitTextSize];
        SplitResourceString(IDS_RETR_STATES, enable, disable);
        viewerHooks().setControlImage(kControlRetr, state != 0 ? 1 : 0);
        if (toolTip)
            toolTip(kControlRetr, state != 0 ? enable : disable);
    }
    return 1;
}

PtzTargetList::State PtzTargetList::state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

PtzTarget PtzTargetList::entry(int index) const
{
    std::lock_guard lock(mutex_);
    return (index >= 0 && index < kCapacity) ? entries_[static_cast<size_t>(index)] : PtzTarget{};
}

// Copies indexes and entries under one lock so that they match; between separate calls to state
// and entry the list could change.
PtzTargetList::Snapshot PtzTargetList::snapshot() const
{
    std::lock_guard lock(mutex_);
    return Snapshot{state_, entries_};
}

} // namespace core
