/*
 * Maps a product code to its sheet family by asking the core model tests in turn; a code that none
 * accepts gives None.
 */
#include "config/model/Family.h"

#include "core/DeviceModels.h"

namespace config {

Family familyOf(std::string_view productId)
{
    if (core::IsModel467Family(productId))
        return Family::A;
    if (core::IsModel412(productId))
        return Family::B;
    if (core::IsModel650(productId))
        return Family::C;
    if (core::IsModel427Family(productId))
        return Family::W;
    return Family::None;
}

} // namespace config
