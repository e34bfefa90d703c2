/*
 * Fills the dialog's command table by handing the same dialog to each command's registration
 * function in turn; a new command needs its call here.
 */
#include "viewer/MainCommands.h"

namespace viewer {

void registerMainCommands(CBrennixDlg& dialog)
{
    registerConnectCommand(dialog);
    registerSnapshotCommand(dialog);
    registerRecordCommand(dialog);
    registerSystemSettingCommand(dialog);
    registerResolutionCommand(dialog);
    registerQualityCommand(dialog);
    registerImageAdjustCommand(dialog);
    registerAlarmSoundCommand(dialog);
    registerPtzClickCommand(dialog);
}

} // namespace viewer
