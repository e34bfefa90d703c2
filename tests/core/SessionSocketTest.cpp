#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "core/BlockingSocket.h"
#include "core/Timing.h"

using namespace core;

namespace {

// A listening loopback socket on a free port; accepts one peer on demand.
class LoopbackListener {
public:
    LoopbackListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 4);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~LoopbackListener()
    {
        if (peer_ >= 0)
            ::close(peer_);
        ::close(fd_);
    }
    uint16_t port() const { return port_; }
    int acceptPeer()
    {
        peer_ = ::accept(fd_, nullptr, nullptr);
        return peer_;
    }
    void closePeer()
    {
        ::close(peer_);
        peer_ = -1;
    }

private:
    int fd_ = -1;
    int peer_ = -1;
    uint16_t port_ = 0;
};

sockaddr_in loopback(uint16_t port)
{
    sockaddr_in address;
    InitSockAddr(address);
    EXPECT_TRUE(MakeSockAddr(address, "127.0.0.1", port));
    return address;
}

class SessionSocket : public testing::Test {
protected:
    void SetUp() override { core::timing::setTimeOutScale(0.01); } // 1 s of the interface = 10 ms
    void TearDown() override { core::timing::setTimeOutScale(1.0); }
    // 30 s on the test scale, for the waits that are meant to succeed: they return as
    // soon as the socket is ready, so only a failing run waits this out. Loopback
    // delivery may be deferred to the kernel's soft-interrupt thread, which a loaded
    // machine schedules late: 10 ms is no bound for a wait that must succeed.
    static constexpr int kAmpleSeconds = 3000;
};

std::string operationOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const CBlockingSocketException& e) {
        return e.operation();
    }
    return "";
}

} // namespace

TEST_F(SessionSocket, ObjectWithoutSocketClosesQuietlyAndReceivesMinusOne)
{
    CBlockingSocket socket;
    EXPECT_NO_THROW(socket.Close());
    EXPECT_NO_THROW(socket.Cleanup());
    char buffer[8];
    // 3,600 s on the real scale: returns at once because there is no socket.
    core::timing::setTimeOutScale(1.0);
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer, 3600), -1);
    EXPECT_EQ(socket.GetHandle(), -1);
}

// errno tells the two apart: a download that ends early says which it was.
TEST_F(SessionSocket, ReceiveGivesMinusOneOnTimeOutAndAfterPeerClose)
{
    LoopbackListener listener;
    CBlockingSocket socket;
    socket.Create(CBlockingSocket::Stream);
    socket.Connect(loopback(listener.port()), kAmpleSeconds);
    EXPECT_TRUE(socket.IsConnected());
    const int peer = listener.acceptPeer();
    ASSERT_GE(peer, 0);

    char buffer[16];
    int n = socket.Receive(buffer, sizeof buffer, 1); // nothing comes: time-out
    int why = errno;
    EXPECT_EQ(n, -1);
    EXPECT_EQ(why, ETIMEDOUT);

    ASSERT_EQ(::send(peer, "hello", 5, 0), 5);
    EXPECT_EQ(socket.Receive(buffer, 3, kAmpleSeconds), 3); // never more than asked
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer, kAmpleSeconds), 2);

    listener.closePeer();
    n = socket.Receive(buffer, sizeof buffer, kAmpleSeconds); // the close, not a time-out
    why = errno;
    EXPECT_EQ(n, -1);
    EXPECT_EQ(why, 0);
    socket.Close();
    socket.Cleanup();
    EXPECT_FALSE(socket.IsConnected());
}

TEST_F(SessionSocket, ShutdownFromAnotherThreadEndsABlockedReceiveAtOnce)
{
    core::timing::setTimeOutScale(1.0);
    LoopbackListener listener;
    CBlockingSocket socket;
    socket.Create();
    socket.Connect(loopback(listener.port()));
    listener.acceptPeer();

    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        socket.Shutdown();
    });
    char buffer[16];
    // An hour's wait; the test would hang if Shutdown did not end it.
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer, 3600), -1);
    stopper.join();
    EXPECT_EQ(operationOf([&] { socket.Send("x", 1, 1); }), "Send");
    socket.Close();
    socket.Cleanup();
    // Sticky: a stopped object does not open a new socket.
    EXPECT_EQ(operationOf([&] { socket.Create(); }), "Create");
}

