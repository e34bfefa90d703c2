/*
 * Builds the login and device-information requests and stores the items of their text replies in
 * the shared AppKernel record. The login comes first: its reply supplies the cookie that later
 * requests carry, and the product and firmware texts that decide what the second request asks for
 * and how its reply is read. Item look-ups go through one substring search whose results are views
 * into the reply, so a ReplyItem is usable only while that reply text lives. In the
 * device-information reply the order counts: masters, then the RETR rule that may discard them,
 * then the slaves.
 */
#include "core/LoginReplies.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/AppKernel.h"
#include "core/DeviceModels.h"
#include "core/DeviceRequest.h"
#include "core/PtzTargetList.h"
#include "core/SysConfig.h"

namespace core {

// One cookie for the whole program. Each member locks for its own call only, so a thread that
// calls isEmpty and then get may see two different states.
SessionCookie g_szCookie;

void SessionCookie::clear()
{
    std::lock_guard lock(mutex_);
    text_.clear();
}

void SessionCookie::set(std::string_view text)
{
    std::lock_guard lock(mutex_);
    // kSize counts a terminating zero, so 64 - 1 = 63 characters are kept. substr clamps the
    // count, so a shorter text is stored whole.
    text_.assign(text.substr(0, kSize - 1));
}

// Hands out a copy made under the lock, so the caller's text does not change when another thread
// logs in again.
std::string SessionCookie::get() const
{
    std::lock_guard lock(mutex_);
    return text_;
}

bool SessionCookie::isEmpty() const
{
    std::lock_guard lock(mutex_);
    return text_.empty();
}

std::string CurrentCookie() { return g_szCookie.get(); }

// The cookie is read when the request is built, so a request must be built after the login whose
// session it belongs to.
CgiRequest SessionRequest(uint32_t command) { return CookieRequest(command, CurrentCookie()); }

// For "LIFETIME=30;" with skip 1 the key is found at 0, the ";" at 11, and the value starts at 8 +
// 1 = 9, giving "30". The search is a plain, case-sensitive substring match, so the first
// occurrence counts even inside a longer word.
ReplyItem FindReplyItem(std::string_view reply, std::string_view searchText, size_t skip, size_t from)
{
    ReplyItem item;
    if (from > reply.size())
        return item;
    const size_t p = reply.find(searchText, from);
    if (p == std::string_view::npos)
        return item;
    item.found = true;
    // Searched from the key and not from the value's start, so that a key with nothing after it
    // ends at its own ";".
    const size_t semicolon = reply.find(';', p);
    item.end = semicolon == std::string_view::npos ? reply.size() : semicolon;
    const size_t start = p + searchText.size() + skip;
    // For "RETR;" end is 4 and start is 5. Without this test the unsigned difference would wrap
    // round and the value would run on into the items that follow. The item still counts as found,
    // with an empty value that ReplyNumber reads as 0.
    if (start < item.end)
        item.value = reply.substr(start, item.end - start);
    return item;
}

ReplyItem FindLoginItem(std::string_view reply, std::string_view keyWithEquals)
{
    return FindReplyItem(reply, keyWithEquals, 0);
}

ReplyItem FindInfoItem(std::string_view reply, std::string_view key, size_t from)
{
    return FindReplyItem(reply, key, 1, from);
}

int32_t ReplyNumber(std::string_view value)
{
    size_t i = 0;
    while (i < value.size() && (value[i] == ' ' || (value[i] >= '\t' && value[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
        negative = value[i] == '-';
        ++i;
    }
    int64_t magnitude = 0;
    while (i < value.size() && value[i] >= '0' && value[i] <= '9') {
        magnitude = magnitude * 10 + (value[i] - '0');
        // Capping after each digit keeps the 64-bit product from overflowing however many digits
        // follow. The cap is 2147483648, one above INT32_MAX, so that -2147483648 still comes out
        // exactly.
        if (magnitude > static_cast<int64_t>(INT32_MAX) + 1)
            magnitude = static_cast<int64_t>(INT32_MAX) + 1;
        ++i;
    }
    const int64_t signedValue = negative ? -magnitude : magnitude;
    // Only the positive side needs a clamp: the capped magnitude, once negated, is at least
    // INT32_MIN.
    if (signedValue > INT32_MAX)
        return INT32_MAX;
    return static_cast<int32_t>(signedValue);
}

std::string ReplyText(std::string_view value) { return std::string(value.substr(0, kReplyTextMax)); }

bool IsSupportedProduct(std::string_view productId)
{
    // Compared whole and with case, so "467e" or a code with a trailing blank is not accepted.
    static constexpr std::array<std::string_view, 8> kSupported = {"467E", "412E", "465E", "463E",
                                                                   "427W", "425W", "423W", "650C"};
    for (std::string_view code : kSupported)
        if (productId == code)
            return true;
    return false;
}

// Without a Session-ID nothing is stored at all. Any other missing item leaves its field with the
// value it had before.
LoginReplyResult ApplyLoginReply(std::string_view reply, ReplyExchange who, AppKernel& app)
{
    const ReplyItem session = FindLoginItem(reply, "Session-ID=");
    if (!session.found)
        return LoginReplyResult::NoSessionId;
    g_szCookie.set(session.value);

    if (const ReplyItem fw = FindLoginItem(reply, "Firmware-Version="); fw.found)
        app.str_FWVersion.set(ReplyText(fw.value));
    if (const ReplyItem product = FindLoginItem(reply, "Product-ID="); product.found) {
        const std::string code = ReplyText(product.value);
        app.str_ProductID.set(code);
        // The cookie, firmware and product are already stored when the login dialog turns a model
        // down here; the MAC address and host name are not.
        if (who == ReplyExchange::LoginDialog && !IsSupportedProduct(code))
            return LoginReplyResult::UnsupportedProduct;
    }
    if (const ReplyItem mac = FindLoginItem(reply, "MAC-Address="); mac.found) {
        // The parser below gets this longer text, not the 12 stored characters: after the cut, a
        // value of 14 digits would pass its length test.
        const std::string text = ReplyText(mac.value);
        app.sz_MacAddress.set(text.substr(0, 12));
        if (who == ReplyExchange::LoginDialog || who == ReplyExchange::ReLogin) {
            // The device search marks the device last connected to by these two bytes;
            // a MAC text that is not 12 hexadecimal digits leaves them as they were.
            uint8_t bytes[6] = {};
            if (ParseMacAddress(text, bytes) == 1) {
                // For "0011223344AA" these are 0x44 and 0xAA.
                app.m_Settings.m_wLastConnectionMAC1.store(bytes[4]);
                app.m_Settings.m_wLastConnectionMAC2.store(bytes[5]);
            }
        }
    }
    if (const ReplyItem host = FindLoginItem(reply, "Host-Name="); host.found)
        app.str_HostName.set(ReplyText(host.value));
    return LoginReplyResult::Ok;
}

CgiRequest BuildLoginRequest(std::string_view user, std::string_view password)
{
    CgiRequest request(kCgiLogin);
    request.AddTextParam("Username", user);
    request.AddTextParam("Password", password);
    return request;
}

LoginOutcome RunLoginExchange(std::string_view user, std::string_view password, ReplyExchange who)
{
    AppKernel* app = g_lpApp;
    if (app == nullptr)
        return LoginOutcome::Failed;
    // Cleared before the request is even checked, so that a refused or failed login does not leave
    // the previous session's cookie in use.
    g_szCookie.clear();
    const CgiRequest request = BuildLoginRequest(user, password);
    if (!request.IsSendable())
        return LoginOutcome::Refused;

    ReplyStatus status;
    std::string reply;
    const uint32_t chars = who == ReplyExchange::LoginDialog ? kLoginDialogReplyChars : kReplyChars;
    // The status is looked at only when the reply was not taken: 202 means too many users, and
    // everything else, a missing connection included, is a plain failure.
    if (!SendTextRequest(request, reply, chars, &status, kRequestSeconds, kRequestSeconds).taken())
        return status.httpStatus == 202 ? LoginOutcome::TooManyUsers : LoginOutcome::Failed;
    if (reply.empty())
        return LoginOutcome::Failed;
    switch (ApplyLoginReply(reply, who, *app)) {
    case LoginReplyResult::Ok: return LoginOutcome::Success;
    case LoginReplyResult::UnsupportedProduct: return LoginOutcome::UnsupportedProduct;
    case LoginReplyResult::NoSessionId: break;
    }
    return LoginOutcome::Failed;
}

namespace {

// Asked both when building the request and when applying the reply, so that the exchanges that
// send CH are the same ones that read the target lists.
bool readsTargets(ReplyExchange who) { return who == ReplyExchange::MainDialog || who == ReplyExchange::ReLogin; }

} // namespace

// Needs the product stored by the login. For the first three models 0 is a valid choice and also
// the fallback: a stored 12 stays on a "467E" but becomes 0 on a "465E".
void NormaliseSelectedChannel(ReplyExchange who, const DeviceState& device, SettingsState& settings)
{
    const std::string product = device.str_ProductID.get();
    std::atomic<uint8_t>& channel = settings.m_Settings.m_bSelectedChannel;
    const uint8_t value = channel.load();
    if (product == "467E") {
        if (value > 16)
            channel.store(0);
    } else if (product == "465E") {
        if (value > 8)
            channel.store(0);
    } else if (product == "463E") {
        if (value > 4)
            channel.store(0);
    } else if (IsModel412(product)) {
        // Here 0 is out of range too: only 1 and 2 are kept.
        if (value == 0 || value > 2)
            channel.store(1);
    } else if ((IsModel427Family(product) || IsModel650(product)) && who == ReplyExchange::MainDialog) {
        // Set whatever was stored before, but only by the main dialog's set-up; a re-login keeps
        // the channel in use.
        channel.store(2);
    }
}

// The limits are inclusive: for the 412 model "1005" gives false and "1006" gives true. The 650
// model qualifies with any firmware.
bool WantsNewHeaderFormat(std::string_view productId, std::string_view firmware)
{
    return (IsModel467Family(productId) && !FirmwareOlderThan("1046", firmware))
        || (IsModel412(productId) && !FirmwareOlderThan("1006", firmware)) || IsModel650(productId);
}

CgiRequest BuildDeviceInfoRequest(ReplyExchange who, AppKernel& app)
{
    auto request = SessionRequest(kCgiGetDeviceInfo);
    request.AddIntParam("RES", static_cast<int32_t>(app.m_Settings.m_dwImageResolution.load()));
    request.AddIntParam("QUA", static_cast<int32_t>(app.m_Settings.m_dwAlarmTriggerQuality.load()));
    if (readsTargets(who)) {
        // Must run before CH is added, because CH is read back from the setting it corrects. The
        // record is passed twice as it serves as both device state and settings.
        NormaliseSelectedChannel(who, app, app);
        request.AddIntParam("CH", app.m_Settings.m_bSelectedChannel.load());
        const bool newHeader = WantsNewHeaderFormat(app.str_ProductID.get(), app.str_FWVersion.get());
        if (newHeader)
            request.AddIntParam("NEWHR", 1);
        // Records what is asked for, before the request is sent, so it changes even when the
        // exchange then fails. It is also written when the answer is no, which clears the flag
        // left by an earlier device.
        app.b_NewFrameHeader.store(newHeader ? 1 : 0);
    }
    return request;
}

int FetchCapabilityMask(DeviceState& device)
{
    if (!IsModel467Family(device.str_ProductID.get()) || FirmwareOlderThan("1035", device.str_FWVersion.get()))
        return 0;
    std::vector<uint8_t> inf(DeviceConfigSections::size(kSysCfgINF), 0);
    {
        std::lock_guard lock(device.m_DeviceConfig.lock());
        const uint8_t* area = device.m_DeviceConfig.area(kSysCfgINF);
        inf.assign(area, area + inf.size());
    }
    // The request works on a private buffer while no lock is held, so a slow device does not block
    // other users of the configuration, and a failed read leaves the shared copy as it was.
    if (GetSystemConfig(kSysCfgINF, inf.data(), static_cast<uint32_t>(inf.size())) == 0)
        return kCapabilityMaskUnread;
    {
        std::lock_guard lock(device.m_DeviceConfig.lock());
        std::copy(inf.begin(), inf.end(), device.m_DeviceConfig.area(kSysCfgINF));
    }
    // Derived from the stored section, so the copy above has to come first.
    device.DeviceCapabilityMask.store(device.m_DeviceConfig.infCapabilityMask());
    return 1;
}

namespace {

// One master or slave entry of a list: the id item, then the class item, each
// searched from the cursor, which moves to the ";" that ends each item found. An
// item that is missing repeats the value of the entry before it in the same reply
// (the last master's for the first slave); the reply's first entry gets 0.
struct ListEntry {
    uint8_t id = 0;
    uint8_t deviceClass = 0;
};

ListEntry readListEntry(std::string_view reply, std::string_view idKey, std::string_view classKey, size_t& cursor,
                        const ListEntry& previous)
{
    ListEntry entry = previous;
    if (const ReplyItem id = FindInfoItem(reply, idKey, cursor); id.found) {
        entry.id = static_cast<uint8_t>(ReplyNumber(id.value));
        // Moving on to the ";" keeps the next search from finding this item again. In
        // "MID=1;MTYPE=3;MID=2;" the cursor goes from 0 to 5 to 13; the second entry then gets id
        // 2 and, having no MTYPE, repeats class 3.
        cursor = id.end;
    }
    if (const ReplyItem cls = FindInfoItem(reply, classKey, cursor); cls.found) {
        entry.deviceClass = static_cast<uint8_t>(ReplyNumber(cls.value));
        cursor = cls.end;
    }
    return entry;
}

// Masters: "LINKDEVICE" (a single linked device) or else the "MASTERNUM" list.
// Returns the class of the last master read, if any; last holds the id and class
// of the last listed master for the slaves that follow.
std::optional<uint8_t> readMasters(std::string_view reply, ReplyExchange who, AppKernel& app, ListEntry& last)
{
    PtzTargetList& targets = app.C_ControlD;
    if (const ReplyItem link = FindInfoItem(reply, "LINKDEVICE"); link.found) {
        const auto cls = static_cast<uint8_t>(ReplyNumber(link.value));
        // A linked device rules out the list: MASTERNUM is not read, and last keeps its zeros for
        // the first slave.
        targets.Add(0, 0, cls, kTargetMaster);
        return cls;
    }
    const ReplyItem masters = FindInfoItem(reply, "MASTERNUM");
    if (!masters.found)
        return std::nullopt;
    // The cast bounds the loop to 255 entries whatever number the reply holds; 256 becomes 0 and
    // reads none.
    const auto count = static_cast<uint8_t>(ReplyNumber(masters.value));
    const bool mapClassOne = who == ReplyExchange::ReLogin || IsModel467Family(app.str_ProductID.get());
    // Stays empty when MASTERNUM is 0, which applyRetr treats as no known class.
    std::optional<uint8_t> lastClass;
    size_t cursor = 0;
    for (int i = 0; i < count; ++i) {
        ListEntry entry = readListEntry(reply, "MID", "MTYPE", cursor, last);
        // Replaced before the entry is kept in last, so a following entry without its own MTYPE
        // inherits the replaced class and not 1.
        if (entry.deviceClass == 1 && mapClassOne)
            entry.deviceClass = kClassPtzSlave;
        targets.Add(2400, entry.id, entry.deviceClass, kTargetMaster);
        last = entry;
        lastClass = entry.deviceClass;
    }
    return lastClass;
}

void readSlaves(std::string_view reply, AppKernel& app, ListEntry last)
{
    const ReplyItem slaves = FindInfoItem(reply, "SLAVENUM");
    if (!slaves.found)
        return;
    const auto count = static_cast<uint8_t>(ReplyNumber(slaves.value));
    // Depends on b_MultiChannel, so MULTICH must have been read first. With multi-channel on, the
    // slaves are listed with the master flag.
    const uint16_t flags = app.b_MultiChannel.load() != 0 ? kTargetMaster : kTargetSlave;
    size_t cursor = 0;
    for (int i = 0; i < count; ++i) {
        ListEntry entry = readListEntry(reply, "SID", "STYPE", cursor, last);
        if (entry.deviceClass == 1)
            entry.deviceClass = kClassPtzSlave;
        if (const ReplyItem protocol = FindInfoItem(reply, "SPROTOCOL", cursor); protocol.found) {
            // Moves on even when the protocol does not matter for this class; otherwise the next
            // slave would pick up this one's SPROTOCOL.
            cursor = protocol.end;
            if (entry.deviceClass == kClassPtzSlave && ReplyNumber(protocol.value) == 1)
                entry.deviceClass = kClassPtzPelco;
        }
        app.C_ControlD.Add(2400, entry.id, entry.deviceClass, flags);
        last = entry;
    }
}

// The R.E.T.R. item replaces the masters by one entry for the recorder itself.
std::optional<uint8_t> applyRetr(std::string_view reply, ReplyExchange who, std::optional<uint8_t> lastMasterClass,
                                 AppKernel& app)
{
    const ReplyItem retr = FindInfoItem(reply, "RETR");
    if (!retr.found)
        return std::nullopt;
    const std::string product = app.str_ProductID.get();
    // In the 467E family from firmware "1035" on, the capability bit decides and a clear bit
    // leaves the masters in place. For older firmware and other models the item alone is enough.
    // The mask is used as it stands, so it has to be fetched before the reply is applied.
    if (IsModel467Family(product) && !FirmwareOlderThan("1035", app.str_FWVersion.get())
        && !TestDeviceCapability(kCapabilityRetr, app.DeviceCapabilityMask.load()))
        return std::nullopt;

    // Happens even when no recorder class is found below; the list is then empty until the slaves
    // are added.
    app.C_ControlD.Clear();
    const uint8_t byProduct = product == "467E" ? kClassKrv316Dvr
        : product == "465E"                     ? kClassKrv314Dvr
        : product == "463E"                     ? kClassKrv312Dvr
                                                : 0;
    uint8_t cls = 0;
    if (who == ReplyExchange::MainDialog) {
        cls = byProduct;
    } else if (lastMasterClass) {
        // A re-login goes by the class of the last master, not by the product: class 20 gives
        // kClassKrv314Dvr, the entry that the main dialog picks for a "465E".
        cls = *lastMasterClass == 14 ? kClassKrv316Dvr
            : *lastMasterClass == 20 ? kClassKrv314Dvr
            : *lastMasterClass == 21 ? kClassKrv312Dvr
                                     : 0;
    }
    if (cls != 0)
        app.C_ControlD.Add(0, 0, cls, kTargetMaster);
    // "RETR=0;" returns a state of 0, which is not the same as the empty result: the item was
    // honoured and the masters were replaced.
    return static_cast<uint8_t>(ReplyNumber(retr.value));
}

// An item that is missing keeps its earlier value. Numbers are cut to the width of their field, 8
// bits for the video mode and 16 for the user level.
void readIdentity(std::string_view reply, AppKernel& app)
{
    if (const ReplyItem item = FindInfoItem(reply, "VIDEOMODE"); item.found)
        app.b_VideoMode.store(static_cast<uint8_t>(ReplyNumber(item.value)));
    if (const ReplyItem item = FindInfoItem(reply, "USERLEVEL"); item.found)
        app.w_UserLevel.store(static_cast<uint16_t>(ReplyNumber(item.value)));
    if (const ReplyItem item = FindInfoItem(reply, "Boot-Version"); item.found)
        app.str_BootVersion.set(ReplyText(item.value));
    if (const ReplyItem item = FindInfoItem(reply, "2041-Version"); item.found)
        app.str_2041Version.set(ReplyText(item.value));
    if (const ReplyItem item = FindInfoItem(reply, "FPGA-Version"); item.found)
        app.str_FPGAVersion.set(ReplyText(item.value));
}

// On a re-login a missing MULTICH means 0, so a value from before does not linger; the main dialog
// keeps what is stored.
void readMultiChannel(std::string_view reply, ReplyExchange who, AppKernel& app)
{
    const ReplyItem item = FindInfoItem(reply, "MULTICH");
    if (item.found)
        app.b_MultiChannel.store(static_cast<uint8_t>(ReplyNumber(item.value)));
    else if (who == ReplyExchange::ReLogin)
        app.b_MultiChannel.store(0);
}

} // namespace

// Nothing here empties the target list except an honoured RETR, so entries join what it already
// holds.
DeviceInfoResult ApplyDeviceInfoReply(std::string_view reply, ReplyExchange who, AppKernel& app)
{
    DeviceInfoResult result;
    if (const ReplyItem item = FindInfoItem(reply, "LIFETIME"); item.found)
        app.i_LifeTime.store(ReplyNumber(item.value));

    if (!readsTargets(who)) {
        // The connect exchange reads LINKDEVICE and drops it, and reads no list.
        readIdentity(reply, app);
        return result;
    }

    std::optional<uint8_t> lastMaster;
    ListEntry lastListed;
    // Both branches read MULTICH before readSlaves, which takes the slaves' flag from it.
    if (who == ReplyExchange::ReLogin) {
        readMultiChannel(reply, who, app);
        lastMaster = readMasters(reply, who, app, lastListed);
    } else {
        lastMaster = readMasters(reply, who, app, lastListed);
        readMultiChannel(reply, who, app);
    }
    // Has to stand between the two lists: it needs the last master's class, and its Clear would
    // drop slaves added earlier.
    result.retrState = applyRetr(reply, who, lastMaster, app);
    if (result.retrState && who == ReplyExchange::ReLogin)
        app.C_ControlD.SetRetrState(*result.retrState);
    readIdentity(reply, app);
    readSlaves(reply, app, lastListed);
    return result;
}

bool HoldsDeviceInfoItem(std::string_view reply)
{
    // Keep in step with the readers above: a key missing here makes RunDeviceInfoExchange turn
    // away a reply that holds only that item.
    static constexpr std::string_view kKeys[] = {
        "LIFETIME",   "MULTICH",   "VIDEOMODE", "USERLEVEL", "RETR",     "Boot-Version", "2041-Version", "FPGA-Version",
        "LINKDEVICE", "MASTERNUM", "MID",       "MTYPE",     "SLAVENUM", "SID",          "STYPE",        "SPROTOCOL"};
    return std::any_of(std::begin(kKeys), std::end(kKeys),
                       [reply](std::string_view key) { return FindInfoItem(reply, key).found; });
}

int RunDeviceInfoExchange(ReplyExchange who, DeviceInfoResult* result, ReplyStatus* status)
{
    AppKernel* app = g_lpApp;
    if (app == nullptr)
        return 0;
    // Building the request already corrects the selected channel and sets b_NewFrameHeader for the
    // main dialog and the re-login, even if sending fails.
    const CgiRequest request = BuildDeviceInfoRequest(who, *app);
    std::string reply;
    if (!SendTextRequest(request, reply, kReplyChars, status, kRequestSeconds, kRequestSeconds).taken()
        || !HoldsDeviceInfoItem(reply))
        return 0;
    // Reached only with usable information, so on failure the record keeps its reply values and
    // the caller's result stays untouched.
    const DeviceInfoResult applied = ApplyDeviceInfoReply(reply, who, *app);
    if (result != nullptr)
        *result = applied;
    return 1;
}

namespace {
// The upper-case form of an ASCII letter; any other character stays.
char upperChar(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
} // namespace

int ParseMacAddress(std::string_view text, uint8_t* out)
{
    if (!out || text.size() != 12)
        return 0;
    std::memset(out, 0, 6);
    // Digits are gathered here and copied out only at the end, so a bad character halfway leaves
    // out cleared rather than partly filled.
    uint8_t bytes[6] = {};
    for (size_t i = 0; i < 12; ++i) {
        const char c = upperChar(text[i]);
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            return 0;
        // Two digits share a byte, the high one first: "4F" gives 4 * 16 + 15 = 79. Characters 8
        // and 9 of the text make up byte 4.
        bytes[i / 2] = static_cast<uint8_t>(bytes[i / 2] * 16 + v);
    }
    std::memcpy(out, bytes, 6);
    return 1;
}

} // namespace core
