/*
 * Downloads the recorder's search list page by page and keeps the choices of the page that shows
 * it. downloadSearchList gathers entries until the limit, a short page or a failure ends the loop,
 * and a failure discards what was gathered. SearchListPageModel translates list indexes to disk
 * bits through indexToDisk_, so setDiskBitmap has to run before settingsDiskIndex, chosenDisk or
 * applySettings can find a disk.
 */
#include "config/model/SearchList.h"

#include <algorithm>

#include "core/CgiCommand.h"
#include "core/DeviceRequest.h"
#include "core/SettingINI.h"
#include "core/TraceLog.h"

namespace config {

SearchListDownload downloadSearchList(const std::string& cookie, int diskBit, int listType, uint32_t maxNumber,
                                      const std::function<void(int, int)>& sheetProgress,
                                      const std::function<void(uint32_t)>& pause)
{
    auto progress = [&](int command, int value) {
        if (sheetProgress)
            sheetProgress(command, value);
    };
    SearchListDownload out;
    const auto type = searchListTypeParam(listType);
    maxNumber = std::min(maxNumber, kMaxSearchList);
    // The progress commands come in a fixed order: 1, then 2 with the limit, 3 with the running
    // count after each page that has entries, and 4 at either exit.
    progress(1, 0);
    progress(2, int(maxNumber));
    std::vector<uint8_t> reply(kSearchReplyBytes, 0);
    // A limit of 0 sends no request and returns an empty list with ok set.
    while (out.entries.size() < maxNumber) {
        core::CgiRequest request(core::kCgiGetSearchList);
        request.AddCookie(cookie);
        // The request carries no position: LAST goes out while nothing is gathered, PREV from then
        // on.
        request.AddTextParam("STATE", out.entries.empty() ? "LAST" : "PREV");
        request.AddIntParam("HDD", diskBit);
        request.AddIntParam("TYPE", type.value_or(8));
        std::fill(reply.begin(), reply.end(), 0);
        uint32_t length = 0;
        const core::RequestResult sent = core::VardoSendCommand(
            request.GetCommand(), request.GetUrl(), request.GetUrlLength(), nullptr, 0, nullptr, 0, reply.data(),
            uint32_t(reply.size()), &length, core::kRequestSeconds, core::kRequestSeconds, 0);
        // A page is a list: its size field, then as many bytes as that announces. A
        // reply shorter than that is no list (not an empty one) and fails the read.
        const std::span<const uint8_t> page(reply.data(), length);
        const core::RequestResult result =
            sent.needLength(length, kSearchReplyHeaderBytes + searchListAnnouncedBytes(page));
        if (!result.taken()) {
            core::TraceSink("read of the search list: %s\n", result.describe().c_str());
            progress(4, 0);
            out.entries.clear();
            return out;
        }
        const auto got = parseSearchListReply(page);
        for (const auto& e : got) {
            // The last page may overshoot the limit: with 25 wanted and pages of 10, the third
            // adds 5.
            if (out.entries.size() >= maxNumber)
                break;
            out.entries.push_back(e);
        }
        if (!got.empty())
            progress(3, int(out.entries.size()));
        // Fewer than ten entries, or none, mark the end of the list. Reaching the limit on a full
        // page ends the loop without this pause.
        if (got.size() < 10) {
            if (pause)
                pause(500);
            break;
        }
    }
    progress(4, 0);
    out.ok = true;
    return out;
}

// ---- The page's choices

SearchListPageModel::Choices SearchListPageModel::initialChoices() const
{
    Choices c;
    c.maxNumber = int(std::min<uint32_t>(settings_.m_wSearchListMaxNumber.load(), kMaxSearchList));
    const int type = settings_.m_bSearchListType.load();
    // A stored type outside the known range falls back to 0.
    c.listType = type < kSearchListTypeCount ? type : 0;
    return c;
}

std::vector<BackupDisk> SearchListPageModel::setDiskBitmap(const std::vector<uint8_t>& bitmap)
{
    const auto disks = disksFromBitmap(bitmap);
    // Rebuilt in the order of the returned disks, so that an index into that list also finds its
    // bit here.
    indexToDisk_.clear();
    for (const auto& d : disks)
        indexToDisk_.push_back(d.bit);
    return disks;
}

int SearchListPageModel::settingsDiskIndex() const
{
    int found = -1;
    for (size_t i = 0; i < indexToDisk_.size(); ++i)
        if (indexToDisk_[i] == settings_.m_wSearchListHDD.load())
            found = int(i);
    return found;
}

void SearchListPageModel::applySettings() const
{
    auto& s = settings_;
    // A setting is written just when its change flag is set; the disk also needs an index inside
    // the current list.
    if (diskChanged_ && diskIndex_ >= 0 && size_t(diskIndex_) < indexToDisk_.size())
        s.m_wSearchListHDD = uint16_t(indexToDisk_[size_t(diskIndex_)]);
    if (typeChanged_)
        s.m_bSearchListType = uint8_t(choices_.listType);
    if (maxChanged_)
        s.m_wSearchListMaxNumber = uint16_t(choices_.maxNumber);
}

std::optional<int> SearchListPageModel::chosenDisk() const
{
    // setDiskBitmap leaves diskIndex_ alone, so an index can outlast a list that became shorter;
    // it then yields no disk.
    if (diskIndex_ < 0 || size_t(diskIndex_) >= indexToDisk_.size())
        return std::nullopt;
    return indexToDisk_[size_t(diskIndex_)];
}

} // namespace config
