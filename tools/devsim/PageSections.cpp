/*
 * Builds and compares configuration sections, which are byte strings with each value at a fixed
 * offset. The small writers at the top drop what falls outside the string instead of growing it,
 * so a section is brought to its full length before values go in. fillPageSections() writes
 * starting values into the caller's map, onlineSection() returns a new string, and
 * describeSectionChange() turns two states of a section into a line of text.
 */
#include "tools/devsim/PageSections.h"

#include <algorithm>
#include <cstring>

namespace devsim {

namespace {

void put8(std::string& s, size_t offset, int value)
{
    if (offset < s.size())
        s[offset] = char(uint8_t(value));
}
// Low byte first, as in put32(): 9600 is 0x2580 and is stored as 80 25.
void put16(std::string& s, size_t offset, int value)
{
    put8(s, offset, value & 0xFF);
    put8(s, offset + 1, (value >> 8) & 0xFF);
}
void put32(std::string& s, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        put8(s, offset + size_t(i), int((value >> (8 * i)) & 0xFF));
}
// Pads with zeros up to the width and cuts longer text. A text that fills the whole width has no
// zero behind it.
void putField(std::string& s, size_t offset, size_t width, const std::string& text)
{
    for (size_t i = 0; i < width; ++i)
        put8(s, offset + i, i < text.size() ? text[i] : 0);
}

} // namespace

void fillPageSections(std::map<std::string, std::string>& sections, const std::string& model)
{
    const bool family467 = model == "467E" || model == "465E" || model == "463E";
    std::string& alarm = sections["ALARM"];
    // Resizing keeps bytes the section already had and zeroes only added ones; the writes below
    // then replace single offsets.
    alarm.resize(24, '\0');
    put8(alarm, 2, 3); // three pictures after an alarm
    put8(alarm, 3, 1); // e-mail
    put8(alarm, 5, 2); // 320*240
    put16(alarm, 6, family467 ? 10 : 30);
    if (family467)
        for (int n = 0; n < 16; ++n)
            put8(alarm, 8 + size_t(n), n % 3);

    std::string& peri = sections["PERI"];
    peri.resize(16, '\0');
    put8(peri, 2, 8);  // PTZ(NORMAL)
    put8(peri, 3, 25); // PTZ(P-D)
    put32(peri, 4, 9600);
    put32(peri, 8, 2400);
    put8(peri, 12, 1);
    put8(peri, 13, 2);

    // For other models the three sections below are neither created nor changed.
    if (!family467)
        return;
    std::string& rs485 = sections["RS485"];
    rs485.resize(124, '\0');
    // Three tables of 16 bytes start at 12, 28 and 44; the 32-bit rates start at 60 and end
    // exactly at 124, the section's length.
    for (int n = 0; n < 16; ++n) {
        put8(rs485, 12 + size_t(n), n + 1);
        put8(rs485, 28 + size_t(n), n % 4 == 1 ? 1 : 0);
        put8(rs485, 44 + size_t(n), n % 8 == 1 ? 1 : 0);
        put32(rs485, 60 + 4 * size_t(n), 9600);
    }

    std::string& live = sections["DVRLIVE"];
    live.resize(772, '\0');
    for (int n = 0; n < 16; ++n) {
        put8(live, 4 + size_t(n), 128);  // brightness
        put8(live, 20 + size_t(n), 128); // contrast
        put8(live, 36 + size_t(n), 128); // hue
        put8(live, 52 + size_t(n), 128); // saturation
        put8(live, 84 + size_t(n), 0);   // covert
        putField(live, 116 + 6 * size_t(n), 6, "CAM" + std::to_string(n + 1));
        put8(live, 308 + size_t(n), n % 2);
        put8(live, 324 + size_t(n), 10);
        put8(live, 340 + size_t(n), 20);
        put8(live, 356 + size_t(n), 30);
        put8(live, 372 + size_t(n), 40);
        // A motion area in the middle of the picture: rows 4-7, columns 4-11.
        for (int r = 4; r < 8; ++r) {
            // Two bytes a row with the leftmost column in the highest bit: 0x0F marks columns 4-7
            // and 0xF0 columns 8-11. Row 4 of the first channel is at 396 and 397.
            put8(live, 388 + 24 * size_t(n) + 2 * size_t(r), 0x0F);
            put8(live, 388 + 24 * size_t(n) + 2 * size_t(r) + 1, 0xF0);
        }
    }

    std::string& rec = sections["DVRREC"];
    rec.resize(132, '\0');
    for (int n = 0; n < 16; ++n)
        put8(rec, 20 + size_t(n), 1);
    for (int row = 0; row < 7; ++row) {
        put8(rec, 87 + size_t(row), row == 0 ? 8 : 0); // MON-FRI on row 1
        // The minute is the low byte and comes first, the hour follows: 8 * 256 + 30 is 08:30, and
        // 17 * 256 below is 17:00.
        put16(rec, 94 + 2 * size_t(row), 8 * 256 + 30);
        put16(rec, 108 + 2 * size_t(row), 17 * 256);
    }
}

std::string onlineSection(const std::vector<OnlineSession>& sessions, size_t size)
{
    std::string out(size, '\0');
    // Only whole records are written: a size of 100 holds four, and the last 4 bytes stay zero.
    for (size_t i = 0; i < sessions.size() && (i + 1) * 24 <= size; ++i) {
        const OnlineSession& s = sessions[i];
        const size_t base = i * 24;
        putField(out, base, 16, s.user);
        for (size_t k = 0; k < 4; ++k)
            put8(out, base + 16 + k, s.address[k]);
        put8(out, base + 20, s.level);
        put8(out, base + 21, s.channel);
        put8(out, base + 22, s.resolution);
        put8(out, base + 23, s.quality);
    }
    return out;
}

std::string describeSectionChange(const std::string& name, const std::string& before, const std::string& after)
{
    std::string ranges;
    size_t count = 0;
    const size_t length = std::max(before.size(), after.size());
    size_t i = 0;
    while (i < length) {
        auto differs = [&](size_t k) { return k >= before.size() || k >= after.size() || before[k] != after[k]; };
        if (!differs(i)) {
            ++i;
            continue;
        }
        size_t j = i;
        // Extends the run to its last differing byte, so neighbours share one range: "abcd"
        // against "axyd" gives "1-2" and a count of 2.
        while (j + 1 < length && differs(j + 1))
            ++j;
        count += j - i + 1;
        if (!ranges.empty())
            ranges += ", ";
        ranges += std::to_string(i);
        if (j > i)
            ranges += "-" + std::to_string(j);
        i = j + 1;
    }
    if (count == 0)
        return "SetSysCfg " + name + ": no byte changed";
    return "SetSysCfg " + name + ": " + std::to_string(count) + (count == 1 ? " byte" : " bytes")
        + " changed: " + ranges;
}

} // namespace devsim
