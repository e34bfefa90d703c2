// RECORD (1005): manual recording on and off, with the button's tool-tip and
// picture; and the record-state message nothing posts.

#include <QString>

#include <optional>
#include <string>

#include "controls/VtxButton.h"
#include "core/StringTable.h"
#include "core/WindowMessages.h"
#include "guisupport/OffUiCall.h"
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

// Picture 1 and the tool-tip "RECORDING" while recording, picture 0 and "RECORD"
// otherwise (string 1005 split at '$').
void showRecording(CBrennixDlg& d, bool recording)
{
    CVtxButton* button = d.control(kIdRecord);
    if (!button)
        return;
    char record[core::kSplitTextSize], recordingText[core::kSplitTextSize];
    core::SplitResourceString(core::IDS_RECORD_STATES, record, recordingText);
    button->setToolTip(QString::fromUtf8(recording ? recordingText : record));
    button->SetCurrentImage(recording ? 1 : 0);
}

void OnRecord(CBrennixDlg& d)
{
    core::AppKernel& k = d.kernel();
    if (!videoRunning(k)) {
        d.showMessageId(core::IDS_CONNECT_FIRST);
        return;
    }
    media::CUserRecord& recorder = manualRecorder(k);
    if (recorder.isRecording()) {
        showRecording(d, false);
        // The stop waits (briefly) for the recorder's thread to finish the file, and
        // finishes a suspended recording itself: a disk that is slow or stuck holds
        // either. The window goes on painting meanwhile, and the program's quit waits
        // for it no longer than for a worker. The recorder lives as long as the record.
        controls::runOffUiThreadUntilQuit([r = &recorder] { return r->StopRecord(); });
        return;
    }
    // The button still shows a recording that has ended by itself (the word of it
    // is still on its way to this thread): the operator pressed to stop it, and
    // the button now shows that it has stopped, rather than starting a new one.
    if (CVtxButton* button = d.control(kIdRecord); button && button->core().currentImage() == 1) {
        showRecording(d, false);
        return;
    }
    // The file is made (created, its header written) off the window's thread as well: a
    // slow or stuck disk holds the create, and the window goes on painting meanwhile.
    // A create that the program's quit leaves running is no news for the operator.
    const std::optional<int> started = controls::runOffUiThreadUntilQuit(
        [r = &recorder, folder = k.m_Settings.m_strRecordPath.get(), type = int(k.b_StreamType.load())]() mutable {
            return r->StartRecord(folder, type);
        });
    if (!started)
        return;
    if (*started == 0) {
        // The text, then why the file could not be made (a missing folder, a full disk).
        const std::string text =
            media::failureText(core::LoadResourceString(core::IDS_RECORD_FILE_FAILED), recorder.lastError());
        d.showMessageText(QString::fromStdString(text));
        return;
    }
    showRecording(d, true);
}

} // namespace

void ShowRecordState(CBrennixDlg& d)
{
    core::AppKernel& k = d.kernel();
    showRecording(d, k.m_Recorders && manualRecorder(k).isRecording());
}

void registerRecordCommand(CBrennixDlg& d)
{
    d.commands().addCommand(kIdRecord, [&d](int) { OnRecord(d); });
    d.commands().addMessage(core::WM_RECORD_STATE, [&d](uint32_t, uintptr_t, intptr_t) {
        if (CVtxButton* b = d.control(kIdRecord))
            b->SetCurrentImage(1);
    });
}

} // namespace viewer