// A loopback listener whose accept queue is full drops further SYNs, so a
// connect to it waits: the stand-in for a device that does not answer.
class SilentListener {
public:
    SilentListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        ::bind(fd_, SockAddrPtr(address), sizeof address);
        ::listen(fd_, 0);
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        address_ = address;
        for (int& filler : fillers_) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(filler, SockAddrPtr(address_), sizeof address_);
        }
        // The queue must be full before the connect under test sends its SYN, else
        // that one is answered. A listening socket's TCP_INFO gives the queue's length
        // as tcpi_unacked; the handshake may be late on a loaded machine.
        for (int i = 0; i < 3000 && acceptQueueLength() < 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int acceptQueueLength() const
    {
        tcp_info info{};
        socklen_t length = sizeof info;
        if (::getsockopt(fd_, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
            return -1;
        return static_cast<int>(info.tcpi_unacked);
    }
    ~SilentListener()
    {
        for (int filler : fillers_)
            ::close(filler);
        ::close(fd_);
    }
    const sockaddr_in& address() const { return address_; }

private:
    int fd_ = -1;
    int fillers_[3] = {-1, -1, -1};
    sockaddr_in address_{};
};

TEST_F(SessionSocket, ConnectToASilentPeerIsBoundedAndEndsOnShutdown)
{
    SilentListener silent;
    {
        CBlockingSocket socket;
        socket.Create();
        // kConnectSeconds on the test scale instead of the system's minutes.
        EXPECT_EQ(operationOf([&] { socket.Connect(silent.address()); }), "Connect");
        socket.Cleanup();
    }
    core::timing::setTimeOutScale(1.0);
    CBlockingSocket socket;
    socket.Create();
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        socket.Shutdown();
    });
    EXPECT_EQ(operationOf([&] { socket.Connect(silent.address(), 3600); }), "Connect");
    stopper.join();
    socket.Cleanup();
}

TEST_F(SessionSocket, UnparsableAddressFailsBeforeAnythingIsSent)
{
    sockaddr_in address;
    InitSockAddr(address);
    for (const char* text : {"192.168.1", "300.1.1.1", "host.example", "", "1..2.3"})
        EXPECT_FALSE(MakeSockAddr(address, text, 80)) << text;
    EXPECT_EQ(SockAddrIp(address), 0u); // untouched

    sockaddr_in broadcast;
    InitSockAddr(broadcast);
    broadcast.sin_addr.s_addr = htonl(INADDR_NONE);
    CBlockingSocket socket;
    socket.Create();
    EXPECT_EQ(operationOf([&] { socket.Connect(broadcast); }), "Connect");
    socket.Close();
}

TEST_F(SessionSocket, ConnectToAClosedPortThrowsConnect)
{
    uint16_t port;
    {
        LoopbackListener gone;
        port = gone.port();
    }
    CBlockingSocket socket;
    socket.Create();
    EXPECT_EQ(operationOf([&] { socket.Connect(loopback(port)); }), "Connect");
    EXPECT_FALSE(socket.IsConnected());
    socket.Close();
    socket.Cleanup();
}

TEST_F(SessionSocket, SendOfNothingReturnsZeroAndAStuckPeerTimesOutTheWrite)
{
    LoopbackListener listener;
    CBlockingSocket socket;
    socket.Create();
    socket.Connect(loopback(listener.port()), kAmpleSeconds);
    listener.acceptPeer(); // never reads
    EXPECT_EQ(socket.Send("", 0, 1), 0);

    // The peer reads nothing: the buffers fill and a piece waits its 5 s (scaled).
    std::vector<char> block(1 << 20, 'x');
    std::string operation;
    try {
        for (int i = 0; i < 64; ++i)
            socket.Write(block.data(), static_cast<int>(block.size()), 10);
    } catch (const CBlockingSocketException& e) {
        operation = e.operation();
    }
    EXPECT_EQ(operation, "Send timeout");
    socket.Close();
    socket.Cleanup();
}

