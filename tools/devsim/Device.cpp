/*
 * Models the simulated network camera or recorder: its settings, binary configuration sections,
 * queued faults and counters. applyModel resets the settings for one model, and set and control
 * change them piece by piece. Client requests go through handle, which works on the same fields
 * that the stream side reads through streamSetup and frameSetup, so a channel chosen by request
 * shows up in the next frame setup. takeRequestFault and takeFrameFault hand out queued faults one
 * use at a time. Methods ending in Locked expect the caller to hold mutex_; set, control, handle
 * and the take and note methods lock it themselves.
 */
#include "tools/devsim/Device.h"
#include "tools/devsim/PageSections.h"

#include <iostream>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace devsim {

namespace {

// Configuration sections in the order of the "ALL" reply.
struct SectionInfo {
    const char* name;
    size_t size;
};
// Sizes are in bytes. fillSectionsLocked creates each section zero-filled at its size and
// allSectionsLocked cuts or pads to it. A name added to kOrderA or kOrderB must be listed here
// too, because allSectionsLocked dereferences the size it looks up.
constexpr SectionInfo kSections[] = {
    {"INF", 44},     {"IP", 24},       {"SECURE", 196}, {"DNS", 12},     {"SMTP", 440},  {"FTP", 104},
    {"PPPOE", 68},   {"SYSTEM", 36},   {"SNTP", 36},    {"IMG", 12},     {"RS485", 124}, {"ALARM", 24},
    {"ONLINE", 240}, {"DVRLIVE", 772}, {"DVROSD", 20},  {"DVRREC", 132}, {"PERI", 16},
};
// Fixed part of "ALL": order A (412E, 427W family, 650C) ends with PERI, order B
// (every other model) with DVRLIVE, DVROSD and DVRREC; ONLINE follows both.
constexpr const char* kOrderA[] = {"INF",    "IP",   "SECURE", "DNS",   "SMTP",  "FTP", "PPPOE",
                                   "SYSTEM", "SNTP", "IMG",    "RS485", "ALARM", "PERI"};
// With the sizes above, the fixed part is 1136 bytes in order A and 2044 in order B, so a changed
// size or order shifts everything behind it for the client.
constexpr const char* kOrderB[] = {"INF",  "IP",  "SECURE", "DNS",   "SMTP",    "FTP",    "PPPOE", "SYSTEM",
                                   "SNTP", "IMG", "RS485",  "ALARM", "DVRLIVE", "DVROSD", "DVRREC"};

std::optional<size_t> sectionSize(const std::string& name)
{
    for (const auto& s : kSections)
        if (name == s.name)
            return s.size;
    return std::nullopt;
}

// Overwrites a fixed-width text field without changing the section's length. The field is zeroed
// first so that no tail of a longer old text remains; text that fills the whole width is stored
// without a terminating zero. A field that would not fit in the section is left alone.
void putText(std::string& section, size_t offset, size_t width, const std::string& text)
{
    if (offset + width > section.size())
        return;
    std::fill_n(section.begin() + static_cast<std::ptrdiff_t>(offset), width, '\0');
    section.replace(offset, std::min(width, text.size()), text.substr(0, width));
}

// Stores the value low byte first: 0x83 becomes 83 00 00 00. Bytes past the section's end are
// dropped, which matters once a client has stored a shorter section.
void putU32(std::string& section, size_t offset, uint32_t value)
{
    for (size_t i = 0; i < 4 && offset + i < section.size(); ++i)
        section[offset + i] = char((value >> (8 * i)) & 0xFF);
}

// Four-character firmware texts compared character by character; -1 when either
// is not four characters long, else 0 equal, 1 device newer, 2 device older.
int compareFirmware(const std::string& reference, const std::string& device)
{
    if (reference.size() != 4 || device.size() != 4)
        return -1;
    // The first differing character decides. Reference "1052" against device "1070" differs at the
    // third character, '7' is above '5', and the result is 1 without a look at the fourth.
    for (size_t i = 0; i < 4; ++i) {
        if (device[i] > reference[i])
            return 1;
        if (device[i] < reference[i])
            return 2;
    }
    return 0;
}

// Returns nothing both for "none" and for text that is not a number, so the caller must look at ok
// to tell a cleared value from a bad one.
std::optional<long long> optionalInteger(const std::string& value, bool& ok)
{
    ok = true;
    if (value == "none" || value.empty())
        return std::nullopt;
    const auto parsed = parseInteger(value);
    if (!parsed)
        ok = false;
    return parsed;
}

// Accepts just these lower-case spellings; for other text it returns false and leaves out
// untouched.
bool parseBool(const std::string& value, bool& out)
{
    if (value == "1" || value == "true" || value == "on" || value == "yes") {
        out = true;
        return true;
    }
    if (value == "0" || value == "false" || value == "off" || value == "no") {
        out = false;
        return true;
    }
    return false;
}

// "id:type[:protocol],..." or "none".
bool parseTargets(const std::string& value, std::vector<int>& flat, size_t perItem)
{
    // On a false return flat may hold the items read so far, so the caller must not use it then.
    flat.clear();
    if (value == "none" || value.empty())
        return true;
    std::stringstream items(value);
    std::string item;
    while (std::getline(items, item, ',')) {
        std::stringstream parts(item);
        std::string part;
        std::vector<int> numbers;
        while (std::getline(parts, part, ':')) {
            const auto n = parseInteger(part);
            if (!n)
                return false;
            numbers.push_back(int(*n));
        }
        if (numbers.size() < 2 || numbers.size() > perItem)
            return false;
        // Pads an item to perItem numbers so that the caller can walk flat in equal steps. With
        // perItem 3, "5:1,6:0:1" gives 5 1 0 6 0 1; with perItem 2 a third number is refused
        // above.
        numbers.resize(perItem, 0);
        flat.insert(flat.end(), numbers.begin(), numbers.end());
    }
    return true;
}

bool parseDeviceTime(const std::string& value, DeviceTime& time)
{
    int y, mo, d, h, mi, s;
    char sep;
    // The %c takes whatever single character stands between date and time, so a T and a blank both
    // pass. All seven conversions must succeed; time is assigned only after the range check, so a
    // failed parse keeps the old value.
    if (std::sscanf(value.c_str(), "%d-%d-%d%c%d:%d:%d", &y, &mo, &d, &sep, &h, &mi, &s) != 7)
        return false;
    if (y < 2000 || y > 2063 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59)
        return false;
    time = {y, mo, d, h, mi, s};
    return true;
}

std::string itemText(const std::string& key, long long value) { return key + "=" + std::to_string(value) + ";"; }

} // namespace

