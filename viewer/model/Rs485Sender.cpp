/*
 * Builds and sends camera control requests for the current target, from a panel command or a click
 * on the picture. CaptureRs485Session reads the shared kernel values and passes them to
 * MakeRs485Session, which works only from its arguments. The resulting session feeds both the body
 * and the query, so the two agree on the target. Every path ends in SendRs485Request, which
 * reports only 1 or 0; its callers choose the message the operator sees.
 */
#include "viewer/model/Rs485Sender.h"

#include <algorithm>

#include "core/AppKernel.h"
#include "core/CgiCommand.h"
#include "core/DeviceModels.h"
#include "core/DeviceRequest.h"
#include "core/LoginReplies.h"
#include "core/StringTable.h"
#include "core/ViewerHooks.h"
#include "viewer/model/CameraControlState.h"
#include "viewer/model/ControlProtocols.h"
#include "viewer/model/LayoutTable.h"
#include "viewer/model/PanelCommands.h"

namespace viewer {

CameraControlState& cameraControlState()
{
    // Constructed on the first call and then shared by all callers, so a preset switch stored here
    // is what CaptureRs485Session reads for the next request.
    static CameraControlState state;
    return state;
}

namespace {

// Index of the n-th used entry whose flags share a bit with mask, or -1.
int nthEntry(const core::PtzTargetList::Snapshot& list, uint16_t mask, int n)
{
    // n counts from 0: with matching used entries at indices 2, 5 and 7, n = 1 returns 5.
    int seen = 0;
    for (int i = 0; i < core::PtzTargetList::kCapacity; ++i) {
        const core::PtzTarget& e = list.entries[size_t(i)];
        if ((e.flags & core::kTargetUsed) && (e.flags & mask)) {
            if (seen == n)
                return i;
            ++seen;
        }
    }
    return -1;
}

const core::PtzTarget& at(const core::PtzTargetList::Snapshot& list, uint8_t index)
{
    // Static, so the returned reference stays valid; a reference into the list lasts only as long
    // as the snapshot.
    static const core::PtzTarget none{};
    return index < core::PtzTargetList::kCapacity ? list.entries[index] : none;
}

} // namespace

Rs485Session MakeRs485Session(const core::PtzTargetList::Snapshot& list, const Rs485SessionInputs& in)
{
    Rs485Session s;
    const core::PtzTarget& current = at(list, list.state.current);
    const core::PtzTarget& master = at(list, list.state.currentMaster);
    const core::PtzTarget& slave = at(list, list.state.currentSlave);
    const bool isMaster = (current.flags & core::kTargetMaster) != 0;

    // Rank of the current entry within its own kind. For master, slave, master, slave with current
    // = 3, only the slave at index 1 counts, so ordinal is 1.
    int ordinal = 0;
    const uint16_t kind = isMaster ? core::kTargetMaster : core::kTargetSlave;
    for (int i = 0; i < list.state.current && i < core::PtzTargetList::kCapacity; ++i) {
        const core::PtzTarget& e = list.entries[size_t(i)];
        if ((e.flags & core::kTargetUsed) && (e.flags & kind))
            ++ordinal;
    }

    s.frame.masterId = master.id;
    s.frame.slaveId = slave.id;
    // The clamp keeps the table index within 0 to 3 whatever the caller supplies.
    s.frame.privilege = UserLevelTable[size_t(std::clamp(in.userLevelIndex, 0, 3))].privilege;
    s.frame.presetMode = in.presetMode;
    s.frame.model467Family = core::IsModel467Family(in.product);
    s.frame.multiChannel = in.multiChannel != 0;
    s.frame.framingSelector = in.framingSelector;

    s.target.model467Family = s.frame.model467Family;
    s.target.multiChannel = s.frame.multiChannel;
    s.target.channelledMaster =
        core::IsModel412(in.product) || core::IsModel427Family(in.product) || core::IsModel650(in.product);
    s.target.currentIsMaster = isMaster;
    s.target.ordinal = ordinal;
    s.target.currentClass = current.deviceClass;
    // The lookup is among slaves even when the rank was counted among masters. A used current
    // slave finds itself again; a current master finds the slave of equal rank, or class 0 if
    // there is none.
    const int slaveIndex = nthEntry(list, core::kTargetSlave, ordinal);
    s.target.slaveClassAtOrdinal = slaveIndex < 0 ? 0 : list.entries[size_t(slaveIndex)].deviceClass;
    s.target.masterClass = master.deviceClass;

    s.currentId = current.id;
    s.currentClass = current.deviceClass;
    s.cookie = in.cookie;
    return s;
}

Rs485Session CaptureRs485Session(const core::AppKernel& kernel)
{
    Rs485SessionInputs in;
    // in.product is only a view, so this string must outlive the MakeRs485Session call below. The
    // returned session holds no view of it.
    const std::string product = kernel.str_ProductID.get();
    in.product = product;
    in.multiChannel = kernel.b_MultiChannel.load();
    in.userLevelIndex = userLevelIndex(kernel.w_UserLevel.load());
    in.presetMode = cameraControlState().presetMode.load() != 0;
    in.framingSelector = kernel.dw_Rs485Framing[0].load();
    in.cookie = core::CurrentCookie();
    return MakeRs485Session(kernel.C_ControlD.snapshot(), in);
}

int SendRs485Request(const Rs485Params& params, const std::vector<uint8_t>& body, uint16_t seconds)
{
    core::CgiRequest request(core::kCgiRS485Cmd);
    // A parameter that cannot be added ends the call before anything is sent.
    for (const auto& [name, value] : params)
        if (request.AddTextParam(name, value) == 0)
            return 0;
    core::ReplyStatus status;
    return core::VardoSendCommand(request.GetCommand(), request.GetUrl(), request.GetUrlLength(), body.data(),
                                  uint32_t(body.size()), &status, sizeof(status), nullptr, 0, nullptr, seconds, seconds,
                                  0)
               .taken()
        ? 1
        : 0;
}

int SendRs485Command(const Rs485Session& session, const ControlCommand& command, uint8_t repeat, uint16_t flags)
{
    // The frame is built first, so a template outside the format is reported without contacting
    // the device.
    const auto body = BuildRs485Frame(command, repeat, session.frame);
    if (!body) {
        core::viewerHooks().showMessageBox(core::IDS_COMMAND_NOT_SUPPORTED);
        return 0;
    }
    const Rs485Params params = Rs485RequestParams(session.target, Rs485RequestKind::Panel, flags, session.cookie);
    if (SendRs485Request(params, *body, kRs485PanelSeconds) != 1) {
        core::viewerHooks().showMessageBox(core::IDS_SEND_COMMAND_FAILED);
        return 0;
    }
    return 1;
}

int SendRs485Command(const core::AppKernel& kernel, const ControlCommand& command, uint8_t repeat, uint16_t flags)
{
    // Takes a fresh session on each call; use the other overload when the command was chosen from
    // an existing session.
    return SendRs485Command(CaptureRs485Session(kernel), command, repeat, flags);
}

int SendPtzAimRequest(const Rs485Session& session, uint8_t cell, core::DisplayState& display)
{
    // This builder always yields a body, so there is no unsupported case here: a class without an
    // aim format still sends its three zero bytes.
    const auto body = BuildPtzAimPacket(session.currentClass, session.currentId, session.frame.privilege, cell);
    const Rs485Params params = Rs485RequestParams(session.target, Rs485RequestKind::Aim, 0, session.cookie);
    if (SendRs485Request(params, body, kRs485AimSeconds) != 1) {
        core::viewerHooks().showMessageBox(core::IDS_SEND_COMMAND_FAILED);
        return 0;
    }
    // Set only after success, so a failed click leaves the countdown untouched.
    display.w_MarkerCountdown = 4;
    return 1;
}

int SendPanelCommand(core::AppKernel& kernel, bool turbo, int entry)
{
    // One session both selects the command and addresses it, so a target change in between cannot
    // send one class's command to another.
    const Rs485Session session = CaptureRs485Session(kernel);
    PanelKeyContext context;
    // Classes beyond the table select as class 0; the session keeps the real class for the query.
    context.deviceClass = session.currentClass < kDeviceClassCount ? session.currentClass : 0;
    context.turboOn = turbo;
    context.turboStep = kernel.b_TurboStep.load();
    context.userLevelIndex = userLevelIndex(kernel.w_UserLevel.load());
    context.model467Family = session.frame.model467Family;
    static const ControlBindings kNone;
    // Held until the request is done: the command points into them.
    const std::shared_ptr<const ControlProtocols> protocols = holdControlProtocols(kernel);
    const PanelSend send = DecidePanelSend(context, entry, protocols ? protocols->bindings : kNone);
    if (send.kind == PanelSend::Kind::NoProtocol) {
        core::viewerHooks().showMessageBox(send.messageId);
        return 0;
    }
    // Other outcomes end silently, and send.command is dereferenced only for Kind::Send.
    if (send.kind != PanelSend::Kind::Send)
        return 0;
    return SendRs485Command(session, *send.command, send.repeat, send.flags);
}

} // namespace viewer
