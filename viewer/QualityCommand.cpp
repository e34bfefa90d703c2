// IMAGE QUALITY (1008): "Image Quility" steps 0 -> 1 -> 2 -> 0 and goes to the device.

#include "controls/VtxButton.h"
#include "core/StringTable.h"
#include "viewer/BrennixDlg.h"
#include "viewer/CommandSupport.h"
#include "viewer/MainCommands.h"

namespace viewer {

namespace {

void OnQuility(CBrennixDlg& d)
{
    core::AppKernel& k = d.kernel();
    std::atomic<uint8_t>& setting = k.m_Settings.m_bImageQuality;
    CVtxButton* button = d.control(kIdQuality);
    const uint8_t old = setting.load();
    // A value above 2 also returns to 0: a stored 7 becomes 0, not 8.
    const uint8_t next = old >= 2 ? 0 : uint8_t(old + 1);
    setting = next;
    core::CgiRequest request = commandRequest(core::kCgiSetQuality);
    request.AddIntParam("QUA", next);
    if (sendCommandRequest(request) == 0) {
        // The new value was stored before the request went out, so a failure has to put back both
        // the setting and the picture: a failed step from 1 to 2 ends at 1 again.
        setting = old;
        if (button)
            button->SetCurrentImage(int(old));
        d.showMessageId(core::IDS_QUALITY_FAILED);
        return;
    }
    if (button)
        button->SetCurrentImage(int(next));
}

} // namespace

void registerQualityCommand(CBrennixDlg& d)
{
    d.commands().addCommand(kIdQuality, [&d](int) { OnQuility(d); });
}

} // namespace viewer
