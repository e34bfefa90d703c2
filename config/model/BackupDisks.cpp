/*
 * Turns the device's disk bitmap into a named list, and a position in that list back into a disk
 * number. requestDiskBitmap fetches the bytes the other two functions take. Both work from the
 * reply alone, so an index is only meaningful with the same reply its list was built from.
 */
#include "config/model/BackupDisks.h"

#include <cstdio>

#include "core/CgiCommand.h"
#include "core/DeviceRequest.h"
#include "core/TraceLog.h"
#include "platform/Bytes.h"

namespace config {

std::vector<BackupDisk> disksFromBitmap(std::span<const uint8_t> reply)
{
    std::vector<BackupDisk> disks;
    for (int n = 0; n < int(kDiskBitmapBytes) * 8; ++n) {
        if (!(platform::bytes::getU8(reply, size_t(n / 8)) & (1u << (n % 8))) || n == 2 || n == 3)
            continue;
        // Disk 9, for example, is bit 1 of byte 1 and is named EXT-06.
        char name[16];
        if (n == 0)
            std::snprintf(name, sizeof name, "MASTER");
        else if (n == 1)
            std::snprintf(name, sizeof name, "SLAVE");
        else
            std::snprintf(name, sizeof name, "EXT-%.2d", n - 3);
        disks.push_back({n, name});
    }
    return disks;
}

int diskNumberForIndex(std::span<const uint8_t> reply, int index)
{
    // Clear and skipped bits make index and disk number differ: with bits 0 and 4 set, index 1
    // gives disk 4.
    const auto disks = disksFromBitmap(reply);
    return index >= 0 && size_t(index) < disks.size() ? disks[size_t(index)].bit : -1;
}

std::optional<std::vector<uint8_t>> requestDiskBitmap(const std::string& cookie)
{
    core::CgiRequest request(core::kCgiGetDvrHDD);
    request.AddCookie(cookie);
    std::vector<uint8_t> reply(1024, 0);
    uint32_t length = 0;
    const core::RequestResult result =
        core::VardoSendCommand(request.GetCommand(), request.GetUrl(), request.GetUrlLength(), nullptr, 0, nullptr, 0,
                               reply.data(), uint32_t(reply.size()), &length, core::kRequestSeconds,
                               core::kRequestSeconds, 0)
            .needLength(length, kDiskReplyBytes);
    if (!result.taken()) {
        core::TraceSink("read of the disk list: %s\n", result.describe().c_str());
        return std::nullopt;
    }
    // Keeps the bitmap alone, without the further byte and the rest of the receive buffer.
    reply.resize(kDiskBitmapBytes);
    return reply;
}

} // namespace config
