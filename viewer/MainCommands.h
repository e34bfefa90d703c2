#pragma once
// The main window's device-level commands and own messages, each in a file of its
// own, registered into the window's command table when the window is made.

namespace viewer {

class CBrennixDlg;

void registerMainCommands(CBrennixDlg& dialog);

// One per file.
void registerConnectCommand(CBrennixDlg& dialog);       // 1002, WM_RECONNECT
void registerSnapshotCommand(CBrennixDlg& dialog);      // 1004
void registerRecordCommand(CBrennixDlg& dialog);        // 1005, WM_RECORD_STATE
void registerSystemSettingCommand(CBrennixDlg& dialog); // 1006
void registerResolutionCommand(CBrennixDlg& dialog);    // 1007
void registerQualityCommand(CBrennixDlg& dialog);       // 1008
void registerImageAdjustCommand(CBrennixDlg& dialog);   // 999
void registerAlarmSoundCommand(CBrennixDlg& dialog);    // WM_POSTALARMAUDIO, the silencing click
void registerPtzClickCommand(CBrennixDlg& dialog);      // WM_PTZ_CLICK, WM_PTZ_OFF

// The record button's picture and tool-tip from the manual recorder's state
// (RecordCommand.cpp); the viewer hooks call it when the recorder ended by itself.
void ShowRecordState(CBrennixDlg& dialog);

} // namespace viewer
