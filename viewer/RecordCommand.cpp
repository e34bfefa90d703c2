// RECORD (1005): manual recording on and off, with the button's tool-tip and
// picture; and the record-state message nothing posts.

#include <QString>

#include "controls/VtxButton.h"
#include "core/StringTable.h"
#include "core/WindowMessages.h"
#include "media/RecordContext.h"
#include "media/Recording.h"
#include "media/UserRecord.h"
#include "viewer/BrennixDlg.h"
#include "viewer/CommandSupport.h"
#include "viewer/MainCommands.h"

namespace viewer {

namespace {

// The manual recorder of the running program.
media::CUserRecord& manualRecorder(core::AppKernel& k) { return k.m_Recorders->m_UserRecord; }

void OnRecord(CBrennixDlg& d)
{
    core::AppKernel& k = d.kernel();
    if (!videoRunning(k)) {
        d.showMessageId(core::IDS_CONNECT_FIRST);
        return;
    }
    char record[core::kSplitTextSize], recording[core::kSplitTextSize];
    core::SplitResourceString(core::IDS_RECORD_STATES, record, recording);
    CVtxButton* button = d.control(kIdRecord);
    media::CUserRecord& recorder = manualRecorder(k);
    if (!recorder.isRecording()) {
        std::string folder = k.m_Settings.m_strRecordPath.get();
        if (recorder.StartRecord(folder, int(k.b_StreamType.load())) == 0) {
            // The text, then why the file could not be made (a missing folder, a full disk).
            const std::string text =
                media::failureText(core::LoadResourceString(core::IDS_RECORD_FILE_FAILED), recorder.lastError());
            d.showMessageText(QString::fromStdString(text));
            return;
        }
        if (button) {
            button->setToolTip(QString::fromUtf8(recording));
            button->SetCurrentImage(1);
        }
    } else {
        if (button) {
            button->setToolTip(QString::fromUtf8(record));
            button->SetCurrentImage(0);
        }
        recorder.StopRecord();
    }
}

} // namespace

void registerRecordCommand(CBrennixDlg& d)
{
    d.commands().addCommand(kIdRecord, [&d](int) { OnRecord(d); });
    d.commands().addMessage(core::WM_RECORD_STATE, [&d](uint32_t, uintptr_t, intptr_t) {
        if (CVtxButton* b = d.control(kIdRecord))
            b->SetCurrentImage(1);
    });
}

} // namespace viewer
