// Arbitrary section bytes (of any length, a section cut short or missing included)
// through every configuration page model's load and store, with values edited from
// the input. Checks that no model reads or writes past a section (the sanitizer),
// that a store never changes a section's length (the recorder, camera, detection,
// alarm, account, peripheral and timer models may instead complete a short section
// they write to its full size), and that it only names sections that exist.

#include <cstddef>
#include <cstdint>
#include <string>

#include "config/model/AccountModel.h"
#include "config/model/AlarmModel.h"
#include "config/model/CameraModel.h"
#include "config/model/DdnsModel.h"
#include "config/model/DetectionModel.h"
#include "config/model/DeviceModel.h"
#include "config/model/FtpModel.h"
#include "config/model/GeneralModel.h"
#include "config/model/MailModel.h"
#include "config/model/NetworkModel.h"
#include "config/model/OnlineUsersModel.h"
#include "config/model/PeripheralModel.h"
#include "config/model/SntpModel.h"
#include "config/model/TimerRecordModel.h"
#include "core/SysConfig.h"

namespace {

// Hands out the fuzz input from front to back through one shared cursor, so the same input gives
// the same run. Every read moves the position for all later ones: adding, removing or reordering a
// read changes what an already saved input means from that point on.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // Past the end this gives 0 rather than stopping, so a short input still runs through every
    // model, with zeros as its later edits.
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::string text()
    {
        const size_t n = std::min<size_t>(byte(), size_ - std::min(at_, size_));
        std::string s(reinterpret_cast<const char*>(data_ + at_), n);
        at_ += n;
        return s;
    }
    // Gives fewer than n bytes when the input runs low: 100 asked for with 30 left yields 30, and
    // then nothing.
    std::vector<uint8_t> bytes(size_t n)
    {
        n = std::min(n, size_ - std::min(at_, size_));
        std::vector<uint8_t> out(data_ + at_, data_ + at_ + n);
        at_ += n;
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// The first input byte picks an entry modulo the number of entries, so adding one gives existing
// inputs a different device.
const config::DeviceIdentity kDevices[] = {
    {"467E", "1052"}, {"467E", "1026"}, {"465E", "1027"}, {"412E", "1010"}, {"412E", "1002"},
    {"412E", "1006"}, {"650C", "1003"}, {"427W", "1070"}, {"999X", "10"},   {"463E", "abcdef"},
};

// Takes one model through load, edit, validate and store, then loads the stored result again. The
// verdict of validate is ignored on purpose: values it would refuse still reach store, which has
// to cope with them.
template <class M, class Edit>
void exercise(const config::SectionSet& read, const config::DeviceIdentity& device, Input& in, Edit edit,
              bool mayComplete = false)
{
    // A copy, so that each model starts from the same sections and the lengths before the store
    // stay available for comparison.
    config::SectionSet sections = read;
    const auto baseline = M::load(sections, device);
    // The edit works on a second copy because store is given both the edited values and those
    // first loaded.
    auto values = baseline;
    edit(values, in);
    (void)M::validate(values);
    const config::StoreResult result = M::store(values, baseline, device, sections);
    for (int option : result.sectionsToSend)
        if (option < 0 || option >= core::kSysCfgALL)
            __builtin_trap();
    // A length may differ from the one read only if mayComplete is set, and then only by being
    // exactly the section's full size; growing part of the way stops the run too.
    for (size_t i = 0; i < sections.bytes.size(); ++i)
        if (sections.bytes[i].size() != read.bytes[i].size()
            && !(mayComplete && sections.bytes[i].size() == core::DeviceConfigSections::size(int(i))))
            __builtin_trap();
    (void)M::load(sections, device);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in(data, size);
    const auto& device = kDevices[in.byte() % std::size(kDevices)];
    config::SectionSet read;
    for (int option = 0; option < core::kSysCfgALL; ++option) {
        const size_t full = core::DeviceConfigSections::size(option);
        // One byte ahead of each section decides its length: 0 to 199 ask for all of it, 200 for
        // nothing and 255 for at most 55 bytes.
        const uint8_t cut = in.byte();
        // Mostly whole sections; sometimes one cut short or missing.
        const size_t length = cut < 200 ? full : std::min<size_t>(full, cut - 200);
        read.bytes[size_t(option)] = in.bytes(length);
    }

    exercise<config::NetworkModel>(read, device, in, [](auto& v, Input& i) {
        v.user = i.text();
        v.password = i.text();
        // Runs from -1000 to 75500, so both negative ports and ports above 65535 occur.
        v.webPort = int(i.byte()) * 300 - 1000;
        v.addressType = i.byte();
        v.address[0] ^= i.byte();
    });
    exercise<config::DdnsModel>(read, device, in, [](auto& v, Input& i) {
        v.user = i.text();
        v.domain = i.text();
        // The cast through int8_t makes bytes from 128 up negative, giving -128 to 127 as the
        // choice.
        v.provider = int(int8_t(i.byte()));
        v.nameServer[3] ^= i.byte();
        v.enabled = i.byte();
    });
    exercise<config::MailModel>(read, device, in, [](auto& v, Input& i) {
        v.sender = i.text();
        v.server = i.text();
        // Zero to six recipients, whatever number the load produced.
        v.recipients.resize(i.byte() % 7);
        for (auto& r : v.recipients)
            r = i.text();
        v.authentication = i.byte();
    });
    exercise<config::FtpModel>(read, device, in, [](auto& v, Input& i) {
        v.server = i.text();
        v.directory = i.text();
        v.port = int(i.byte()) * 400 - 100;
    });
    exercise<config::SntpModel>(read, device, in, [](auto& v, Input& i) {
        v.server = i.text();
        v.zone = int(int8_t(i.byte()));
        v.mode = i.byte();
        v.automatic = i.byte() & 1;
    });
    exercise<config::GeneralModel>(read, device, in, [](auto& v, Input& i) {
        v.title = i.text();
        v.channel1 = i.text();
        v.channel2 = i.text();
    });
    exercise<config::DeviceModel>(
        read, device, in,
        [](auto& v, Input& i) {
            // The remainder keeps the row index within 0 to 15; the values put into the row are
            // left unrestricted.
            auto& row = v.rows[i.byte() % 16];
            row.id = i.byte();
            row.type = i.byte();
            row.baudRate = uint32_t(i.byte()) * 1200;
        },
        true);
    exercise<config::DetectionModel>(
        read, device, in,
        [](auto& v, Input& i) {
            auto& row = v.rows[i.byte() % 16];
            row.detect = i.byte();
            row.mask.flip(i.byte() % 12, i.byte() % 16);
            row.alarmInput = i.byte();
            row.ls = i.byte();
        },
        true);
    exercise<config::CameraModel>(
        read, device, in,
        [](auto& v, Input& i) {
            auto& row = v.rows[i.byte() % 16];
            row.title = i.text();
            row.hue = i.byte();
            row.record = i.byte();
        },
        true);
    exercise<config::AlarmModel>(
        read, device, in,
        [](auto& v, Input& i) {
            v.method = i.byte();
            v.postPictures = int(int8_t(i.byte()));
            v.duration = int(int8_t(i.byte()));
            v.resolution = i.byte();
            v.videoSource = i.byte();
        },
        true);
    exercise<config::AccountModel>(
        read, device, in,
        [](auto& v, Input& i) {
            v.maxUsers = i.byte();
            // The braces matter: their items are evaluated left to right, so the reads keep a
            // fixed order. The two numbers span -1 to 3 and -1 to 5.
            config::AccountModel::add(v, {i.text(), i.text(), int(i.byte() % 5) - 1, int(i.byte() % 7) - 1});
            // The list can be empty here, and front() needs an element. The deciding byte is read
            // only when there is one.
            if (!v.accounts.empty() && (i.byte() & 1))
                v.accounts.front().name = i.text();
        },
        true);
    // Nothing is edited, so this stores the values just as they were loaded.
    exercise<config::OnlineUsersModel>(read, device, in, [](auto&, Input&) {});
    (void)config::OnlineUsersModel::load(read, device, true, true);
    exercise<config::PeripheralModel>(
        read, device, in,
        [](auto& v, Input& i) {
            auto& d = v.devices[i.byte() % 2];
            // Ranges from -100 to 665, beyond a single byte at both ends.
            d.id = int(i.byte()) * 3 - 100;
            d.model = int(int8_t(i.byte()));
            d.baudRate = int(int8_t(i.byte()));
        },
        true);
    exercise<config::TimerRecordModel>(
        read, device, in,
        [](auto& v, Input& i) {
            auto& row = v.rows[i.byte() % 7];
            row.day = int(int8_t(i.byte()));
            row.startHour = i.byte();
            row.endMinute = i.byte();
        },
        true);

    // Starts from the sections as first read, since the runs above changed only their own copies.
    // No result is compared here; the call just has to get through sections of any length.
    config::SectionSet sync = read;
    config::SntpModel::Values values;
    values.zone = int(int8_t(in.byte()));
    values.server = in.text();
    (void)config::SntpModel::alignSection(values, sync);
    return 0;
}
