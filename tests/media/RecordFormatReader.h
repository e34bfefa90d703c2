#pragma once
// A reader of the recording files for the tests, written from the format tables
// (offsets spelled out here), independent of the writer's code.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace recordtest {

inline std::vector<uint8_t> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline uint16_t u16(const std::vector<uint8_t>& b, size_t at)
{
    return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}
inline uint32_t u32(const std::vector<uint8_t>& b, size_t at)
{
    return uint32_t(b.at(at)) | uint32_t(b.at(at + 1)) << 8 | uint32_t(b.at(at + 2)) << 16
        | uint32_t(b.at(at + 3)) << 24;
}

struct KdxFrame {
    uint32_t offset = 0;
    uint32_t mask = 0;
    uint32_t sequence = 0;
    uint32_t length = 0;
    uint16_t width = 0, height = 0;
    uint32_t timeStamp = 0;
    uint8_t view = 0, idB = 0, five = 0;
    bool videoLoss = false;
    std::vector<uint8_t> jpeg;
    bool cut = false; // the end of the file cut the record short (see readKdxRecord)
};

struct KdxFile {
    // RecordFileHeader
    uint16_t magic = 0, headerLength = 0;
    std::string model;
    uint16_t createdYear = 0, createdMonth = 0, createdDay = 0, createdHour = 0, createdMinute = 0, createdSecond = 0;
    uint32_t firstStamp = 0, lastStamp = 0, frameCount = 0;
    uint8_t address[4] = {};
    uint16_t const23 = 0;
    uint8_t recordingType = 0;
    std::string userName; // raw 16 bytes up to the first zero
    uint32_t flags = 0;
    uint32_t ext1 = 0, ext2 = 0;
    uint16_t extFFFF = 0;
    // Walked records, and what the index says.
    std::vector<KdxFrame> frames;
    std::vector<uint32_t> index;
    std::optional<uint32_t> indexCount;
    // A file that was not closed: the last record, cut short by the end of the file.
    std::optional<KdxFrame> cutRecord;
    std::string error; // first inconsistency found
};

// Reads one frame record at offset; empty optional (and error) when it is not whole and
// sound. With cutAllowed, a record that the end of the data cuts short comes back
// marked cut when every byte present is sound: a writer killed in the middle of its
// write leaves exactly that. Its fields are read as far as they are present (0 when
// not) and jpeg holds the picture bytes present.
inline std::optional<KdxFrame> readKdxRecord(const std::vector<uint8_t>& b, size_t at, std::string* error,
                                             bool cutAllowed = false)
{
    auto fail = [&](const std::string& e) {
        if (error)
            *error = e + " at " + std::to_string(at);
        return std::optional<KdxFrame>();
    };
    KdxFrame f;
    f.offset = static_cast<uint32_t>(at);
    const auto present = [&](size_t n) { return at + n <= b.size(); };
    const auto cutShort = [&](const std::string& e) {
        if (!cutAllowed || at >= b.size())
            return fail(e);
        f.cut = true;
        return std::optional<KdxFrame>(f);
    };
    if (!present(4)) {
        // The mask's bytes present, against both masks.
        for (const uint32_t mask : {0xE00000FFu, 0xE00008FFu}) {
            bool same = true;
            for (size_t i = 0; at + i < b.size(); ++i)
                same = same && b[at + i] == uint8_t(mask >> (8 * i));
            if (same)
                return cutShort("short record header");
        }
        return fail("mask");
    }
    f.mask = u32(b, at);
    f.videoLoss = (f.mask & 0x800) != 0;
    const size_t headerSize = f.videoLoss ? 30 : 29;
    const uint32_t wantMask = 0x000000FFu | 0xE0000000u | (f.videoLoss ? 0x800u : 0u);
    if (f.mask != wantMask)
        return fail("mask");
    if (!present(8))
        return cutShort("short record header");
    f.sequence = u32(b, at + 4);
    if (!present(12))
        return cutShort("short record header");
    f.length = u32(b, at + 8);
    if (!present(23))
        return cutShort("short record header");
    f.width = u16(b, at + 12);
    f.height = u16(b, at + 14);
    f.timeStamp = u32(b, at + 16);
    f.view = b[at + 20];
    f.idB = b[at + 21];
    f.five = b[at + 22];
    if (f.five != 5)
        return fail("constant 5");
    size_t p = at + 23;
    if (f.videoLoss) {
        if (!present(24))
            return cutShort("short record header");
        if (b[p++] != 1)
            return fail("video-loss byte");
    }
    if (p + 4 > b.size())
        return cutShort("short record header");
    if (u16(b, p) != 0x514D)
        return fail("record magic");
    if (u16(b, p + 2) != headerSize)
        return fail("header size");
    if (p + 6 > b.size())
        return cutShort("short record header");
    uint32_t sum = 0;
    for (size_t i = at; i < p + 4; ++i)
        sum += b[i];
    if (u16(b, p + 4) != static_cast<uint16_t>(sum))
        return fail("byte sum");
    if (!present(headerSize + 2))
        return cutShort("short record header");
    if (u16(b, at + headerSize) != 0xFFFF)
        return fail("FFFF word");
    const size_t jpegAt = at + headerSize + 2;
    const size_t jpegEnd = std::min(b.size(), jpegAt + f.length);
    f.jpeg.assign(b.begin() + static_cast<long>(jpegAt), b.begin() + static_cast<long>(jpegEnd));
    if (jpegAt + f.length > b.size())
        return cutShort("short JPEG");
    return f;
}

