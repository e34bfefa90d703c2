#pragma once
// The disks of a recorder that the network backup and the search list offer.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace config {

struct BackupDisk {
    int bit = 0;      // disk number on the device: 0 master, 1 slave, 4+ external
    std::string name; // "MASTER", "SLAVE", "EXT-01", ...
};
inline constexpr size_t kDiskBitmapBytes = 32;
// A "/GetDvrHDD.cgi" reply: the bitmap and one further byte. A shorter reply is
// cut short, not a recorder without disks.
inline constexpr size_t kDiskReplyBytes = kDiskBitmapBytes + 1;
// The disks of a "/GetDvrHDD.cgi" reply's first 32 bytes (bit n = byte n/8, bit
// n%8); bits 2 and 3 are never listed. A shorter reply counts as zero-filled.
std::vector<BackupDisk> disksFromBitmap(std::span<const uint8_t> reply);
// The disk number of the disk at index in that list, or -1.
int diskNumberForIndex(std::span<const uint8_t> reply, int index);

// Asks for the disk bitmap; the reply's first 32 bytes, or nothing when the device
// refused, never answered or sent fewer than kDiskReplyBytes.
std::optional<std::vector<uint8_t>> requestDiskBitmap(const std::string& cookie);

} // namespace config