// Sets one frame-header field from text. It works on whichever FrameFields it is given: the
// device's own in setLocked, a throwaway one when a script is checked, and a per-frame copy in
// frameSetup. A key it does not know gives known = false with error untouched, while a bad value
// gives known = true and a message.
bool setFrameField(FrameFields& f, const std::string& key, const std::string& value, std::string& error, bool& known)
{
    known = true;
    // Writes out only after the range check, so a refused value leaves the field as it was.
    // optionalByte relies on this check too and adds "none", which clears the field.
    auto byteValue = [&](uint8_t& out) {
        const auto n = parseInteger(value);
        if (!n || *n < 0 || *n > 255) {
            error = key + ": expected 0-255";
            return false;
        }
        out = uint8_t(*n);
        return true;
    };
    auto optionalByte = [&](std::optional<uint8_t>& out) {
        if (value == "none") {
            out.reset();
            return true;
        }
        uint8_t b = 0;
        if (!byteValue(b))
            return false;
        out = b;
        return true;
    };
    // Masks take up to 0xFFFF, one 16-bit word; "none" makes the field absent, which is not the
    // same as a mask of 0.
    auto optionalMask = [&](std::optional<uint16_t>& out) {
        if (value == "none") {
            out.reset();
            return true;
        }
        const auto n = parseInteger(value);
        if (!n || *n < 0 || *n > 0xFFFF) {
            error = key + ": expected a 16-bit mask or none";
            return false;
        }
        out = uint16_t(*n);
        return true;
    };
    auto flag = [&](bool& out) {
        if (!parseBool(value, out)) {
            error = key + ": expected 0 or 1";
            return false;
        }
        return true;
    };

    if (key == "channel")
        return byteValue(f.channel);
    if (key == "view")
        return byteValue(f.view);
    if (key == "motion")
        return optionalMask(f.motion);
    if (key == "alarm")
        return optionalMask(f.alarmInput);
    if (key == "other")
        return optionalMask(f.otherAlarm);
    if (key == "videoloss")
        return flag(f.videoLoss);
    if (key == "retr")
        return optionalByte(f.retr);
    if (key == "resolution-flag")
        return byteValue(f.resolution);
    if (key == "cmos")
        return optionalByte(f.cmos);
    if (key == "extra")
        return optionalByte(f.extra);
    if (key == "backup")
        return flag(f.backupNotice);
    if (key == "timestamp")
        return flag(f.timeStamp);
    // A title is cut to 16 bytes without an error, so this key cannot fail.
    if (key == "title") {
        if (value == "none")
            f.title.reset();
        else
            f.title = value.substr(0, 16);
        return true;
    }
    // parseDeviceTime fills fixedTime only on success, so "none", "now" and bad text all keep an
    // earlier fixed time, and bad text keeps the mode as well.
    if (key == "time") {
        if (value == "none") {
            f.timeMode = TimeMode::None;
        } else if (value == "now") {
            f.timeMode = TimeMode::Now;
        } else if (parseDeviceTime(value, f.fixedTime)) {
            f.timeMode = TimeMode::Fixed;
        } else {
            error = "time: expected none, now or YYYY-MM-DDTHH:MM:SS (2000-2063)";
            return false;
        }
        return true;
    }
    known = false;
    return false;
}

// Starts as a 467E, so the sections and tables are filled before the first request. The error text
// can be ignored because that model is in the known list.
Device::Device()
{
    std::string error;
    applyModel("467E", error);
}

// These tests go by model_, which decides how the simulator behaves. product_ is what the client
// is told; it starts equal to model_ but can be set apart from it, and then it alone picks the
// section order.
bool Device::is467Family() const { return model_ == "467E" || model_ == "465E" || model_ == "463E"; }
bool Device::is412() const { return model_ == "412E"; }
bool Device::is650() const { return model_ == "650C"; }
bool Device::is427Family() const { return model_ == "427W" || model_ == "425W" || model_ == "423W"; }
bool Device::usesOrderA() const
{
    // The client picks the layout of "ALL" by the product code it was told.
    return product_ == "412E" || product_ == "650C" || product_ == "427W" || product_ == "425W" || product_ == "423W";
}

// Old layout means firmware below 1007 for order A products and below 1052 for the others.
// Firmware 1005 is old in both, 1013 only in order B. A text that is not four characters long
// compares as -1 and so gets the new layout.
bool Device::pppoeOldLayout() const { return compareFirmware(usesOrderA() ? "1007" : "1052", firmware_) == 2; }

