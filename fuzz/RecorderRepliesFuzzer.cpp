// Arbitrary text as the replies of "/GetColor.cgi", "/GetDvrDate.cgi",
// "/GetRecordSetting.cgi" and "/GetDvrHDD.cgi" (the first byte picks one). Checks
// that a key the reply does not hold keeps its value (or default), that reading the
// same reply twice changes nothing more, that unchanged values send no change, and
// that the disk list names only disks whose bit is set, in order, without bits 2
// and 3. ("/GetVersion.cgi" is shown as the text it is, through the reply framing
// the HTTP reply target covers.)

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "FuzzScratch.h"
#include "config/model/DvrDateModel.h"
#include "config/model/NetworkBackup.h"
#include "config/model/RecordSettingModel.h"
#include "viewer/model/ImageAdjustModel.h"

using fuzzing::check;

namespace {

bool holds(const std::string& reply, const char* key) { return reply.find(key) != std::string::npos; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string reply(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
    case 0: {
        // A reply without one of the three values gives none.
        const std::optional<viewer::ColourValues> v = viewer::parseGetColorReply(reply);
        if (!holds(reply, "CON") || !holds(reply, "BRI") || !holds(reply, "HUE"))
            check(!v);
        check(viewer::parseGetColorReply(reply) == v);
        break;
    }
    case 1: {
        config::DvrDateModel::Values previous;
        previous.year = 2009;
        previous.format = 2;
        const auto v = config::DvrDateModel::parseReply(reply, previous);
        if (!holds(reply, "YEAR"))
            check(v.year == 2009);
        if (!holds(reply, "FORMAT"))
            check(v.format == 2);
        check(config::DvrDateModel::parseReply(reply, v) == v);
        check(!config::DvrDateModel::setRequest(v, v, "c").has_value());
        break;
    }
    case 2: {
        config::RecordSettingModel::Values previous;
        previous.quality = 10;
        const auto v = config::RecordSettingModel::parseReply(reply, previous);
        if (!holds(reply, "QUALITY"))
            check(v.quality == 10);
        check(v.shareEnabled == (v.supportIpsShare == 3));
        check(config::RecordSettingModel::parseReply(reply, v) == v);
        for (int rate : config::RecordSettingModel::rates("467E", v.videoType, v.recMode))
            check(rate > 0 && rate <= 480);
        break;
    }
    default: {
        const std::span<const uint8_t> bytes(data + 1, size - 1);
        int last = -1;
        for (const config::BackupDisk& d : config::disksFromBitmap(bytes)) {
            check(d.bit > last && d.bit < int(config::kDiskBitmapBytes) * 8 && d.bit != 2 && d.bit != 3);
            check(size_t(d.bit / 8) < bytes.size() && (bytes[size_t(d.bit / 8)] >> (d.bit % 8)) & 1);
            check(!d.name.empty() && d.name.size() <= 15);
            last = d.bit;
        }
        break;
    }
    }
    return 0;
}
