// RESOLUTION (1007): "Image Resolution" toggles 0 <-> 1 and goes to the device;
// any other value sends nothing and only shows the button again.

#include "controls/VtxButton.h"
#include "core/StringTable.h"
#include "viewer/BrennixDlg.h"
#include "viewer/CommandSupport.h"
#include "viewer/MainCommands.h"

namespace viewer {

namespace {

void OnResol(CBrennixDlg& d)
{
    core::AppKernel& k = d.kernel();
    std::atomic<uint32_t>& setting = k.m_Settings.m_dwImageResolution;
    CVtxButton* button = d.control(kIdResolution);
    const uint32_t old = setting.load();
    if (old > 1) {
        if (button)
            button->SetCurrentImage(int(old));
        return;
    }
    const uint32_t next = old == 0 ? 1 : 0;
    setting = next;
    core::CgiRequest request = commandRequest(core::kCgiSetResolution);
    request.AddIntParam("RES", int32_t(next));
    if (sendCommandRequest(request) == 0) {
        setting = old;
        if (button)
            button->SetCurrentImage(int(old));
        d.showMessageId(core::IDS_RESOLUTION_FAILED);
        return;
    }
    if (button)
        button->SetCurrentImage(int(next));
}

} // namespace

void registerResolutionCommand(CBrennixDlg& d)
{
    d.commands().addCommand(kIdResolution, [&d](int) { OnResol(d); });
}

} // namespace viewer