// Parses a kdx file. With closed = true the index and count at the end are read
// and the records are walked up to the index; otherwise records are walked to
// the end of the file (a recording that was cut off), where one last record cut
// short is kept apart as cutRecord.
inline KdxFile readKdx(const std::string& path, bool closed = true)
{
    KdxFile k;
    const std::vector<uint8_t> b = readFile(path);
    if (b.size() < 90) {
        k.error = "file shorter than 90 bytes";
        return k;
    }
    k.magic = u16(b, 0);
    k.headerLength = u16(b, 2);
    k.model.assign(b.begin() + 4, b.begin() + 8);
    k.createdYear = u16(b, 24);
    k.createdMonth = u16(b, 26);
    k.createdDay = u16(b, 30);
    k.createdHour = u16(b, 32);
    k.createdMinute = u16(b, 34);
    k.createdSecond = u16(b, 36);
    k.firstStamp = u32(b, 40);
    k.lastStamp = u32(b, 44);
    k.frameCount = u32(b, 48);
    for (size_t i = 0; i < 4; ++i)
        k.address[i] = b[52 + i];
    k.const23 = u16(b, 56);
    k.recordingType = b[59];
    for (size_t i = 0; i < 16 && b[60 + i]; ++i)
        k.userName += static_cast<char>(b[60 + i]);
    k.flags = u32(b, 76);
    k.ext1 = u32(b, 80);
    k.ext2 = u32(b, 84);
    k.extFFFF = u16(b, 88);

    size_t end = b.size();
    if (closed) {
        if (b.size() < 94) {
            k.error = "no index count";
            return k;
        }
        const uint32_t n = u32(b, b.size() - 4);
        k.indexCount = n;
        if (uint64_t(n) * 8 + 4 + 90 > b.size()) {
            k.error = "index larger than file";
            return k;
        }
        end = b.size() - 4 - size_t(n) * 8;
        for (uint32_t i = 0; i < n; ++i) {
            k.index.push_back(u32(b, end + 8 * i));
            if (u32(b, end + 8 * i + 4) != 0)
                k.error = "index entry second word";
        }
    }
    size_t at = static_cast<size_t>(k.headerLength) + 2;
    const std::vector<uint8_t> records(b.begin(), b.begin() + static_cast<long>(end));
    while (at < end) {
        std::string e;
        auto f = readKdxRecord(records, at, &e, /*cutAllowed=*/!closed);
        if (!f) {
            if (k.error.empty())
                k.error = e;
            break;
        }
        if (f->cut) {
            k.cutRecord = std::move(*f);
            break;
        }
        at = f->offset + (f->videoLoss ? 32 : 31) + f->length;
        k.frames.push_back(std::move(*f));
    }
    return k;
}

} // namespace recordtest