// Puts the device into the default state of one model. Settings such as fps, quality, grey, size
// of ONLINE, header format, script and picture folder are kept, as are faults, canned replies and
// counters. Names, credentials, frame fields and sections are overwritten, so the model has to be
// set before those.
bool Device::applyModel(const std::string& model, std::string& error)
{
    std::lock_guard lock(mutex_);
    const bool family467 = model == "467E" || model == "465E" || model == "463E";
    const bool known =
        family467 || model == "412E" || model == "650C" || model == "427W" || model == "425W" || model == "423W";
    // Refused before any member is touched, so a wrong name leaves the current model working.
    if (!known) {
        error = "unknown model " + model + " (467E, 465E, 463E, 412E, 650C, 427W, 425W, 423W)";
        return false;
    }
    model_ = model;
    product_ = model;
    mac_ = "000E5C0A1B2C";
    hostName_ = "DEVSIM-" + model;
    sessionId_ = "3F2A9C0D5B7E41A8";
    user_ = "admin";
    password_ = "admin";
    tooManyUsers_ = false;
    requireCookie_ = false;
    lifetime_ = -1;
    videoMode_ = 0;
    userLevel_ = 30;
    linkDevice_.reset();
    masters_.clear();
    slaves_.clear();
    mastersFromPeri_ = false;
    slavesFromRs485_ = false;
    bootVersion_ = "B1.02";
    version2041_ = "2041-1.05";
    fpgaVersion_ = "F1.01";
    deviceInfoExtra_.clear();
    fields_ = FrameFields{};
    resolution_ = 0;
    fixedWidth_ = fixedHeight_ = 0;
    lastNewHr_ = false;

    if (family467) {
        // A recorder of 16, 8 or 4 channels that streams one channel at a time: it
        // names itself as a master of its class (16CH, 8CH or 4CH NETWORK DMR),
        // reports R.E.T.R. (honoured through capability bit 0x01), which the client
        // turns into its recorder entry, and one device per channel as a slave (the
        // rows of its RS485 section), so each channel is a camera target.
        firmware_ = "1070";
        channels_ = model == "467E" ? 16 : model == "465E" ? 8 : 4;
        multich_ = 1;
        retr_ = 1;
        capability_ = 0x83;
        // One master with ID 0, whose type number follows the model: 14 for the 467E, 20 for the
        // 465E and 21 for the 463E.
        masters_ = {{0, model == "467E" ? 14 : model == "465E" ? 20 : 21, 0}};
        // slavesLocked then builds one slave per channel from the RS485 section at each request,
        // so a client's write to that section shows in the next reply.
        slavesFromRs485_ = true;
        fields_.view = 0; // the recorder's own all-channel view
    } else if (model == "412E") {
        firmware_ = "1013";
        channels_ = 2;
        multich_ = 0;
        retr_.reset();
        capability_ = 0x80;
        // The two devices on its RS-485 line, one per channel (PERI).
        mastersFromPeri_ = true;
        fields_.channel = 1;
        fields_.view = 1;
    } else {
        // 650C camera and the W family: one linked camera.
        firmware_ = "1010";
        channels_ = 1;
        multich_ = 0;
        retr_.reset();
        capability_ = model == "650C" ? 0x00 : 0x80;
        // A link device is reported in place of any masters, see deviceInfoReplyLocked.
        linkDevice_ = 0;
    }
    // retr_ feeds the device-information reply and fields_.retr the frame headers. Whoever changes
    // one must change the other, as setLocked and "/SetRetr.cgi" do.
    fields_.retr = retr_ ? std::optional<uint8_t>(uint8_t(*retr_)) : std::nullopt;
    // Composed once from the model's defaults. A later "product" or "firmware" setting does not
    // touch it; "version-text" does.
    versionText_ = product_ + "-" + firmware_;
    color_ = {{"BRI", "128"}, {"CON", "128"}, {"HUE", "128"}};
    if (!family467)
        color_ = {{"BRI", "47"}, {"CON", "150"}, {"HUE", "2"}};
    // The keys listed here are also the ones "/SetDvrDate.cgi" will accept, since it updates only
    // existing entries. The same holds for recordSetting_ and "/SetRecordSetting.cgi".
    dvrDate_ = {{"FORMAT", "0"},       {"DAYLIGHTSAVING", "0"}, {"STARTWEEKINDEX", "0"}, {"STARTDAYOFWEEK", "0"},
                {"STARTMONTH", "3"},   {"STARTHOUR", "2"},      {"STARTMINUTE", "0"},    {"ENDWEEKINDEX", "0"},
                {"ENDDAYOFWEEK", "0"}, {"ENDMONTH", "10"},      {"ENDHOUR", "3"},        {"ENDMINUTE", "0"},
                {"ADJUSTHOUR", "1"},   {"ADJUSTMINUTE", "0"}};
    recordSetting_ = {{"MANUAL", "0"},         {"EVENT", "1"},          {"TIMER", "0"},          {"VIDEOTYPE", "0"},
                      {"RECMODE", "0"},        {"MANUALRATETYPE", "0"}, {"MOTIONRATETYPE", "0"}, {"TIMERRATETYPE", "0"},
                      {"OVERWRITE", "1"},      {"QUALITY", "8"},        {"RECORDFIX", "0"},      {"SUPPORTMODE", "7"},
                      {"SUPPORTIPSSHARE", "3"}};
    // Must come last: the sections take in model_, firmware_, product_, capability_, user_ and
    // password_ as set above.
    fillSectionsLocked();
    return true;
}

// Rebuilds all sections from zero, which discards whatever clients or the control side wrote to
// them. The offsets used below are positions within each section, and bytes not named stay zero.
void Device::fillSectionsLocked()
{
    sections_.clear();
    for (const auto& s : kSections)
        sections_[s.name] = std::string(s.size, '\0');
    std::string& inf = sections_["INF"];
    putU32(inf, 20, capability_); // device capability mask
    if (model_ == "467E")
        putText(inf, 24, 8, "KRV-316");
    else if (model_ == "465E")
        putText(inf, 24, 8, "KRV-314");
    else if (model_ == "463E")
        putText(inf, 24, 8, "KRV-312");
    // The device title (shown in the info box): at most the 8 characters the
    // device's General page edits, although the field holds 16.
    putText(sections_["SYSTEM"], 20, 16, "SIM-" + model_);
    // A static loopback address, web port 80 (IP 16-17), type static (22).
    std::string& ip = sections_["IP"];
    const uint8_t address[12] = {127, 0, 0, 1, 255, 0, 0, 0, 127, 0, 0, 1};
    for (size_t i = 0; i < sizeof(address); ++i)
        ip[4 + i] = char(address[i]);
    // The port's low byte comes first; byte 17 keeps the zero of the fill, so the two read as 80.
    // The FTP port below is stored the same way.
    ip[16] = char(80);
    std::string& ftp = sections_["FTP"];
    ftp[100] = char(21); // FTP port
    sections_["ALARM"][9] = char(12);
    std::string& secure = sections_["SECURE"];
    secure[2] = 5; // maximum number of users
    // user_ and password_ are copied in here once. Setting "user" or "password" later changes what
    // the login accepts but not these section texts.
    putText(secure, 8, 16, user_);
    putText(secure, 88, 16, password_);
    secure[168] = 30;
    std::string& online = sections_["ONLINE"];
    putText(online, 0, 16, user_);
    // With the two bytes between them left zero, bytes 16 to 19 read 127, 0, 0, 1.
    online[16] = 127;
    online[19] = 1;
    online[20] = 30;
    fillPageSections(sections_, model_);
    // The flag is cleared before the fill because the fresh section holds defaults again, which a
    // later firmware change may replace.
    pppoeWritten_ = false;
    fillPppoeLocked();
}

// Writes the default user and password where the current firmware's layout has them: 16-byte
// fields at 36 and 52 in the old one, 32-byte fields at 4 and 36 in the new one. Both end at byte
// 68, the section's size.
void Device::fillPppoeLocked()
{
    std::string& pppoe = sections_["PPPOE"];
    pppoe.assign(68, '\0');
    if (pppoeOldLayout()) {
        putText(pppoe, 36, 16, "pppoe-user");
        putText(pppoe, 52, 16, "pppoe-pass");
    } else {
        putText(pppoe, 4, 32, "pppoe-user");
        putText(pppoe, 36, 32, "pppoe-pass");
    }
}

bool Device::set(const std::string& key, const std::string& value, std::string& error)
{
    // applyModel takes the lock itself, so it has to be called before the lock below.
    if (key == "model")
        return applyModel(value, error);
    std::lock_guard lock(mutex_);
    return setLocked(key, value, error);
}

