#include "config/model/SearchList.h"

#include <algorithm>

#include "core/CgiCommand.h"
#include "core/DeviceRequest.h"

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
    progress(1, 0);
    progress(2, int(maxNumber));
    std::vector<uint8_t> reply(kSearchReplyBytes, 0);
    while (out.entries.size() < maxNumber) {
        core::CgiRequest request(core::kCgiGetSearchList);
        request.AddCookie(cookie);
        request.AddTextParam("STATE", out.entries.empty() ? "LAST" : "PREV");
        request.AddIntParam("HDD", diskBit);
        request.AddIntParam("TYPE", type.value_or(8));
        std::fill(reply.begin(), reply.end(), 0);
        uint32_t length = 0;
        if (core::VardoSendCommand(request.GetCommand(), request.GetUrl(), request.GetUrlLength(), nullptr, 0, nullptr,
                                   0, reply.data(), uint32_t(reply.size()), &length, core::kRequestSeconds,
                                   core::kRequestSeconds, 0)
            != 1) {
            progress(4, 0);
            out.entries.clear();
            return out;
        }
        const auto got = parseSearchListReply(std::span<const uint8_t>(reply.data(), length));
        for (const auto& e : got) {
            if (out.entries.size() >= maxNumber)
                break;
            out.entries.push_back(e);
        }
        if (!got.empty())
            progress(3, int(out.entries.size()));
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

} // namespace config
