// SYSTEM CONFIG (1006): reads the device's configuration sections and hands over to
// the configuration sheet (openOrCloseConfigSheet); a second press while the sheet
// is open closes it without a read.

#include "core/StringTable.h"
#include "viewer/BrennixDlg.h"
#include "viewer/CommandSupport.h"
#include "viewer/MainCommands.h"
#include "viewer/model/DeviceConfigRead.h"

namespace viewer {

namespace {

void OnSystemSetting(CBrennixDlg& d)
{
    core::AppKernel& k = d.kernel();
    if (k.dw_SheetOpen.load() != 0) {
        if (d.openOrCloseConfigSheet)
            d.openOrCloseConfigSheet();
        return;
    }
    if (!videoRunning(k)) {
        d.showMessageId(core::IDS_CONNECT_FIRST);
        return;
    }
    if (controls::runOffUiThread([&k] { return LoadDeviceConfig(k); }) == 0) {
        d.showMessageId(core::IDS_GET_CONFIG_FAILED);
        return;
    }
    if (d.openOrCloseConfigSheet)
        d.openOrCloseConfigSheet();
}

} // namespace

void registerSystemSettingCommand(CBrennixDlg& d)
{
    d.commands().addCommand(kIdSystemSetting, [&d](int) { OnSystemSetting(d); });
}

} // namespace viewer