// Sets one named value. Keys are tried in turn: the maintenance part first, then the device's own,
// and at the end the frame-header fields. error must be empty on entry, because the maintenance
// branch judges success by it.
bool Device::setLocked(const std::string& key, const std::string& value, std::string& error)
{
    bool ok = true;
    // Both limits are inclusive, and out keeps its value when the number is refused.
    auto integer = [&](int& out, int low, int high) {
        const auto n = parseInteger(value);
        if (!n || *n < low || *n > high) {
            error = key + ": expected " + std::to_string(low) + "-" + std::to_string(high);
            return false;
        }
        out = int(*n);
        return true;
    };
    auto optionalValue = [&](std::optional<long long>& out) {
        out = optionalInteger(value, ok);
        if (!ok)
            error = key + ": expected a number or none";
        return ok;
    };
    auto flag = [&](bool& out) {
        if (!parseBool(value, out)) {
            error = key + ": expected 0 or 1";
            return false;
        }
        return true;
    };

    // The maintenance part owns a key when it either sets it or reports it as known. In both cases
    // the search ends here, and the result is whether an error text was left.
    if (bool known = false; maintenance_.set(key, value, error, known) || known)
        return error.empty();
    if (key == "product") {
        product_ = value;
        return true;
    }
    if (key == "firmware") {
        // The PPPOE layout depends on the firmware, so the default texts are moved to their new
        // offsets. Once a client or "/section" has written the section, those bytes are kept as
        // they are.
        firmware_ = value;
        if (!pppoeWritten_)
            fillPppoeLocked();
        return true;
    }
    if (key == "mac") {
        mac_ = value;
        return true;
    }
    if (key == "host-name") {
        hostName_ = value;
        return true;
    }
    if (key == "session-id") {
        sessionId_ = value;
        return true;
    }
    if (key == "user") {
        user_ = value;
        return true;
    }
    if (key == "password") {
        password_ = value;
        return true;
    }
    if (key == "too-many-users")
        return flag(tooManyUsers_);
    if (key == "require-cookie")
        return flag(requireCookie_);
    if (key == "lifetime")
        return optionalValue(lifetime_);
    if (key == "multich")
        return optionalValue(multich_);
    if (key == "videomode")
        return optionalValue(videoMode_);
    if (key == "userlevel")
        return optionalValue(userLevel_);
    if (key == "linkdevice")
        return optionalValue(linkDevice_);
    if (key == "retr") {
        // The device-information key and the state that the frame headers carry.
        if (!optionalValue(retr_))
            return false;
        // The header field has one byte, so it carries the low eight bits of the number, while the
        // device-information reply shows the number in full.
        fields_.retr = retr_ ? std::optional<uint8_t>(uint8_t(*retr_ & 0xFF)) : std::nullopt;
        return true;
    }
    if (key == "masters" || key == "slaves") {
        std::vector<int> flat;
        const size_t per = key == "masters" ? 2 : 3;
        if (!parseTargets(value, flat, per)) {
            error = key + ": expected id:type" + std::string(per == 3 ? "[:protocol]" : "") + ",... or none";
            return false;
        }
        // An explicit list, even "none", ends the reading from PERI or RS485; otherwise
        // mastersLocked or slavesLocked would go on using the section and ignore this list. In
        // this code applyModel is what turns it on again.
        std::vector<Target>& list = key == "masters" ? masters_ : slaves_;
        (key == "masters" ? mastersFromPeri_ : slavesFromRs485_) = false;
        list.clear();
        // Each step takes one item of per numbers. Masters have no protocol and get 0: "0:14,1:20"
        // becomes {0, 14, 0} and {1, 20, 0}.
        for (size_t i = 0; i + per <= flat.size(); i += per)
            list.push_back({flat[i], flat[i + 1], per == 3 ? flat[i + 2] : 0});
        return true;
    }
    if (key == "boot-version") {
        bootVersion_ = value;
        return true;
    }
    if (key == "2041-version") {
        version2041_ = value;
        return true;
    }
    if (key == "fpga-version") {
        fpgaVersion_ = value;
        return true;
    }
    if (key == "deviceinfo-extra") {
        deviceInfoExtra_ = value;
        return true;
    }
    if (key == "version-text") {
        versionText_ = value;
        return true;
    }
    if (key == "capability") {
        const auto n = parseInteger(value);
        if (!n || *n < 0 || *n > 0xFFFFFFFFLL) {
            error = "capability: expected a 32-bit number";
            return false;
        }
        // The number is kept twice, and the copy in INF must follow so that the client reads the
        // new mask from the section. fillSectionsLocked uses capability_ when it next rebuilds
        // INF.
        capability_ = uint32_t(*n);
        putU32(sections_["INF"], 20, capability_);
        return true;
    }
    if (key == "online-bytes")
        return integer(onlineBytes_, 0, 4096);
    if (key == "fps")
        return integer(fps_, 0, 1000);
    if (key == "quality")
        return integer(quality_, 5, 100);
    if (key == "grey")
        return integer(grey_, 0, 1000);
    if (key == "resolution")
        return integer(resolution_, 0, 2);
    if (key == "header") {
        if (value != "auto" && value != "A" && value != "B") {
            error = "header: expected auto, A or B";
            return false;
        }
        headerFormat_ = value;
        return true;
    }
    if (key == "size") {
        if (value == "auto") {
            // Zero stands for "no fixed size"; frameSizeLocked tests fixedWidth_ alone, so the two
            // are set and cleared together.
            fixedWidth_ = fixedHeight_ = 0;
            return true;
        }
        int w = 0, h = 0;
        char x = 0;
        // The character between the numbers is read into x and then has to be x or X, so "640x480"
        // passes and "640-480" does not.
        if (std::sscanf(value.c_str(), "%d%c%d", &w, &x, &h) != 3 || (x != 'x' && x != 'X') || w < 8 || h < 8
            || w > 4096 || h > 4096) {
            error = "size: expected WIDTHxHEIGHT (8-4096) or auto";
            return false;
        }
        fixedWidth_ = w;
        fixedHeight_ = h;
        return true;
    }
    if (key == "jpeg-dir") {
        if (value.empty() || value == "none") {
            jpegDir_.clear();
            files_.reset();
            return true;
        }
        // The folder is loaded into a new list first. If no picture comes out of it, the setting
        // fails and the previous folder stays in use.
        auto files = std::make_shared<std::vector<std::string>>(loadJpegFolder(value, error));
        if (files->empty())
            return false;
        jpegDir_ = value;
        // Replaces the pointer rather than the list's content, so a frame setup handed out earlier
        // is not changed under its user.
        files_ = std::move(files);
        return true;
    }
    if (key == "script")
        return loadScriptLocked(value, error);

    // Keys not matched above are tried as frame-header fields. For an unknown key setFrameField
    // writes no message, so it is added here; for a bad value its own message stands.
    bool known = false;
    if (setFrameField(fields_, key, value, error, known))
        return true;
    if (!known)
        error = "unknown setting " + key;
    return false;
}

