/*
 * Times intervals, tests whether a host or the device's web port can be reached, and decodes a
 * packed record. StartElapsedWatch and ElapsedSecondsPassed work as a pair, sharing a start tick
 * and a flag through file-level atomics. Ping has its packet built by BuildIcmpEcho, which gets
 * the checksum from IcmpChecksum, while the web-port test connects through CBlockingSocket. Both
 * network probes turn a socket exception into a result of 0.
 */
#include "core/Probes.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "core/AppKernel.h"
#include "core/BlockingSocket.h"
#include "core/DeviceRequest.h"
#include "core/SettingINI.h"
#include "core/Timing.h"
#include "platform/Bytes.h"
#include "platform/Clock.h"
#include "platform/NetworkPolicy.h"

namespace core {

namespace {

std::atomic<uint32_t> g_WatchStartTick{0};
// Starts at 1 so that the first StartElapsedWatch takes a tick; while it is 0, further starts
// leave the running watch alone.
std::atomic<uint32_t> g_WatchElapsed{1};

// Identifier and sequence number of the echo requests; both start at 1 and every
// request takes the next of each.
std::atomic<uint32_t> g_EchoIdentifier{1};
std::atomic<uint32_t> g_EchoSequence{1};

using platform::bytes::getU16;
using platform::bytes::getU32;
using platform::bytes::putU16;
using platform::bytes::putU32;

// Closes a descriptor however the probe ends.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

int StartElapsedWatch()
{
    if (g_WatchElapsed.load()) {
        g_WatchStartTick = platform::tickCount();
        g_WatchElapsed = 0;
    }
    return 1;
}

int ElapsedSecondsPassed(uint32_t seconds)
{
    const uint32_t passed = platform::tickCount() - g_WatchStartTick.load(); // wraps with the tick count
    // The product is formed in 64 bits: in 32 bits, 4,294,968 seconds times 1,000 would wrap to
    // 704 and the watch would run out within a second.
    if (passed < static_cast<uint64_t>(seconds) * 1000)
        return 0;
    g_WatchElapsed = 1;
    return 1;
}

uint16_t IcmpChecksum(const uint8_t* bytes, size_t count)
{
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 1 < count; i += 2)
        sum += getU16(bytes + i);
    if (i < count)
        sum += bytes[i];
    // The first fold can carry again: 0x1FFFF becomes 0x10000, and the second fold makes that
    // 0x10001, whose low 16 bits hold the folded sum 1.
    sum = (sum >> 16) + (sum & 0xFFFF);
    sum += sum >> 16;
    return static_cast<uint16_t>(~sum);
}

void BuildIcmpEcho(uint8_t (&packet)[kIcmpEchoBytes], uint16_t identifier, uint16_t sequence, uint32_t tick)
{
    // This also zeroes bytes 2 and 3, because the checksum is computed with its own field at zero
    // and stored last.
    std::memset(packet, 0, sizeof packet);
    packet[0] = 8; // echo request
    packet[1] = 0;
    putU16(packet + 4, identifier);
    putU16(packet + 6, sequence);
    packet[8] = 0;
    putU32(packet + 9, tick);
    for (size_t i = 13; i < kIcmpEchoBytes; ++i)
        packet[i] = static_cast<uint8_t>(32 + (i - 13));
    putU16(packet + 2, IcmpChecksum(packet, sizeof packet));
}

int IcmpProbe::Ping(const char* host)
{
    Descriptor socket{::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP)};
    if (socket.fd < 0)
        return 0;
    sockaddr_in address;
    InitSockAddr(address);
    try {
        CBlockingSocket::GetHostByName(address, host, 0);
    } catch (const CBlockingSocketException&) {
        return 0;
    }

    // The policy takes the address in host byte order, so the check has to follow the look-up, and
    // it precedes the send.
    if (!platform::network::destinationAllowed(ntohl(address.sin_addr.s_addr), 0))
        return 0;
    uint8_t request[kIcmpEchoBytes];
    BuildIcmpEcho(request, static_cast<uint16_t>(g_EchoIdentifier.fetch_add(1)),
                  static_cast<uint16_t>(g_EchoSequence.fetch_add(1)), platform::tickCount());
    if (::sendto(socket.fd, request, sizeof request, 0, SockAddrPtr(address), sizeof address)
        != static_cast<ssize_t>(sizeof request))
        return 0;

    pollfd ready{socket.fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(timing::scaledTimeOut(1000))) != 1 || !(ready.revents & POLLIN))
        return 0;
    uint8_t reply[kIcmpReplyBytes];
    const ssize_t n = ::recv(socket.fd, reply, sizeof reply, 0);
    if (n < 0)
        return 0;
    // The datagram starts with the 20-byte IP header: byte 8 is the time-to-live, and
    // the echoed time stamp stands 29 bytes in. Neither is handed back.
    if (n >= 33) {
        // The 33 bytes are 20 of IP header, 9 of echo data before the tick and 4 of the tick
        // itself; a shorter datagram still counts as an answer.
        [[maybe_unused]] const uint8_t timeToLive = reply[8];
        [[maybe_unused]] const uint32_t roundTripMs = platform::tickCount() - getU32(reply + 29);
    }
    return 1;
}

int DectectSocketConnection()
{
    AppKernel* k = g_lpApp;
    return k ? DectectSocketConnection(k->m_Settings) : 0;
}

int DectectSocketConnection(CSettingINI& settings)
{
    const std::string server = settings.m_strServerName.get();
    if (server.empty())
        return 0;
    const uint16_t port = settings.m_wWebPort.load();
    CBlockingSocket socket;
    int result = 0;
    try {
        socket.Create(CBlockingSocket::Stream);
        sockaddr_in address;
        InitSockAddr(address);
        bool formed = true;
        if (HostTextKind(server) == kHostTextDotted)
            formed = MakeSockAddr(address, server.c_str(), port);
        else
            CBlockingSocket::GetHostByName(address, server.c_str(), port);
        if (formed) {
            socket.Connect(address);
            result = 1;
        }
    } catch (const CBlockingSocketException&) {
        result = 0;
    }
    // Close also runs after a failed Create or Connect; its own exception is dropped so that the
    // result already found stands.
    try {
        socket.Close();
    } catch (const CBlockingSocketException&) {
    }
    socket.Cleanup();
    return result;
}

int StartSocketLibrary(uint8_t /*major*/, uint8_t /*minor*/) { return 1; }

int UnpackDeviceRecord(const uint8_t* record, DeviceRecord& out)
{
    // A null record leaves out as it was, and the result is still 1.
    if (!record)
        return 1;
    for (int i = 0; i < 5; ++i)
        out.dw_Words0[i] = getU32(record + 4 * i);
    std::memcpy(out.b_Bytes20, record + 20, 6);
    out.b_Byte26 = record[26];
    out.dw_Word27 = getU32(record + 27);
    // Words at odd offsets such as 27 and 31 are read through the byte helpers, not by casting the
    // record to a struct.
    out.dw_Word31 = getU32(record + 31);
    for (int i = 0; i < 3; ++i)
        out.w_Words35[i] = getU16(record + 35 + 2 * i);
    out.b_Byte41 = record[41];
    out.w_Word42 = getU16(record + 42);
    out.b_Byte44 = record[44];
    return 1;
}

} // namespace core
