#pragma once
// The camera target list (AppKernel::C_ControlD): the devices that the operator
// can steer over the device's RS-485 line. Masters are the recorder itself and the
// recorders or cameras linked to it; PTZ slaves are pan-tilt-zoom heads behind
// them. Each entry carries its RS-485 id and its device class. One entry is
// current; the list also keeps the device's R.E.T.R. (alarm trigger) state.
//
// The GUI, decode and receive threads all use the list, so every operation runs
// under the list's own lock.

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace core {

class CSettingINI;

// Flags of a target entry.
inline constexpr uint16_t kTargetUsed = 0x1;
inline constexpr uint16_t kTargetMaster = 0x2;
inline constexpr uint16_t kTargetSlave = 0x4;

// Device classes the session code itself chooses.
inline constexpr uint8_t kClassPtzSlave = 11;
inline constexpr uint8_t kClassPtzPelco = 18;
inline constexpr uint8_t kClassKrv316Dvr = 19;
inline constexpr uint8_t kClassKrv314Dvr = 22;
inline constexpr uint8_t kClassKrv312Dvr = 23;

struct PtzTarget {
    int32_t value = 0; // line speed: 2400 for listed devices, 0 for the recorder entries
    uint8_t id = 0;    // RS-485 id
    uint8_t deviceClass = 0;
    uint16_t flags = 0;
};

class PtzTargetList {
public:
    static constexpr int kCapacity = 30;

    // settings: where SetRetrState writes the alarm switches (may be null in tests
    // that do not touch them).
    explicit PtzTargetList(CSettingINI* settings = nullptr);

    // Appends an entry with flags | used; 0, or -1 (nothing added) when 30 are held.
    int Add(int32_t value, uint8_t id, uint8_t deviceClass, uint16_t flags);
    // Zeroes the list state and all 30 entries.
    void Clear();
    // Keeps the used masters only, moved to the front in table order; the current
    // master stays current at its new place.
    void Compact();
    // Makes the n-th (from 0) used entry whose flags share a bit with mask current
    // (and current master / current slave by its own flags). 0, or -1 and no change.
    int MakeCurrent(uint16_t mask, int n);

    uint8_t GetCurrentClass() const;
    uint8_t GetCurrentId() const;
    uint8_t GetMasterId() const;
    uint8_t GetMasterClass() const;
    uint8_t GetSlaveId() const;
    // Class of the n-th used master / PTZ slave, 0 when there is none.
    uint8_t GetMasterClassAt(int n) const;
    uint8_t GetSlaveClassAt(int n) const;
    // Sets class and id of the n-th used PTZ slave; nothing when there is none. Returns 1.
    int SetSlaveAt(int n, uint8_t deviceClass, uint8_t id);
    bool IsCurrentMaster() const;
    // Used entries of the current entry's kind (masters or PTZ slaves) before it.
    int GetCurrentOrdinal() const;
    // True when an appended entry is a used master of class 19, 22 or 23.
    bool HasKrvDvrMaster() const;

    uint8_t GetRetrState() const;
    // Sets "Alarm Trigger Record" from the record switch and the state held so far;
    // on a change of state raises "Alarm auto switch video" for an on state, shows
    // the state on the R.E.T.R. button (image and tool-tip) and stores it. Returns 1.
    int SetRetrState(uint8_t state);

    // The viewer's way to set the R.E.T.R. button's tool-tip text (control, text);
    // the button's image goes through ViewerHooks.
    void setToolTipSetter(std::function<void(int, const std::string&)> setter);

    struct State {
        uint8_t current = 0;
        uint8_t previous = 0; // the entry that was current before the last change
        uint8_t count = 0;
        uint8_t currentMaster = 0;
        uint8_t currentSlave = 0;
        uint8_t retrState = 0;
    };
    // Copies for readers and tests.
    State state() const;
    PtzTarget entry(int index) const;
    // The state and every entry taken under one hold of the lock: a reader that needs
    // several of them (current entry, its ordinal, the classes) sees one version of the
    // list even while the receive or decode thread changes it.
    struct Snapshot {
        State state;
        std::array<PtzTarget, kCapacity> entries{};
    };
    Snapshot snapshot() const;

private:
    int findNthLocked(uint16_t mask, int n) const;

    mutable std::mutex mutex_;
    std::array<PtzTarget, kCapacity> entries_{};
    State state_;
    CSettingINI* settings_;
    std::function<void(int, const std::string&)> toolTipSetter_;
};

} // namespace core