// Reads a script of frame ranges with key=value settings. Lines are gathered and checked in a
// local list that replaces script_ only at the end, so an error anywhere leaves the running script
// in place. Messages begin with file and line number.
bool Device::loadScriptLocked(const std::string& file, std::string& error)
{
    if (file.empty() || file == "none") {
        script_.clear();
        return true;
    }
    std::ifstream in(file);
    if (!in) {
        error = "cannot read script " + file;
        return false;
    }
    std::vector<ScriptLine> lines;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Cuts the comment off before the words are split, so a # also ends the line inside a
        // quoted title.
        if (const size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::stringstream words(line);
        std::string range;
        if (!(words >> range))
            continue;
        ScriptLine entry;
        // N, N-M, N+ or *: frame numbers on each stream connection, from 0.
        if (range == "*") {
            // Here and for N+ only the start is set; entry.to keeps the default of ScriptLine.
            entry.from = 0;
        } else if (range.back() == '+') {
            const auto from = parseInteger(range.substr(0, range.size() - 1));
            if (!from || *from < 0) {
                error = file + ":" + std::to_string(number) + ": bad frame range " + range;
                return false;
            }
            entry.from = uint64_t(*from);
        } else {
            // Without a dash, substr takes the whole word and both ends are the same frame: "5"
            // gives 5 to 5, "3-7" gives 3 to 7, both ends included. "7-3" is refused.
            const size_t dash = range.find('-');
            const auto from = parseInteger(range.substr(0, dash));
            const auto to = dash == std::string::npos ? from : parseInteger(range.substr(dash + 1));
            if (!from || !to || *from < 0 || *to < *from) {
                error = file + ":" + std::to_string(number) + ": bad frame range " + range;
                return false;
            }
            entry.from = uint64_t(*from);
            entry.to = uint64_t(*to);
        }
        std::string item;
        while (words >> item) {
            const size_t eq = item.find('=');
            if (eq == std::string::npos) {
                error = file + ":" + std::to_string(number) + ": expected key=value, got " + item;
                return false;
            }
            const std::string key = item.substr(0, eq);
            std::string value = item.substr(eq + 1);
            // A title may hold blanks when quoted: title="CAM 1".
            if (value.starts_with('"')) {
                // The words were split at blanks, so a quoted value is joined again until one ends
                // with the closing quote: "CAM and 1" become CAM 1. A run of blanks turns into a
                // single one, and without a closing quote the value takes the rest of the line.
                value.erase(0, 1);
                while (!value.ends_with('"') && words) {
                    std::string more;
                    if (!(words >> more))
                        break;
                    value += " " + more;
                }
                if (value.ends_with('"'))
                    value.pop_back();
            }
            // Tries the setting on a throwaway FrameFields so that mistakes are reported when the
            // script is loaded. frameSetup later applies the same pair and can ignore the result.
            FrameFields probe;
            bool known = false;
            if (!setFrameField(probe, key, value, error, known)) {
                error = file + ":" + std::to_string(number) + ": " + (known ? error : "unknown key " + key);
                return false;
            }
            entry.settings.emplace_back(key, value);
        }
        lines.push_back(std::move(entry));
    }
    script_ = std::move(lines);
    return true;
}

// Chooses the picture size in pixels. A fixed size wins over everything; otherwise it follows from
// the model, the video mode and the resolution that the client last asked for.
void Device::frameSizeLocked(int& width, int& height) const
{
    if (fixedWidth_ > 0) {
        width = fixedWidth_;
        height = fixedHeight_;
        return;
    }
    // A missing video mode counts as 0, NTSC. Resolutions 1 and 2 both mean half width here; only
    // the 650C tells them apart.
    const bool pal = videoMode_.value_or(0) != 0;
    const bool half = resolution_ != 0;
    if (is467Family()) {
        // The recorders send fields of 228 lines (NTSC) or 276 lines (PAL).
        width = half ? 320 : 640;
        height = pal ? 276 : 228;
    } else if (is412() || is427Family()) {
        width = half ? 352 : 704;
        height = pal ? 288 : 240;
    } else {
        // 650C: VGA, QVGA or QQVGA by the resolution setting.
        width = resolution_ == 0 ? 640 : resolution_ == 1 ? 320 : 160;
        height = resolution_ == 0 ? 480 : resolution_ == 1 ? 240 : 120;
    }
}

// Returns a copy of the first queued fault that fits the request, or nothing. It serves two
// moments: at accept, path is not looked at and only a "refuse" without a path can fit; later the
// other request faults are matched, and one without a path fits every request.
std::optional<Fault> Device::takeRequestFault(const std::string& path, bool atAccept)
{
    std::lock_guard lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (!isRequestFaultKind(it->kind))
            continue;
        const bool acceptKind = it->kind == "refuse" && it->path.empty();
        if (atAccept != acceptKind)
            continue;
        if (!atAccept && !it->path.empty() && it->path != path)
            continue;
        // "skip": that many matching requests pass untouched before the fault acts.
        if (const long long skip = it->intArg("skip", 0); skip > 0) {
            // The count is written back into the queued fault, so it carries over to later
            // requests. With skip=2 two matching requests pass and the third gets the fault. The
            // search goes on after a skip, so a later fault in the queue can still act on this
            // request.
            it->args["skip"] = std::to_string(skip - 1);
            continue;
        }
        Fault fault = *it;
        // With a count of 2 the fault acts twice and is then removed; a negative count never runs
        // down. The copy is made before the erase, and the loop is left right after it because the
        // iterator is no longer valid.
        if (it->remaining > 0 && --it->remaining == 0)
            faults_.erase(it);
        return fault;
    }
    return std::nullopt;
}

std::optional<Fault> Device::takeFrameFault(uint64_t frameIndex)
{
    std::lock_guard lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (!isFrameFaultKind(it->kind))
            continue;
        // With after=10 frames 0 to 9 pass and frame 10 is the first that can be hit. A negative
        // value counts as 0. Uses are counted down as in takeRequestFault.
        if (uint64_t(std::max(0LL, it->intArg("after", 0))) > frameIndex)
            continue;
        Fault fault = *it;
        if (it->remaining > 0 && --it->remaining == 0)
            faults_.erase(it);
        return fault;
    }
    return std::nullopt;
}

StreamSetup Device::streamSetup()
{
    std::lock_guard lock(mutex_);
    StreamSetup setup;
    // In "auto" the format follows the NEWHR value of the latest "/Getdeviceinfo.cgi" request, so
    // that request has to come before the stream is opened. "A" and "B" ignore it.
    setup.formatA = headerFormat_ == "A" || (headerFormat_ == "auto" && lastNewHr_);
    // Goes by product_, the code told to the client, and not by model_.
    setup.lengthIncludesHeader = setup.formatA && product_ == "650C";
    return setup;
}

