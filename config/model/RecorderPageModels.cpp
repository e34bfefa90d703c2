/*
 * Supplies the device's command sender and the current cookie to the four-argument sendRequests,
 * and instantiates the page template for both requests.
 */
#include "config/model/RecorderPageModels.h"

#include "core/LoginReplies.h"

namespace config {

template <class Request>
bool RequestPageModel<Request>::sendRequests(const Values& edited, const Values& baseline)
{
    return sendRequests(edited, baseline, deviceCommandSender(), core::CurrentCookie());
}

template struct RequestPageModel<DvrDateRequest>;
template struct RequestPageModel<RecordSettingRequest>;

} // namespace config
