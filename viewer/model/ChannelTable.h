#pragma once
// The channel bar's tables and requests, without its buttons: each model's
// channel-button table and geometry, the channel switch ("/SetChannel.cgi") and the
// camera slave list ("/PTZReset.cgi") with its reply parser. The bar itself
// (viewer/ChannelBar.h) places the buttons and calls these.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {
struct AppKernel;
struct ReplyStatus;
} // namespace core

namespace viewer {

// One entry of a model's channel-button table.
struct ChannelButtonEntry {
    uint16_t width, height;
    uint32_t kind; // 1 channel button, 2 scroll left, 4 scroll right
    uint16_t controlId;
    std::string imageOn, imageOnOver, imageOff, imageOffOver; // image 0 (shown channel) and image 1
};

inline constexpr uint32_t kChannelKindButton = 1;
inline constexpr uint32_t kChannelKindLeft = 2;
inline constexpr uint32_t kChannelKindRight = 4;
inline constexpr int kChannelFirstId = 8410;
inline constexpr int kChannelScrollLeftId = 8427;
inline constexpr int kChannelScrollRightId = 8428;
inline constexpr int kChannelButtonTop = 32;
inline constexpr int kChannelArrowTop = 37;

struct ChannelGeometry {
    int xStart, xLimitSmall, xLimitLarge, stepSmall, stepLarge;
};

// The channel-button table of a 467E-family model (19, 11 or 7 entries), empty for
// other products; and its geometry.
const ChannelButtonEntry* channelTable(std::string_view productId, int* count);
ChannelGeometry channelGeometry(std::string_view productId);

// "/SetChannel.cgi" with the channel, for the models that switch channels (467E
// family with MULTICH, 412E; others send nothing and succeed). 1, or 0 after a
// failed request, with the status of a reply other than 200 in *status when given.
int SendSetChannelRequest(core::AppKernel& kernel, uint8_t channel, core::ReplyStatus* status = nullptr);

// "/PTZReset.cgi": on a 467E-family device with MULTICH rebuilds the camera target
// list from the reply (the recorder itself, then each reported slave as a master).
// 1, or 0 after a failed request (the list is unchanged; the caller shows 4065).
int RefreshPtzSlaveList(core::AppKernel& kernel);
// The slave items of a "/PTZReset.cgi" reply, in order: SLAVENUM, then SID, STYPE
// and SPROTOCOL per slave, read onward. A missing SID or STYPE repeats the slave
// before it (0 for the first slave).
struct PtzSlaveItem {
    uint8_t id;
    uint8_t deviceClass;
};
std::vector<PtzSlaveItem> ParsePtzResetReply(std::string_view reply);

} // namespace viewer