// Puts together what the sender needs for one frame. It works on a copy of fields_, so script
// settings last for this frame only and never change the device's state.
FrameSetup Device::frameSetup(uint64_t frameIndex)
{
    std::lock_guard lock(mutex_);
    FrameSetup setup;
    setup.fields = fields_;
    // Lines are applied in script order, so where ranges overlap the later line wins for the same
    // key.
    for (const auto& line : script_) {
        if (frameIndex < line.from || frameIndex > line.to)
            continue;
        for (const auto& [key, value] : line.settings) {
            std::string error;
            bool known = false;
            // The result is ignored because loadScriptLocked has already tried each of these
            // pairs.
            setFrameField(setup.fields, key, value, error, known);
        }
    }
    frameSizeLocked(setup.width, setup.height);
    // Comes after the script, so for a reduced picture on models other than the 650C it overrides
    // a scripted "resolution-flag". With a fixed size the flag stays as set.
    if (!is650() && resolution_ != 0 && fixedWidth_ == 0)
        setup.fields.resolution = 1;
    setup.quality = quality_;
    // A value of 1 makes every frame grey, 0 none, and N above 1 the last of each N frames: with
    // 5, frames 4, 9 and 14. The test for grey_ > 1 also keeps the modulo away from zero.
    setup.grey = grey_ == 1 || (grey_ > 1 && frameIndex % uint64_t(grey_) == uint64_t(grey_ - 1));
    setup.fps = fps_;
    setup.files = files_;
    return setup;
}

// Each call needs one noteStreamClosed when the connection ends, because onlineLocked lists as
// many sessions as streamsOpen_ says.
void Device::noteStreamOpened()
{
    std::lock_guard lock(mutex_);
    ++streamsOpen_;
    ++streamsStarted_;
}

void Device::noteStreamClosed()
{
    std::lock_guard lock(mutex_);
    --streamsOpen_;
}

void Device::noteFrameSent()
{
    std::lock_guard lock(mutex_);
    ++framesSent_;
}

void Device::noteRequest()
{
    std::lock_guard lock(mutex_);
    ++requests_;
}

// Checks the login and returns the session text. The user limit is tested before the credentials,
// so with "too-many-users" set even a correct login gets 202. Only a successful login is counted.
std::string Device::loginReplyLocked(const Request& request, int& status)
{
    if (tooManyUsers_) {
        status = 202; // no further user accepted
        return {};
    }
    if (findParam(request, "Username").value_or("") != user_
        || findParam(request, "Password").value_or("") != password_) {
        status = 401;
        return {};
    }
    ++logins_;
    return "Session-ID=" + sessionId_ + ";Firmware-Version=" + firmware_ + ";Product-ID=" + product_
        + ";MAC-Address=" + mac_ + ";Host-Name=" + hostName_ + ";";
}

// Gives the masters either from the explicit list or fresh from the PERI section, so that a
// client's write to PERI changes the next reply. Protocol is 0 for both.
std::vector<Device::Target> Device::mastersLocked() const
{
    if (!mastersFromPeri_)
        return masters_;
    // Model codes at bytes 2 and 3, RS-485 IDs at 12 and 13; a section written
    // shorter reads as zero beyond its end.
    const std::string& peri = sections_.at("PERI");
    auto byte = [&](size_t at) { return at < peri.size() ? int(uint8_t(peri[at])) : 0; };
    return {{byte(12), byte(2), 0}, {byte(13), byte(3), 0}};
}

// Gives the slaves either from the explicit list or fresh from the RS485 section, with one row per
// channel.
std::vector<Device::Target> Device::slavesLocked() const
{
    if (!slavesFromRs485_)
        return slaves_;
    // Row n: ID at 12 + n, type at 28 + n (1 PTZ, anything else a camera),
    // protocol at 44 + n (1 P-D, anything else normal).
    const std::string& rs485 = sections_.at("RS485");
    auto byte = [&](size_t at) { return at < rs485.size() ? int(uint8_t(rs485[at])) : 0; };
    std::vector<Target> slaves;
    // For the 16 channels of the 467E the IDs lie at 12 to 27, the types at 28 to 43 and the
    // protocols at 44 to 59, so the three columns just touch. Any more rows would read into the
    // next column.
    for (size_t n = 0; n < size_t(channels_); ++n)
        slaves.push_back({byte(12 + n), byte(28 + n) == 1 ? 1 : 0, byte(44 + n) == 1 ? 1 : 0});
    return slaves;
}

// The count comes first, then SID, STYPE and SPROTOCOL for each slave. "/PTZReset.cgi" sends this
// even with no slaves, as SLAVENUM=0, whereas the device-information reply leaves it out.
std::string Device::slaveItemsLocked() const
{
    const std::vector<Target> slaves = slavesLocked();
    std::string text = itemText("SLAVENUM", static_cast<long long>(slaves.size()));
    for (const auto& s : slaves)
        text += itemText("SID", s.id) + itemText("STYPE", s.type) + itemText("SPROTOCOL", s.protocol);
    return text;
}

// Takes over the viewer's choices and then builds the reply, so this request changes state: the
// header format for streamSetup, the resolution, and on recorders and the 412E the channel. NEWHR
// is taken anew each time, and a request without it goes back to format B in "auto".
std::string Device::deviceInfoReplyLocked(const Request& request)
{
    // The request carries the viewer's picture choices; CH selects the streamed
    // channel on the recorders that have a channel bar, NEWHR=1 asks for format A.
    lastNewHr_ = findParam(request, "NEWHR").value_or("") == "1";
    // Text that is not a number or lies outside 0 to 2 is ignored and the earlier resolution
    // stays.
    if (const auto res = findParam(request, "RES")) {
        if (const auto n = parseInteger(*res); n && *n >= 0 && *n <= 2)
            resolution_ = int(*n);
    }
    if (const auto ch = findParam(request, "CH"); ch && (is467Family() || is412())) {
        if (const auto n = parseInteger(*ch); n && *n >= 0 && *n <= 255) {
            fields_.view = uint8_t(*n);
            fields_.channel = uint8_t(*n);
        }
    }

    // A value that was set to "none" has its item left out altogether.
    std::string text;
    if (lifetime_)
        text += itemText("LIFETIME", *lifetime_);
    if (multich_)
        text += itemText("MULTICH", *multich_);
    if (videoMode_)
        text += itemText("VIDEOMODE", *videoMode_);
    if (userLevel_)
        text += itemText("USERLEVEL", *userLevel_);
    if (retr_)
        text += itemText("RETR", *retr_);
    text += "Boot-Version=" + bootVersion_ + ";2041-Version=" + version2041_ + ";FPGA-Version=" + fpgaVersion_ + ";";
    // A link device excludes the master items, so masters given through set appear only after
    // "linkdevice" is "none".
    if (linkDevice_) {
        text += itemText("LINKDEVICE", *linkDevice_);
    } else if (const std::vector<Target> masters = mastersLocked(); !masters.empty()) {
        text += itemText("MASTERNUM", static_cast<long long>(masters.size()));
        for (const auto& m : masters)
            text += itemText("MID", m.id) + itemText("MTYPE", m.type);
    }
    if (!slavesLocked().empty())
        text += slaveItemsLocked();
    text += deviceInfoExtra_;
    return text;
}

