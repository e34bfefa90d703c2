#pragma once
// The two exchanges that open every session with a device: "/Login.cgi", whose
// reply gives the session cookie and the device's identity, and
// "/Getdeviceinfo.cgi", whose reply gives the account's rights, the video
// parameters and the camera targets behind the device.
//
// Replies are plain text items: a key, one separator character (the device sends
// "="), the value and a closing ";", in any order, found by substring search.
// Values never overrun their fields: the cookie keeps at most 63 characters, a
// text value at most 255, and a value without its ";" ends with the reply.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/CgiCommand.h"

namespace core {

struct AppKernel;
struct DeviceState;
struct ReplyStatus;
struct SettingsState;

// The session cookie: the Session-ID of the last successful login, which nearly
// every later request carries as "Cookie". At most 63 characters.
class SessionCookie {
public:
    static constexpr size_t kSize = 64; // bytes with the terminating zero

    void clear();
    // Keeps the first 63 characters.
    void set(std::string_view text);
    std::string get() const;
    bool isEmpty() const;

private:
    mutable std::mutex mutex_;
    std::string text_;
};

extern SessionCookie g_szCookie;
// g_szCookie's text.
std::string CurrentCookie();
// A request of command that carries the current session's cookie first.
CgiRequest SessionRequest(uint32_t command);

// The four places that run the exchanges; they differ in what they send and read.
enum class ReplyExchange { LoginDialog, Connect, MainDialog, ReLogin };

// Reply buffers hold this many characters (the login dialog's 256-byte buffer,
// the 1,024 bytes of the others, each less its terminating zero).
inline constexpr uint32_t kLoginDialogReplyChars = 255;
inline constexpr uint32_t kReplyChars = 1023;
// A text value is cut to this many characters.
inline constexpr size_t kReplyTextMax = 255;

struct ReplyItem {
    bool found = false;
    std::string_view value;
    size_t end = 0; // index of the closing ";" (the reply's length when it has none)
};

// Finds the first occurrence of searchText at or after `from`; the value starts
// `skip` characters after searchText and ends before the first ";" at or after the
// key (or with the reply).
ReplyItem FindReplyItem(std::string_view reply, std::string_view searchText, size_t skip, size_t from = 0);
// Login keys are searched with their "=" ("Session-ID="); the value follows it.
ReplyItem FindLoginItem(std::string_view reply, std::string_view keyWithEquals);
// Device-information keys are searched bare ("LIFETIME"); one character after the
// key is skipped whatever it is.
ReplyItem FindInfoItem(std::string_view reply, std::string_view key, size_t from = 0);
// A decimal integer: leading white space, an optional sign, digits up to the first
// other character; no digits give 0; values beyond 32 bits saturate.
int32_t ReplyNumber(std::string_view value);
// The value cut to 255 characters.
std::string ReplyText(std::string_view value);

// The models that the login dialog accepts.
bool IsSupportedProduct(std::string_view productId);

enum class LoginReplyResult { Ok, NoSessionId, UnsupportedProduct };
// Stores the login reply's items into the shared record as the exchange does:
// cookie, firmware, product (checked by the login dialog only), MAC address (with
// "Last Connection MAC1"/"MAC2" from its bytes 4 and 5 in the login dialog and the
// re-login) and host name.
LoginReplyResult ApplyLoginReply(std::string_view reply, ReplyExchange who, AppKernel& app);

// The login request: "Username" then "Password", values as typed. Unsendable when
// either holds CR, LF or NUL.
CgiRequest BuildLoginRequest(std::string_view user, std::string_view password);

enum class LoginOutcome {
    Success,
    Failed,       // no connection, another status, an empty reply or no "Session-ID="
    TooManyUsers, // HTTP status 202
    UnsupportedProduct,
    Refused, // the user name or password cannot be sent (CR, LF or NUL)
};
// Clears the cookie, sends the login request (15 s time-outs) and stores its reply.
// Does not write w_LoginResult: each exchange has its own rule for it.
LoginOutcome RunLoginExchange(std::string_view user, std::string_view password, ReplyExchange who);

// "Selected Channel" brought into the range of the device's model before the
// device-information request (main dialog's set-up and re-login).
void NormaliseSelectedChannel(ReplyExchange who, const DeviceState& device, SettingsState& settings);
// True when the device is asked for the new frame-header format (NEWHR=1).
bool WantsNewHeaderFormat(std::string_view productId, std::string_view firmware);
// The device-information request of an exchange: Cookie, RES, QUA, then CH and
// NEWHR for the main dialog's set-up and the re-login (which also set
// b_NewFrameHeader).
CgiRequest BuildDeviceInfoRequest(ReplyExchange who, AppKernel& app);

// For a 467E-family device not older than "1035": reads INF into the configuration
// copy and takes DeviceCapabilityMask from it. 1 when fetched, 0 when the device
// has none to read, kCapabilityMaskUnread when the read failed (refused, no answer,
// a short section): the mask then keeps its value.
inline constexpr int kCapabilityMaskUnread = -1;
int FetchCapabilityMask(DeviceState& device);

struct DeviceInfoResult {
    // The R.E.T.R. state when the item was honoured. The re-login has already handed
    // it to the target list; the main dialog hands it over once its controls exist.
    std::optional<uint8_t> retrState;
};
// Stores the device-information reply's items as the exchange reads them, with the
// camera target entries and the R.E.T.R. rule.
DeviceInfoResult ApplyDeviceInfoReply(std::string_view reply, ReplyExchange who, AppKernel& app);

// True when the reply holds at least one of the items that ApplyDeviceInfoReply
// reads. A reply with none (empty, an error page, stray text) is no device
// information: storing it would leave every value at its default unannounced.
bool HoldsDeviceInfoItem(std::string_view reply);

// Sends the device-information request (15 s time-outs) and stores a reply that
// holds device information. 1, or 0 when the request failed or the reply held no
// device-information item (HoldsDeviceInfoItem); status (when given) receives the
// status of a reply other than 200.
int RunDeviceInfoExchange(ReplyExchange who, DeviceInfoResult* result = nullptr, ReplyStatus* status = nullptr);

// The strict MAC parser of the login replies: 0 without touching out when out is null
// or text is not exactly 12 characters; otherwise clears the 6 bytes, and 0 (bytes
// left cleared) on a character other than 0-9, A-F (either case), else 1.
int ParseMacAddress(std::string_view text, uint8_t* out);

} // namespace core
