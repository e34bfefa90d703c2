#include "uncalled/DefaultLogin.h"

#include <cctype>
#include <optional>

#include "connect/model/Discovery.h"
#include "core/AppKernel.h"
#include "core/LoginReplies.h"
#include "core/TraceLog.h"

namespace connection {

namespace {

// One search: the address of the first answer, or the fallback address when none
// came; nullopt when the request could not be sent.
std::optional<std::string> searchFirstDevice()
{
    namespace d = discovery;
    const d::Endpoints& ep = d::endpoints();
    d::UdpSocket replies;
    const bool listening = replies.open() && replies.bind(ep.replyBindAddress, ep.replyPort);
    const auto own = d::parseAddress(d::ownAddressText(ep)).value_or(d::Ipv4{});
    if (!d::sendBroadcast(ep, d::buildSearchRequest(own))) {
        core::TraceLogWrite("SendBroadCast is wrong");
        return std::nullopt;
    }
    // One wait of 7 s, as long as the reset's.
    if (!listening || replies.waitReadable(ep.resetWaitMs) != d::UdpSocket::Wait::Ready)
        return kFallbackDeviceAddress;
    std::array<uint8_t, d::kPacketSize + 1> buffer{};
    const long n = replies.receive(buffer);
    const auto reply = n < 0 ? std::nullopt : d::decodePacket(std::span<const uint8_t>(buffer.data(), size_t(n)));
    return reply ? d::addressText(reply->address) : kFallbackDeviceAddress;
}

bool acceptedModel(const std::string& product)
{
    for (const char* m : {"467E", "412E", "465E", "463E", "427W", "425W", "423W"})
        if (product == m)
            return true;
    return false;
}

} // namespace

int SearchAndLoginWithDefaults(core::AppKernel& kernel, const std::string& ownServer, const std::string& commandLine)
{
    core::AppKernel* app = &kernel;
    auto& s = app->m_Settings;
    s.m_strUserName.set(kDefaultAccount);
    s.m_strPassword.set(kDefaultAccount);
    if (!ownServer.empty())
        s.m_strServerName.set(ownServer);
    else if (!commandLine.empty() && std::isdigit(static_cast<unsigned char>(commandLine[0])))
        s.m_strServerName.set(commandLine);
    else if (const auto found = searchFirstDevice())
        s.m_strServerName.set(*found);
    else
        return 0;
    // The web port is always the default, also after a reply that named another.
    s.m_wWebPort = 80;

    if (core::RunLoginExchange(kDefaultAccount, kDefaultAccount, core::ReplyExchange::Connect)
        != core::LoginOutcome::Success)
        return 0;
    const std::string product = app->str_ProductID.get();
    if (!product.empty() && !acceptedModel(product))
        return 0;
    app->w_LoginResult = core::kLoginSuccess;
    return 1;
}

} // namespace connection