// Joins the sections into the "ALL" reply. The client reads them by position, so each is brought
// to its fixed size here, even if a shorter or longer body was stored.
std::string Device::allSectionsLocked() const
{
    std::string out;
    auto append = [&](const char* name) {
        std::string bytes = sections_.at(name);
        // Works on a copy; the stored section keeps its own length, which a request for that
        // single section returns.
        bytes.resize(*sectionSize(name), '\0');
        out += bytes;
    };
    if (usesOrderA())
        for (const char* name : kOrderA)
            append(name);
    else
        for (const char* name : kOrderB)
            append(name);
    std::string online = onlineLocked();
    // Cut or padded to the "online-bytes" setting, which may differ from the 240 bytes of the
    // single section; 0 drops ONLINE from the reply.
    online.resize(size_t(onlineBytes_), '\0');
    out += online;
    return out;
}

// Answers one client request. The order of the tests matters: cookie check, stream, canned
// replies, camera control, maintenance, and then the built-in paths. The lock is held throughout,
// so a reply shows one consistent state.
Reply Device::handle(const Request& request)
{
    std::lock_guard lock(mutex_);
    Reply reply;
    const std::string& path = request.path;

    // Login is exempt because its reply is what gives the client the session ID to send back.
    if (requireCookie_ && path != "/Login.cgi" && findParam(request, "Cookie").value_or("") != sessionId_) {
        reply.status = 401;
        return reply;
    }
    // Only marks the reply as a stream; the frames are not produced here. It stands before the
    // canned replies, so a canned reply for this path has no effect.
    if (path == "/Getvideo.cgi") {
        reply.stream = true;
        return reply;
    }
    // Stands before the built-in handlers, so "/reply" can replace the answer of a path they
    // serve. The built-in action, such as counting a reboot, then does not happen.
    if (const auto canned = canned_.find(path); canned != canned_.end()) {
        reply.status = canned->second.status;
        reply.body = canned->second.body;
        return reply;
    }

    if (camera_.handle(request, fields_, reply.status))
        return reply;
    if (path == "/NetworkBk.cgi") {
        reply.backup = maintenance_.backupPlan();
        return reply;
    }
    if (auto body = maintenance_.handle(request)) {
        reply.body = std::move(*body);
        return reply;
    }

    if (path == "/Login.cgi") {
        reply.body = loginReplyLocked(request, reply.status);
    } else if (path == "/Getdeviceinfo.cgi") {
        reply.body = deviceInfoReplyLocked(request);
    } else if (path == "/GetSysCfg.cgi") {
        const std::string option = findParam(request, "Option").value_or("");
        if (option == "ALL")
            reply.body = allSectionsLocked();
        else if (option == "ONLINE")
            reply.body = onlineLocked();
        else if (const auto it = sections_.find(option); it != sections_.end())
            reply.body = it->second;
        else
            reply.status = 400;
    } else if (path == "/SetSysCfg.cgi") {
        const std::string option = findParam(request, "Option").value_or("");
        // Only one known section can be written at a time; "ALL" or an unknown name gets 400.
        if (option != "ALL" && sections_.count(option)) {
            // Has to run before the assignment below, since it compares the old bytes with the new
            // ones.
            noteSectionChangeLocked(option, sections_[option], request.body);
            // The body is stored at whatever length it has. Readers allow for this:
            // allSectionsLocked resizes, and mastersLocked and slavesLocked read zero beyond the
            // end.
            sections_[option] = request.body;
            if (option == "PPPOE")
                pppoeWritten_ = true;
        } else {
            reply.status = 400;
        }
    } else if (path == "/Reboot.cgi") {
        ++reboots_;
    } else if (path == "/SetChannel.cgi") {
        // View and channel move together, as in deviceInfoReplyLocked, but here for every model. A
        // missing or bad CH changes nothing and is not reported.
        if (const auto n = parseInteger(findParam(request, "CH").value_or("")); n && *n >= 0 && *n <= 255) {
            fields_.view = uint8_t(*n);
            fields_.channel = uint8_t(*n);
        }
    } else if (path == "/PTZReset.cgi") {
        reply.body = slaveItemsLocked();
    } else if (path == "/Setresolution.cgi") {
        if (const auto n = parseInteger(findParam(request, "RES").value_or("")); n && *n >= 0 && *n <= 2)
            resolution_ = int(*n);
    } else if (path == "/Setquality.cgi") {
        // Accepted; the pictures keep the quality set on the simulator.
    } else if (path == "/SetRetr.cgi") {
        if (const auto n = parseInteger(findParam(request, "SET").value_or("")); n && (*n == 0 || *n == 1)) {
            retr_ = *n;
            fields_.retr = uint8_t(*n);
        }
    } else if (path == "/GetColor.cgi") {
        reply.body = "BRI=" + color_["BRI"] + ";CON=" + color_["CON"] + ";HUE=" + color_["HUE"] + ";";
    } else if (path == "/SetColor.cgi") {
        for (const char* key : {"BRI", "CON", "HUE"})
            if (const auto v = findParam(request, key))
                color_[key] = *v;
    } else if (path == "/GetDvrDate.cgi") {
        // A fixed time set for the frame headers is reported here too, so the clock and the
        // pictures agree; in the other modes the current time is used.
        const DeviceTime now = fields_.timeMode == TimeMode::Fixed ? fields_.fixedTime : currentDeviceTime();
        reply.body = itemText("YEAR", now.year) + itemText("MONTH", now.month) + itemText("DAY", now.day)
            + itemText("HOUR", now.hour) + itemText("MINUTE", now.minute) + itemText("SECOND", now.second);
        for (const auto& [key, value] : dvrDate_)
            reply.body += key + "=" + value + ";";
    } else if (path == "/SetDvrDate.cgi") {
        // Only keys already in the table are taken. YEAR, MONTH and the other clock items are not
        // in it, so a client cannot set the clock this way.
        for (const auto& [key, value] : request.params)
            if (dvrDate_.count(key))
                dvrDate_[key] = value;
    } else if (path == "/GetRecordSetting.cgi") {
        for (const auto& [key, value] : recordSetting_)
            reply.body += key + "=" + value + ";";
    } else if (path == "/SetRecordSetting.cgi") {
        for (const auto& [key, value] : request.params)
            if (recordSetting_.count(key))
                recordSetting_[key] = value;
    } else if (path == "/GetVersion.cgi") {
        reply.body = versionText_;
    } else {
        static const char* const kAcknowledged[] = {
            "/Setbrcssa.cgi",  "/Periodcommand.cgi",  "/UpgradeFW.cgi",    "/GetOnlineUser.cgi", "/RS485Cmd.cgi",
            "/SetVardo.cgi",   "/NetworkBk.cgi",      "/SyncTime.cgi",     "/GetSearchList.cgi", "/CancelNB.cgi",
            "/GetDvrName.cgi", "/getDefaultLang.cgi", "/getIndexLang.cgi", "/OV9653Zoom.cgi",    "/OV9653Rotate.cgi",
            "/ClearLog.cgi",   "/CancelUPFW.cgi",     "/SetBuzzer.cgi",
        };
        // Starts from 404 and turns to 200 for a path in the list, which is then acknowledged
        // without any action.
        reply.status = 404;
        for (const char* known : kAcknowledged)
            if (path == known)
                reply.status = 200;
    }
    return reply;
}

