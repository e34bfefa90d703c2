#pragma once
// A page of the sheet built on its own: the model slot, the sheet's setup and the
// local settings it would be handed, owned here so they outlive the page.

#include "config/gui/ConfigPage.h"
#include "config/gui/ConfigSheet.h"

namespace configtest {

template <class M>
struct PageHarness {
    PageHarness(const config::DeviceIdentity& device, const typename M::Values& values)
    {
        slot.baseline = values;
        slot.values = values;
        setup.device = device;
        context.device = device;
        context.family = config::familyOf(device.productId);
        context.sections = &setup.sections;
        context.local = &setup.local;
        context.setup = &setup;
        context.model = &slot;
    }
    config::PageModelSlot<M> slot;
    config::SheetSetup setup;
    config::PageContext context;
};

} // namespace configtest