// A write to a peer that keeps reading never has to wait for room, yet Shutdown
// from another thread must still end it; bytes already waiting are not handed out
// after Shutdown either.
TEST_F(SessionSocket, ShutdownEndsAWriteThatNeverWaitsAndAReceiveWithDataPending)
{
    LoopbackListener listener;
    CBlockingSocket socket;
    socket.Create();
    socket.Connect(loopback(listener.port()), kAmpleSeconds);
    const int peer = listener.acceptPeer();
    ASSERT_GE(peer, 0);
    ASSERT_EQ(::send(peer, "abc", 3, MSG_NOSIGNAL), 3);
    std::atomic<bool> draining{true};
    std::thread drain([&] {
        char sink[1 << 16];
        while (draining.load() && ::recv(peer, sink, sizeof sink, 0) > 0) {
        }
    });
    std::atomic<long> written{0};
    std::string operation;
    std::thread writer([&] {
        std::vector<char> piece(1300, 'x');
        operation = operationOf([&] {
            for (;;)
                written += socket.WriteChunk(piece.data(), static_cast<int>(piece.size()), 10);
        });
    });
    while (written.load() < (1 << 20))
        std::this_thread::yield();
    socket.Shutdown();
    writer.join();
    EXPECT_EQ(operation, "Send");
    char buffer[8];
    EXPECT_EQ(socket.Receive(buffer, sizeof buffer, kAmpleSeconds), -1);
    draining = false;
    ::shutdown(peer, SHUT_RDWR);
    drain.join();
    socket.Close();
    socket.Cleanup();
}

TEST_F(SessionSocket, LocalAddressIsADottedIpv4Text)
{
    char text[16];
    CBlockingSocket::GetLocalAddress(text);
    in_addr parsed{};
    EXPECT_EQ(inet_pton(AF_INET, text, &parsed), 1) << text;

    sockaddr_in address;
    CBlockingSocket::GetHostByName(address, "localhost", 8080);
    EXPECT_EQ(SockAddrIp(address) >> 24, 127u);
    EXPECT_EQ(ntohs(address.sin_port), 8080);
    EXPECT_EQ(operationOf([&] { CBlockingSocket::GetHostByName(address, "no-such-host.invalid", 80); }),
              "GetHostByName");
}

TEST_F(SessionSocket, DatagramSendtoReachesTheDestination)
{
    const int receiver = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local = loopback(0);
    ::bind(receiver, SockAddrPtr(local), sizeof local);
    socklen_t length = sizeof local;
    ::getsockname(receiver, reinterpret_cast<sockaddr*>(&local), &length);

    CBlockingSocket socket;
    socket.Create(CBlockingSocket::Datagram);
    EXPECT_EQ(socket.SetSockOpt(), 0);
    socket.destination = local;
    EXPECT_EQ(socket.Sendto("ping", 4, 0), 4);
    char buffer[8] = {};
    EXPECT_EQ(::recv(receiver, buffer, sizeof buffer, 0), 4);
    EXPECT_STREQ(buffer, "ping");
    socket.Close();
    ::close(receiver);
}

// The test programs keep to loopback: a connect or datagram elsewhere, or to a
// name server's port, fails before it leaves the process, and host names go to the
// test resolver only.
TEST_F(SessionSocket, TestBuildRefusesDestinationsOffLoopbackAndNameServers)
{
    const auto errorOf = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const CBlockingSocketException& e) {
            return e.systemError();
        }
        return 0;
    };
    sockaddr_in away;
    InitSockAddr(away);
    ASSERT_TRUE(MakeSockAddr(away, "192.0.2.1", 80)); // documentation range
    sockaddr_in nameServer = loopback(53);

    CBlockingSocket stream;
    stream.Create(CBlockingSocket::Stream);
    EXPECT_EQ(errorOf([&] { stream.Connect(away, kAmpleSeconds); }), EACCES);
    EXPECT_FALSE(stream.IsConnected());
    CBlockingSocket other;
    other.Create(CBlockingSocket::Stream);
    EXPECT_EQ(errorOf([&] { other.Connect(nameServer, kAmpleSeconds); }), EACCES);

    CBlockingSocket datagram;
    datagram.Create(CBlockingSocket::Datagram);
    EXPECT_EQ(errorOf([&] { datagram.SendDatagram("q", 1, nameServer, kAmpleSeconds); }), EACCES);
    datagram.destination = away;
    EXPECT_EQ(errorOf([&] { datagram.Sendto("q", 1, 0); }), EACCES);

    sockaddr_in address;
    EXPECT_EQ(operationOf([&] { CBlockingSocket::GetHostByName(address, "example.com", 80); }), "GetHostByName");
    EXPECT_EQ(operationOf([&] { (void)CBlockingSocket::GetHostByAddr(away); }), "GetHostByAddr");
}
