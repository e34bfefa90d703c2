#pragma once
// The operator's settings (Setting.ini) with the turbo repeat step they load into,
// the debug trace log and the ICMP echo probe.
//
// Threading: CSettingINI guards its own fields (atomics and SharedText); its load and
// save run on the GUI thread. b_TurboStep is declared before the settings, which
// keep a pointer to it.

#include <atomic>
#include <cstdint>

#include "core/Probes.h"
#include "core/SettingINI.h"
#include "core/TraceLog.h"

namespace core {

struct SettingsState {
    std::atomic<uint8_t> b_TurboStep{5}; // "Turbo repeat step"
    DebugTraceLog m_DebugTraceLog;
    IcmpProbe m_IcmpProbe; // the ICMP echo probe; nothing calls it
    CSettingINI m_Settings{&b_TurboStep};
};

} // namespace core
