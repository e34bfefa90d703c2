// Arbitrary text as the replies that open a session and refresh its targets: the
// login reply, the device-information reply (for each of the four exchanges) and
// the PTZ-reset reply. Checks what the record may hold afterwards: the cookie at
// most 63 characters and present exactly when the reply has "Session-ID=", texts at
// most 255 characters, the MAC address at most 12, the target list within its 30
// entries, and a PTZ slave list of exactly SLAVENUM (modulo 256) items.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/AppKernel.h"
#include "core/LoginReplies.h"
#include "core/TraceLog.h"
#include "tests/fakes/KernelRecord.h"
#include "viewer/ChannelBar.h"

namespace {

void check(bool holds)
{
    if (!holds)
        __builtin_trap();
}

core::AppKernel& kernel()
{
    // One record for the whole run, as the program has.
    static core::AppKernel* k = [] {
        auto* created = new core::AppKernel();
        testfakes::useKernel(created);
        return created;
    }();
    return *k;
}

void checkTexts(core::AppKernel& k)
{
    for (const core::SharedText* t : {&k.str_FWVersion, &k.str_ProductID, &k.str_HostName, &k.str_BootVersion,
                                      &k.str_2041Version, &k.str_FPGAVersion})
        check(t->get().size() <= core::kReplyTextMax);
    check(k.sz_MacAddress.get().size() <= 12);
    check(core::g_szCookie.get().size() <= core::SessionCookie::kSize - 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    core::AppKernel& k = kernel();
    const std::string_view reply(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto who = static_cast<core::ReplyExchange>(data[0] & 3);

    switch ((data[0] >> 2) % 3) {
    case 0: {
        core::g_szCookie.clear();
        const core::LoginReplyResult r = core::ApplyLoginReply(reply, who, k);
        const bool hasSession = reply.find("Session-ID=") != std::string_view::npos;
        check((r == core::LoginReplyResult::NoSessionId) == !hasSession);
        if (!hasSession)
            check(core::g_szCookie.isEmpty());
        break;
    }
    case 1: {
        k.C_ControlD.Clear();
        core::ApplyDeviceInfoReply(reply, who, k);
        // Never more than the list's 30 entries, whatever the counts say.
        int used = 0;
        for (int i = 0; i < 64; ++i)
            used += k.C_ControlD.entry(i).flags != 0;
        check(used <= 30);
        break;
    }
    default: {
        const auto items = viewer::ParsePtzResetReply(reply);
        const core::ReplyItem num = core::FindInfoItem(reply, "SLAVENUM");
        check(items.size() == (num.found ? size_t(uint8_t(core::ReplyNumber(num.value))) : 0u));
        break;
    }
    }
    checkTexts(k);
    return 0;
}