std::string Device::stateJsonLocked() const
{
    std::string json = "{";
    json += "\"model\":" + jsonString(model_);
    json += ",\"product\":" + jsonString(product_);
    json += ",\"firmware\":" + jsonString(firmware_);
    json += ",\"requests\":" + std::to_string(requests_);
    json += ",\"logins\":" + std::to_string(logins_);
    json += ",\"reboots\":" + std::to_string(reboots_);
    json += ",\"frames_sent\":" + std::to_string(framesSent_);
    json += ",\"streams_open\":" + std::to_string(streamsOpen_);
    json += ",\"streams_started\":" + std::to_string(streamsStarted_);
    json += ",\"channel\":" + std::to_string(fields_.channel);
    json += ",\"view\":" + std::to_string(fields_.view);
    json += ",\"resolution\":" + std::to_string(resolution_);
    json += ",\"newhr\":" + std::string(lastNewHr_ ? "true" : "false");
    json += ",\"faults_pending\":" + std::to_string(faults_.size());
    // camera_.stateJson begins with a comma, so it has to follow at least one member of the
    // object.
    json += camera_.stateJson(fields_);
    json += "}\n";
    return json;
}

// Serves the control commands that steer the simulator. The returned text is the reply body, and
// status is 200 unless a branch changes it.
std::string Device::control(const Request& request, int& status)
{
    status = 200;
    const std::string& path = request.path;
    if (path == "/set") {
        // Runs before the lock because set takes it for each parameter. Parameters are applied one
        // by one; the first failure ends the request, and those before it stay in force.
        for (const auto& [key, value] : request.params) {
            std::string error;
            if (!set(key, value, error)) {
                status = 400;
                return error + "\n";
            }
        }
        return "OK\n";
    }

    std::lock_guard lock(mutex_);
    if (path == "/fault") {
        Fault fault;
        // Keys other than kind, path and count become arguments of the fault, such as the "skip"
        // and "after" read by the take methods. A count that is not a number becomes 1.
        for (const auto& [key, value] : request.params) {
            if (key == "kind")
                fault.kind = value;
            else if (key == "path")
                fault.path = value;
            else if (key == "count")
                fault.remaining = int(parseInteger(value).value_or(1));
            else
                fault.args[key] = value;
        }
        if (!isRequestFaultKind(fault.kind) && !isFrameFaultKind(fault.kind)) {
            status = 400;
            return "unknown fault kind " + fault.kind + "\n";
        }
        // A count of 0 would never be counted down to removal, as the take methods only decrement
        // values above 0. A negative count is the way to ask for an endless fault.
        if (fault.remaining == 0) {
            status = 400;
            return "count must not be 0\n";
        }
        fault.id = nextFaultId_++;
        faults_.push_back(fault);
        return "id=" + std::to_string(fault.id) + "\n";
    }
    if (path == "/clearfaults") {
        faults_.clear();
        return "OK\n";
    }
    if (path == "/section") {
        const std::string name = findParam(request, "name").value_or("");
        if (!sections_.count(name)) {
            status = 400;
            return "unknown section " + name + "\n";
        }
        std::optional<std::string> bytes;
        if (const auto hex = findParam(request, "hex"))
            bytes = hexDecode(*hex);
        else if (const auto b64 = findParam(request, "b64"))
            bytes = base64Decode(*b64);
        if (!bytes) {
            status = 400;
            return "expected hex=... or b64=...\n";
        }
        // Accepts any length, so short or oversized sections can be tried on a client. This write
        // is not recorded in sectionChanges_, which lists client writes.
        sections_[name] = *bytes;
        if (name == "PPPOE")
            pppoeWritten_ = true;
        return "OK\n";
    }
    if (path == "/reply") {
        const std::string target = findParam(request, "path").value_or("");
        if (target.empty()) {
            status = 400;
            return "expected path=...\n";
        }
        // The mere presence of "clear" removes the canned reply and brings the built-in answer
        // back; its value is not looked at.
        if (findParam(request, "clear")) {
            canned_.erase(target);
            return "OK\n";
        }
        CannedReply canned;
        canned.status = int(parseInteger(findParam(request, "status").value_or("200")).value_or(200));
        if (const auto b64 = findParam(request, "b64"))
            canned.body = base64Decode(*b64).value_or("");
        else
            canned.body = findParam(request, "body").value_or("");
        canned_[target] = canned;
        return "OK\n";
    }
    if (path == "/state")
        return stateJsonLocked();
    if (path == "/sectionchanges") {
        // The text is gathered before a "clear" empties the list, so a caller using it gets each
        // line once.
        std::string text;
        for (const auto& line : sectionChanges_)
            text += line + "\n";
        if (findParam(request, "clear"))
            sectionChanges_.clear();
        return text;
    }
    status = 404;
    return "unknown control command " + path + "\n";
}

} // namespace devsim

namespace devsim {

std::string Device::onlineLocked() const
{
    // While streams are open the device lists one user per open session;
    // otherwise the stored section stands.
    if (streamsOpen_ <= 0)
        return sections_.at("ONLINE");
    std::vector<OnlineSession> sessions;
    // The sessions are alike because the streams are only counted: each shows user_, the user
    // level (30 when it is "none") and, on recorders, the current channel.
    for (int i = 0; i < streamsOpen_; ++i) {
        OnlineSession s;
        s.user = user_;
        s.level = int(userLevel_.value_or(30));
        s.channel = is467Family() ? fields_.channel : 0;
        s.resolution = resolution_;
        sessions.push_back(s);
    }
    // 240 is the size of ONLINE in kSections; allSectionsLocked resizes the result again to the
    // "online-bytes" setting.
    return onlineSection(sessions, 240);
}

// Describes one client write and both prints it to standard error and keeps it for
// "/sectionchanges". The list grows until that command is called with "clear".
void Device::noteSectionChangeLocked(const std::string& name, const std::string& before, const std::string& after)
{
    std::string line = describeSectionChange(name, before, after);
    std::cerr << "devsim: " << line << "\n";
    sectionChanges_.push_back(std::move(line));
}

} // namespace devsim
