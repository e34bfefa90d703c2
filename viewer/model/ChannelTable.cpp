/*
 * Builds the button tables of the channel strip for three recorder models and carries out two
 * device requests: switching the channel and reading the camera slaves. Each table is built on
 * first use and handed out as a pointer into static storage, so the caller must not free it. The
 * slave list goes from the reply text through ParsePtzResetReply into the kernel's target list.
 * Both requests count a product they do not apply to as success and send nothing.
 */
#include "viewer/model/ChannelTable.h"

#include <array>

#include "core/AppKernel.h"
#include "core/CgiCommand.h"
#include "core/DeviceModels.h"
#include "core/DeviceRequest.h"
#include "core/LoginReplies.h"

namespace viewer {

namespace {

// The order is fixed: the "dvr" button, the channels from 1 up, then the two arrows, so 16
// channels give 19 entries. Channel 16 gets id 8410 + 16 = 8426, just below kChannelScrollLeftId;
// more channels would collide with the arrows' ids.
std::vector<ChannelButtonEntry> makeStrip(int channels)
{
    std::vector<ChannelButtonEntry> t;
    const auto images = [](const std::string& id) {
        const std::string stem = "BMP\\Channel_" + id;
        return std::array<std::string, 4>{stem + "_Enable.bmp", stem + "_Enable_over.bmp", stem + "_Disable.bmp",
                                          stem + "_Disable_over.bmp"};
    };
    {
        const auto im = images("dvr");
        t.push_back({40, 28, kChannelKindButton, uint16_t(kChannelFirstId), im[0], im[1], im[2], im[3]});
    }
    for (int n = 1; n <= channels; ++n) {
        const auto im = images(std::to_string(n));
        t.push_back({35, 28, kChannelKindButton, uint16_t(kChannelFirstId + n), im[0], im[1], im[2], im[3]});
    }
    t.push_back({9, 16, kChannelKindLeft, uint16_t(kChannelScrollLeftId), "BMP\\Channel_Left.bmp",
                 "BMP\\Channel_Left.bmp", "BMP\\Channel_Left_Down.bmp", "BMP\\Channel_Left.bmp"});
    t.push_back({9, 16, kChannelKindRight, uint16_t(kChannelScrollRightId), "BMP\\Channel_Right.bmp",
                 "BMP\\Channel_Right.bmp", "BMP\\Channel_Right_Down.bmp", "BMP\\Channel_Right.bmp"});
    return t;
}

const std::vector<ChannelButtonEntry>& strip467()
{
    // Built once and never changed afterwards, so the data pointer that channelTable returns stays
    // valid while the program runs.
    static const auto t = makeStrip(16);
    return t;
}
const std::vector<ChannelButtonEntry>& strip465()
{
    static const auto t = makeStrip(8);
    return t;
}
const std::vector<ChannelButtonEntry>& strip463()
{
    static const auto t = makeStrip(4);
    return t;
}

} // namespace

const ChannelButtonEntry* channelTable(std::string_view productId, int* count)
{
    const std::vector<ChannelButtonEntry>* t = nullptr;
    if (productId == "467E")
        t = &strip467();
    else if (productId == "465E")
        t = &strip465();
    else if (productId == "463E")
        t = &strip463();
    // count may be null; an unknown product gives a count of 0 together with a null table.
    if (count)
        *count = t ? int(t->size()) : 0;
    return t ? t->data() : nullptr;
}

ChannelGeometry channelGeometry(std::string_view productId)
{
    if (productId == "467E")
        return {21, 160, 340, 4, 9};
    if (productId == "465E")
        return {21, 160, 350, 4, 0};
    if (productId == "463E")
        return {1, 200, 350, 4, 0};
    return {0, 0, 0, 0, 0};
}

std::vector<PtzSlaveItem> ParsePtzResetReply(std::string_view reply)
{
    std::vector<PtzSlaveItem> items;
    const core::ReplyItem num = core::FindInfoItem(reply, "SLAVENUM");
    if (!num.found)
        return items;
    // The cut to a byte bounds the loop at 255 rounds whatever number the reply holds.
    const int n = uint8_t(core::ReplyNumber(num.value));
    size_t cursor = 0;
    // A missing SID or STYPE repeats the slave before it; the first slave gets 0.
    PtzSlaveItem previous{0, 0};
    // Each search starts where the last hit ended, so repeated keys are taken in order. With a
    // count of 2 and the items SID 3, STYPE 1, SID 4, the second slave gets id 4 and the class of
    // the first.
    for (int i = 0; i < n; ++i) {
        PtzSlaveItem item = previous;
        if (const auto id = core::FindInfoItem(reply, "SID", cursor); id.found) {
            item.id = uint8_t(core::ReplyNumber(id.value));
            cursor = id.end;
        }
        if (const auto type = core::FindInfoItem(reply, "STYPE", cursor); type.found) {
            const int v = core::ReplyNumber(type.value);
            item.deviceClass = v == 1 ? core::kClassPtzSlave : uint8_t(v);
            cursor = type.end;
        }
        if (const auto protocol = core::FindInfoItem(reply, "SPROTOCOL", cursor); protocol.found) {
            cursor = protocol.end;
            // The protocol only refines a plain slave; for other classes the item is still stepped
            // over, so the cursor moves on.
            if (item.deviceClass == core::kClassPtzSlave && core::ReplyNumber(protocol.value) == 1)
                item.deviceClass = core::kClassPtzPelco;
        }
        items.push_back(item);
        previous = item;
    }
    return items;
}

int RefreshPtzSlaveList(core::AppKernel& k)
{
    if (!core::IsModel467Family(k.str_ProductID.get()) || k.b_MultiChannel.load() == 0)
        return 1;
    auto request = core::SessionRequest(core::kCgiPTZReset);
    std::string reply;
    if (!core::SendTextRequest(request, reply, core::kReplyChars, nullptr, core::kRequestSeconds, core::kRequestSeconds)
             .taken())
        return 0;
    core::PtzTargetList& list = k.C_ControlD;
    // Must be read before Clear, which drops the entry it comes from. A reply without SLAVENUM
    // then leaves the recorder as the only target.
    const uint8_t recorderClass = list.GetMasterClassAt(0);
    list.Clear();
    list.Add(0, 0, recorderClass, core::kTargetMaster);
    for (const PtzSlaveItem& s : ParsePtzResetReply(reply))
        list.Add(2400, s.id, s.deviceClass, core::kTargetMaster);
    return 1;
}

int SendSetChannelRequest(core::AppKernel& k_, uint8_t channel, core::ReplyStatus* status)
{
    const std::string product = k_.str_ProductID.get();
    // The 467 family needs the multichannel flag as well, model 412 does not. When nothing is
    // sent, *status is left as the caller set it.
    if (!(core::IsModel467Family(product) && k_.b_MultiChannel.load() != 0) && !core::IsModel412(product))
        return 1;
    auto request = core::SessionRequest(core::kCgiSetChannel);
    request.AddIntParam("CH", channel);
    std::string reply;
    if (!core::SendTextRequest(request, reply, core::kReplyChars, status, core::kRequestSeconds, core::kRequestSeconds)
             .taken())
        return 0;
    return 1;
}

} // namespace viewer
