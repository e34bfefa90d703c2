#pragma once
// Probes and small routines that nothing in the program calls, kept as a library: an
// elapsed-time watch, an ICMP echo probe with its checksum, a test of the device's web
// port and an unpacker of a packed 45-byte device record.

#include <cstddef>
#include <cstdint>

namespace core {

class CSettingINI;

// The elapsed watch: one start tick (milliseconds) and one elapsed flag, set at start.
// When the flag is set, takes the current tick count as the start and clears the flag.
// Returns 1.
int StartElapsedWatch();
// 0 while fewer than seconds * 1,000 milliseconds have passed since the start tick
// (the tick count wraps); otherwise sets the elapsed flag, so that the next
// StartElapsedWatch starts anew, and returns 1.
int ElapsedSecondsPassed(uint32_t seconds);

// The Internet checksum (RFC 1071) of count bytes: the sum of the 16-bit little-endian
// words, an odd last byte added as a number, the carries folded in twice, the low 16
// bits of the one's complement. Stored little-endian into a message, it is the
// message's checksum in network order.
uint16_t IcmpChecksum(const uint8_t* bytes, size_t count);

// Size of the echo request Ping sends: 8 header bytes, a zero byte, the sender's tick
// count and the 32 byte values 32 to 63.
inline constexpr size_t kIcmpEchoBytes = 45;
// Largest datagram Ping receives.
inline constexpr size_t kIcmpReplyBytes = 321;
// Fills an echo request: type 8, code 0, the checksum over all 45 bytes, identifier and
// sequence number (little-endian), 0, the tick (little-endian), then 32, 33, ... 63.
void BuildIcmpEcho(uint8_t (&packet)[kIcmpEchoBytes], uint16_t identifier, uint16_t sequence, uint32_t tick);

// The ICMP echo probe. It has no state; the echo counters are shared by all objects.
class IcmpProbe {
public:
    // Sends one echo request to the first IPv4 address of host over a raw ICMP socket
    // and waits at most 1 second for a datagram. 1 when one arrived; 0 when the raw
    // socket cannot be opened (it needs CAP_NET_RAW), the name is not found, the send
    // or the wait fails, or nothing comes in time.
    int Ping(const char* host);
};

// Tests whether the device accepts a connection on its web port: the settings' server
// text (a dotted address, or a host name looked up) and m_wWebPort, as every request
// connects, but without changing the settings. 1 when a stream connection was made
// (and closed); 0 for an empty server text, a failed look-up or a failed connection.
// The overload without settings uses the shared record's (0 while there is none).
int DectectSocketConnection();
int DectectSocketConnection(CSettingINI& settings);

// Starts the socket library for version major.minor. Sockets need no start-up here,
// so every version is granted: 1.
int StartSocketLibrary(uint8_t major, uint8_t minor);

// A packed 45-byte device record, unpacked into naturally aligned fields (the record's
// words are little-endian). The fields are named by their offsets in the record.
inline constexpr size_t kPackedDeviceRecordBytes = 45;
struct DeviceRecord {
    uint32_t dw_Words0[5] = {}; // bytes 0-19
    uint8_t b_Bytes20[6] = {};  // bytes 20-25
    uint8_t b_Byte26 = 0;
    uint32_t dw_Word27 = 0;     // bytes 27-30
    uint32_t dw_Word31 = 0;     // bytes 31-34
    uint16_t w_Words35[3] = {}; // bytes 35-40
    uint8_t b_Byte41 = 0;
    uint16_t w_Word42 = 0; // bytes 42-43
    uint8_t b_Byte44 = 0;
};
// Copies record[0..45) field by field into out. Returns 1.
int UnpackDeviceRecord(const uint8_t* record, DeviceRecord& out);

} // namespace core
