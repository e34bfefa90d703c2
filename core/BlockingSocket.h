#pragma once
// A blocking IPv4 socket (TCP or UDP) whose every wait is bounded. Time-outs are
// whole seconds, turned into milliseconds through the program's timing scale so
// that tests can shrink them. Every failing operation throws a
// CBlockingSocketException naming the operation; Receive reports its failures as
// -1 instead. Another thread may call Shutdown() to end any wait of the owner at
// once (the stop rule of worker threads).
//
// The object never closes its socket in the destructor's place of duty: owners
// call Close() and then Cleanup(). The destructor still releases whatever is left
// so that no descriptor leaks when an owner forgets.

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>
#include <string>

namespace core {

class CBlockingSocketException : public std::exception {
public:
    explicit CBlockingSocketException(std::string operation, int systemError = 0);

    // The name of the operation that failed: "Create", "Connect", "Send timeout", ...
    const std::string& operation() const { return operation_; }
    // errno of the failing call, 0 when there was none (a time-out, a refused address).
    int systemError() const { return systemError_; }
    const char* what() const noexcept override { return operation_.c_str(); }

private:
    std::string operation_;
    int systemError_;
};

// Fills an IPv4 socket address: family AF_INET, port 0, address 0.
void InitSockAddr(sockaddr_in& address);
// Family AF_INET, the port in network byte order and the dotted address. Returns
// false, leaving the address as it was, when the text is not a dotted IPv4
// address: such a text must never turn into the broadcast address.
bool MakeSockAddr(sockaddr_in& address, const char* dottedText, uint16_t port);
const sockaddr* SockAddrPtr(const sockaddr_in& address);
// The address in host byte order.
uint32_t SockAddrIp(const sockaddr_in& address);

class CBlockingSocket {
public:
    enum Type { Stream = 1, Datagram = 2 };

    // A connect never waits longer than this (the system's own limit is minutes).
    static constexpr int kConnectSeconds = 10;
    // Each piece of Write waits at most this long for the socket, whatever it is passed.
    static constexpr int kWriteChunkSeconds = 5;

    CBlockingSocket() = default;
    ~CBlockingSocket();
    CBlockingSocket(const CBlockingSocket&) = delete;
    CBlockingSocket& operator=(const CBlockingSocket&) = delete;

    void Create(int type = Stream);
    void Bind(const sockaddr_in& local);
    void Listen();
    // Accepts into `connection`; false when the wait was interrupted.
    bool Accept(CBlockingSocket& connection, sockaddr_in* peer);
    void Close();
    void Cleanup() noexcept;
    void Connect(const sockaddr_in& server, int seconds = kConnectSeconds);

    // Sends all bytes; each wait for room is bounded by `seconds`.
    int Send(const void* data, int length, int seconds);
    // Sends all bytes in pieces, each piece waiting at most kWriteChunkSeconds.
    int Write(const void* data, int length, int seconds);
    int WriteChunk(const void* data, int length, int seconds);

    // Waits at most `seconds` and receives 1 to size bytes. -1 without a socket,
    // on a time-out, on an error, after the peer closed and after Shutdown(), with
    // errno telling which: ETIMEDOUT, the failing call's, 0 after the peer closed,
    // ESHUTDOWN after Shutdown(), EBADF without a socket.
    int Receive(void* buffer, int size, int seconds) noexcept;

    int ReceiveDatagram(void* buffer, int size, sockaddr_in* from, int seconds);
    int SendDatagram(const void* data, int length, const sockaddr_in& to, int seconds);
    // Sends one datagram to `destination` at once.
    int Sendto(const void* data, int length, int seconds);
    // Enables broadcasting.
    int SetSockOpt();

    void GetPeerName(sockaddr_in& address) const;
    void GetSockName(sockaddr_in& address) const;
    int GetHandle() const { return handle_.load(); }
    bool IsConnected() const { return connected_; }

    // Ends every wait of the owner at once and makes every later operation fail.
    // Safe to call from another thread at any time, also before Create; it is
    // sticky: a shut-down object stays unusable.
    void Shutdown() noexcept;
    bool IsShutdown() const { return shutdown_.load(); }

    static sockaddr_in& GetHostByName(sockaddr_in& address, const char* name, uint16_t port);
    static std::string GetHostByAddr(const sockaddr_in& address);
    // The PC's own IPv4 address as dotted text (room for 16 characters): the first
    // IPv4 interface that is up and not a loopback, else 127.0.0.1.
    static void GetLocalAddress(char* text);

    // Where Sendto sends; the owner writes it directly.
    sockaddr_in destination{};

private:
    enum class WaitResult { Ready, TimedOut, Stopped };
    WaitResult waitFor(short events, int seconds) const;
    // Waits until a send can go; throws "Send timeout", or operation when stopped.
    void waitWritable(const char* operation, int seconds) const;
    int requireHandle(const char* operation) const;
    void releaseLocked() noexcept;

    std::atomic<int> handle_{-1};
    int wakeFd_ = -1; // eventfd that Shutdown() signals; part of every wait
    bool connected_ = false;
    std::atomic<bool> shutdown_{false};
    mutable std::mutex handleMutex_; // guards open/close against Shutdown()
};

} // namespace core
