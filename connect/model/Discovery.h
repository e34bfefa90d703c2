#pragma once
// Device discovery on the local network segment: the 76-byte datagram that travels
// both ways (search, set-IP, reset and their replies), its text forms, the end
// points the exchanges use, and the exchanges themselves. No widgets here: the
// search dialog drives these from its worker thread and its buttons.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {
class Event;
}

namespace connection::discovery {

// ---- The datagram

inline constexpr size_t kPacketSize = 76;

struct Field {
    size_t offset;
    size_t width;
};
// Field table of the datagram; multi-byte numbers are little-endian and addresses
// are four bytes in dotted order (the first number of the text in the lowest byte).
inline constexpr Field kCommandName{0, 16};
inline constexpr Field kCommandCode{16, 1};
inline constexpr Field kTypeOrStatus{17, 1}; // device type (search reply) or status (set/reset reply)
inline constexpr Field kMac{18, 6};
inline constexpr Field kUser{24, 16};
inline constexpr Field kPassword{40, 16};
inline constexpr Field kAddress{56, 4};
inline constexpr Field kMask{60, 4};
inline constexpr Field kGateway{64, 4};
inline constexpr Field kDns{68, 4};
inline constexpr Field kPort{72, 2};

inline constexpr const char* kSearchCommand = "QM_SEARCH";
inline constexpr const char* kSetIpCommand = "QM_SET_IP";
inline constexpr const char* kResetCommand = "QM_RESET";
inline constexpr uint8_t kSearchCode = 1;
inline constexpr uint8_t kSetIpCode = 2;
inline constexpr uint8_t kResetCode = 3;

// Status byte of a set-IP or reset reply.
inline constexpr uint8_t kStatusBadCredentials = 0;
inline constexpr uint8_t kStatusDone = 1;
inline constexpr uint8_t kStatusNotStatic = 2;

using Packet = std::array<uint8_t, kPacketSize>;
using Ipv4 = std::array<uint8_t, 4>;
using MacBytes = std::array<uint8_t, 6>;

// Every field of one datagram.
struct PacketFields {
    std::string command; // at most 15 characters are kept
    uint8_t code = 0;
    uint8_t typeOrStatus = 0;
    MacBytes mac{};
    std::string user;     // at most 15 characters are kept
    std::string password; // at most 15 characters are kept
    Ipv4 address{};
    Ipv4 mask{};
    Ipv4 gateway{};
    Ipv4 dns{};
    uint16_t port = 0;
};

// Every byte the fields do not set is 0. Texts keep a terminating NUL in their field.
Packet encodePacket(const PacketFields& fields);
// nullopt for fewer than 76 bytes: a short datagram carries no usable reply. Bytes
// after the 76th are ignored. The texts are read up to their NUL, at most 15.
std::optional<PacketFields> decodePacket(std::span<const uint8_t> bytes);

// The search request: "QM_SEARCH", code 1, the PC's address at 56, port 3333 at 72
// (the protocol's number, whatever port the request is actually sent from).
Packet buildSearchRequest(const Ipv4& ownAddress, uint16_t ownPort = 3333);

// ---- Device types

inline constexpr uint8_t kTypeVideoServer = 50;
// The type as listed: codes outside the table count as 50 ("Video Server").
uint8_t normaliseDeviceType(uint8_t code);
std::string_view deviceTypeName(uint8_t code);
// true for the types whose network settings the dialog may change or reset.
bool canChangeNetwork(uint8_t type);

// ---- Text forms

// "%.2x:%.2x:%.2x:%.2x:%.2x:%.2x"
std::string macText(const MacBytes& mac);
// "%d.%d.%d.%d"
std::string addressText(const Ipv4& address);
// A MAC text: twelve hexadecimal digits, with or without ':' between the pairs.
std::optional<MacBytes> parseMac(std::string_view text);
// An address text split at '.': at most four numbers of 0 to 255 (missing trailing
// numbers are 0, an empty text is 0.0.0.0); nullopt for anything else.
std::optional<Ipv4> parseAddress(std::string_view text);

// The values of one set-IP or reset request, as the dialog's edits hold them.
struct NetworkRequest {
    std::string mac;
    std::string user;
    std::string password;
    std::string address;
    std::string mask;
    std::string gateway;
    std::string dns;
    uint32_t port = 0;
};
enum class RequestBuild { Ok, BadMac, BadAddress };
// "QM_SET_IP" (code 2) or "QM_RESET" (code 3) with the request's values.
RequestBuild buildNetworkRequest(const NetworkRequest& request, bool reset, Packet& out);

// ---- End points

// Where the exchanges send and listen. The defaults are the device protocol's;
// tests and the demo point them at 127.255.255.255 and free ports.
struct Endpoints {
    std::string targetAddress = "255.255.255.255";
    uint16_t targetPort = 7777;
    std::string localAddress; // the sending socket's address; empty: the PC's own address
    uint16_t sendPort = 3333; // 0: any free port
    std::string replyBindAddress = "0.0.0.0";
    uint16_t replyPort = 3332;
    uint32_t searchWindowMs = 10000; // no new wait once this has passed since the start
    uint32_t receiveWaitMs = 5000;   // one wait for a search reply
    uint32_t applyWaitMs = 12000;    // wait for the set-IP reply
    uint32_t resetWaitMs = 7000;     // wait for the reset reply
};
// The end points every exchange of the process uses. CORVEXA_DISCOVERY=
// ADDRESS:PORT:REPLYPORT in the environment aims them at a loopback simulator.
Endpoints& endpoints();
// The address the search request carries: localAddress when set, else the PC's own.
std::string ownAddressText(const Endpoints& ep);

// ---- Datagram socket

// When set (tests set it), every send to an address outside 127.0.0.0/8 is refused.
// The environment variable CORVEXA_LOOPBACK_ONLY=1 sets it at start as well.
void setLoopbackOnly(bool on);
bool loopbackOnly();

class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool open();
    bool enableBroadcast();
    // Room for many datagrams at once (a whole network answering one search).
    bool setReceiveBuffer(int bytes);
    bool bind(const std::string& address, uint16_t port);
    // One datagram; false when it could not go whole (or the destination is refused).
    bool sendTo(const std::string& address, uint16_t port, std::span<const uint8_t> bytes);
    enum class Wait { Ready, TimedOut, Stopped, Failed };
    // Waits up to timeoutMs for a datagram; stop (when given) ends the wait early.
    Wait waitReadable(uint32_t timeoutMs, platform::Event* stop = nullptr);
    // One datagram into buffer; its length, or -1 on failure.
    long receive(std::span<uint8_t> buffer);
    uint16_t localPort() const;
    void close();
    bool isOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// ---- Exchanges

// Sends one datagram from the local address (port sendPort) with broadcasting on.
// false when the send itself failed; failures to create, configure or bind the
// sending socket are not reported (the send then goes from any port).
bool sendBroadcast(const Endpoints& ep, std::span<const uint8_t> packet);

enum class SearchEnd { Finished, BindFailed, SocketFailed, Stopped };
struct SearchCallbacks {
    std::function<void(const PacketFields&)> onReply; // on the search thread, in arrival order
    std::function<void()> onSendFailed;               // "SendBroadCast is wrong"
};
// One search: binds the reply port, then sends the request, then lists every
// datagram of at least 76 bytes until no reply came within one wait or the window
// has passed. stop ends it at once.
SearchEnd runSearch(const Endpoints& ep, const SearchCallbacks& callbacks, platform::Event* stop = nullptr);

// Cancelled: the program's quit ended the wait (the requests of the calling thread
// were cancelled, core::RequestCancel); nothing is to be shown for it.
enum class ExchangeResult { Status, SocketFailed, TimedOut, ReceiveFailed, Cancelled };
struct ExchangeOutcome {
    ExchangeResult result = ExchangeResult::SocketFailed;
    uint8_t status = 0;      // the reply's status byte when result is Status
    bool sendFailed = false; // the request could not be sent (the wait still ran)
};
// Binds the reply port, sends a set-IP or reset request and waits for one reply; a
// cancel of the calling thread's requests ends the wait at once.
ExchangeOutcome runNetworkExchange(const Endpoints& ep, const Packet& request, bool reset);
// The message id of an outcome: set-IP 4005/4081/4102/4004, reset 4062/4081/4102/4061,
// 4014 socket, 4064 time-out, 4059 receive failure.
uint32_t exchangeMessageId(const ExchangeOutcome& outcome, bool reset);

} // namespace connection::discovery
