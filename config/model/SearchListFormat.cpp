/*
 * Cuts a search-list reply into 16-byte entries and presents them as the numbered, filtered rows
 * of the full list dialog. The list type picks the request parameter, the title and the filters
 * that start ticked. The rows, the entry behind a row and its backup request all walk the same
 * entries through passes(), so a row index only means something under the filter flags in force
 * when the rows were built.
 */
#include "config/model/SearchListFormat.h"

#include <algorithm>
#include <cstdio>

#include "platform/Bytes.h"

namespace config {

std::vector<SearchListEntry> parseSearchListReply(std::span<const uint8_t> reply)
{
    std::vector<SearchListEntry> out;
    if (reply.size() < kSearchReplyHeaderBytes)
        return out;
    // The announced size counts only as far as the bytes received reach.
    const size_t size = std::min<size_t>(searchListAnnouncedBytes(reply), reply.size() - kSearchReplyHeaderBytes);
    // A partial entry at the end is dropped. With 40 bytes announced and 36 received after the
    // header, size is 36: entries start at 0 and 16, and the one at 32 would need 48.
    for (size_t i = 0; i + kSearchEntrySize <= size; i += kSearchEntrySize) {
        SearchListEntry e;
        std::copy_n(reply.begin() + static_cast<std::ptrdiff_t>(kSearchReplyHeaderBytes + i), kSearchEntrySize,
                    e.bytes.begin());
        out.push_back(e);
    }
    return out;
}

size_t searchListAnnouncedBytes(std::span<const uint8_t> reply)
{
    return reply.size() < kSearchReplyHeaderBytes ? 0 : platform::bytes::getU16(reply, 2);
}

std::optional<int> searchListTypeParam(int listType)
{
    // Indexed by list type, so the order must follow the combo box: type 2, SYSTEM, gives 15.
    static constexpr int kTypes[kSearchListTypeCount] = {8, 3, 15, 0, 1};
    if (listType < 0 || listType >= kSearchListTypeCount)
        return std::nullopt;
    return kTypes[listType];
}

std::string searchListTitle(int listType)
{
    static const char* const kTitles[kSearchListTypeCount] = {
        "Full Record List", "Manual Record List", "System Record List", "Alarm Record List", "Motion Record List"};
    return listType >= 0 && listType < kSearchListTypeCount ? kTitles[listType] : kTitles[0];
}

FullListModel::FullListModel(std::vector<SearchListEntry> entries, int listType, uint8_t diskIndex)
    : entries_(std::move(entries)), listType_(listType), diskIndex_(diskIndex)
{
    switch (listType) {
    case 1: flags_[Manual] = true; break;
    case 2: flags_[System] = true; break;
    case 3: flags_[Alarm] = true; break;
    case 4: flags_[Motion] = true; break;
    default: flags_ = {true, true, true, true}; break;
    }
}

bool FullListModel::isEnabled(Filter f) const
{
    switch (listType_) {
    case 1: return f == Manual;
    case 2: return f == System;
    case 3: return f == Alarm;
    case 4: return f == Motion;
    default: return true;
    }
}

bool FullListModel::passes(const SearchListEntry& e) const
{
    if (e.isAlarm())
        return flags_[Alarm];
    if (e.isMotion())
        return flags_[Motion];
    if (e.isManual())
        return flags_[Manual];
    if (e.isSystem())
        return flags_[System];
    // A timer entry belongs to no single filter and shows only while all four are ticked. Clearing
    // any one hides it, and list types 1-4 start without it.
    if (e.isTimer())
        return flags_[Alarm] && flags_[Manual] && flags_[Motion] && flags_[System];
    // A kind outside the known ranges, such as 0x21, never gets a row.
    return false;
}

std::vector<FullListModel::Row> FullListModel::rows() const
{
    std::vector<Row> out;
    char text[64];
    for (const SearchListEntry& e : entries_) {
        if (!passes(e))
            continue;
        Row r;
        // Numbers count the rows shown, not the entries held, so they start at 1 again under every
        // filter setting.
        std::snprintf(text, sizeof text, "%2d", int(out.size() + 1));
        r.number = text;
        if (e.isAlarm() || e.isMotion()) {
            r.event = e.isAlarm() ? "ALARM" : "MOTION";
            // The low nibble counts channels from zero: kind 0x13 is motion on channel 4.
            std::snprintf(text, sizeof text, "%2d", (e.kind() & 0x0F) + 1);
            r.channel = text;
        } else {
            r.event = e.isTimer() ? "TIMER" : e.isManual() ? "MANUAL" : "SYSTEM";
            r.channel = "ALL";
        }
        const auto& b = e.bytes;
        std::snprintf(text, sizeof text, "%.4d-%.2d-%.2d  %.2d:%.2d:%.2d", b[8] + 2000, b[9], b[10], b[11], b[12],
                      b[13]);
        r.time = text;
        out.push_back(std::move(r));
    }
    return out;
}

std::optional<SearchListEntry> FullListModel::entryOfRow(int row) const
{
    if (row < 0)
        return std::nullopt;
    int n = 0;
    // n advances only for entries that pass, because && skips the increment otherwise. Row 0 is
    // therefore the first visible entry, as in rows().
    for (const SearchListEntry& e : entries_)
        if (passes(e) && n++ == row)
            return e;
    return std::nullopt;
}

std::optional<PendingBackupRequest> FullListModel::backupRequestOfRow(int row) const
{
    const auto e = entryOfRow(row);
    if (!e)
        return std::nullopt;
    PendingBackupRequest r;
    r.diskIndex = diskIndex_;
    // The kind numbers are the ones searchListTypeParam() gives for alarm, motion, manual and
    // system.
    if (e->isAlarm() || e->isMotion()) {
        r.kind = e->isAlarm() ? 0 : 1;
        r.channel = uint8_t((e->kind() & 0x0F) + 1);
    } else if (e->isManual()) {
        r.kind = 3;
    } else if (e->isSystem()) {
        r.kind = 15;
    }
    // The year stays an offset from 2000 here; only rows() adds the 2000.
    r.year = e->bytes[8];
    r.month = e->bytes[9];
    r.day = e->bytes[10];
    r.hour = e->bytes[11];
    r.minute = e->bytes[12];
    r.second = e->bytes[13];
    r.flag = 1;
    return r;
}

} // namespace config
