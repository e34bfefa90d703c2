// The viewer builds many picture names at run time from its tables, so the source
// scan cannot see them: every name a panel button of any device class loads in every
// skin, a channel button of any model, a title-bar button or a window skin must be a
// generated bitmap, and since buttons draw 1:1 it must have its button's size. A file
// that buttons of several sizes share has the size of the smallest of them, so that
// no button shows it cut off.
#include <gtest/gtest.h>

#include "core/SkinManifest.h"
#include "viewer/ChannelBar.h"
#include "viewer/model/LayoutTable.h"
#include "viewer/model/PanelTable.h"

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

using namespace viewer;

namespace {

class PanelNames {
public:
    // A picture shown on a button of w x h (0 x 0: a size this test does not know).
    void use(std::string name, int w, int h, const std::string& where)
    {
        std::replace(name.begin(), name.end(), '/', '\\');
        Use& u = m_uses[name];
        if (u.where.empty())
            u.where = where;
        if (w > 0)
            u.sizes.insert({w, h});
    }

    void useButton(const PanelButton& b, const std::string& where)
    {
        const PanelBitmapNames& n = *b.bitmaps;
        for (int k = 0; k < kSkinSlotCount; ++k) {
            const PanelRect& r = b.rects[static_cast<size_t>(k)];
            const int w = r.right - r.left;
            const int h = r.bottom - r.top;
            const std::string at = where + " slot " + std::to_string(k);
            if (b.style != kPanelStylePush) {
                const size_t o = k >= 2 ? 6 : 0; // N skins: names 0-3, P skins: 6-9
                for (size_t i = 0; i < 4; ++i)
                    use(n[o + i], w, h, at);
            } else if (b.flags & PanelOneImage) {
                use(n[static_cast<size_t>(3 * k + 2)], w, h, at);
            } else {
                use(n[static_cast<size_t>(3 * k)], w, h, at);
                use(n[static_cast<size_t>(3 * k + 1)], w, h, at);
            }
        }
    }

    std::vector<std::string> faults() const
    {
        std::map<std::string, const skin::SkinBitmap*> manifest;
        for (const auto& e : skin::skinManifest())
            manifest[e.path] = &e;
        std::vector<std::string> out;
        for (const auto& [name, u] : m_uses) {
            const auto it = manifest.find(name);
            if (it == manifest.end()) {
                out.push_back(name + " is not generated (" + u.where + ")");
                continue;
            }
            if (u.sizes.empty())
                continue;
            int w = 1 << 30, h = 1 << 30;
            for (const auto& [uw, uh] : u.sizes) {
                w = std::min(w, uw);
                h = std::min(h, uh);
            }
            if (it->second->width != w || it->second->height != h) {
                std::ostringstream s;
                s << name << " is " << it->second->width << " x " << it->second->height << ", its button " << w << " x "
                  << h << " (" << u.where << ")";
                out.push_back(s.str());
            }
        }
        return out;
    }

    size_t count() const { return m_uses.size(); }

private:
    struct Use {
        std::set<std::pair<int, int>> sizes;
        std::string where;
    };
    std::map<std::string, Use> m_uses;
};

PanelRect rectOf(int entry, int slot) { return panelButton(0, entry).rects[static_cast<size_t>(slot)]; }

} // namespace

TEST(RuntimeSkinNames, EveryPanelPictureIsGeneratedInItsButtonSize)
{
    PanelNames names;
    for (int c = 0; c < kDeviceClassCount; ++c) {
        for (int e = 0; e < kPanelEntryCount; ++e) {
            const PanelButton& b = panelButton(c, e);
            if ((b.flags & (PanelEnabled | PanelShown)) && b.bitmaps != nullptr)
                names.useButton(b, "class " + std::to_string(c) + " entry " + std::to_string(e));
        }
    }
    // The pictures that turbo and the re-layout switch the same buttons to.
    for (int slot = 0; slot < kSkinSlotCount; ++slot) {
        const std::string_view skin = skinName(slot);
        const char* dirs[] = {"LEFT", "UP", "DOWN", "RIGHT"};
        const int entries[] = {54, 55, 57, 58};
        for (int i = 0; i < 4; ++i) {
            const PanelRect r = rectOf(entries[i], slot);
            for (bool over : {false, true}) {
                names.use(turboArrowBitmap(skin, dirs[i], over), r.right - r.left, r.bottom - r.top, "turbo arrow");
                names.use(normalArrowBitmap(skin, dirs[i], over), r.right - r.left, r.bottom - r.top, "arrow");
            }
        }
        for (int e = 30; e <= 33; ++e) {
            const PanelRect r = rectOf(e, slot);
            for (bool turbo : {false, true})
                for (bool pressed : {false, true})
                    names.use(zoomFocusBitmap(e, turbo, pressed), r.right - r.left, r.bottom - r.top, "zoom, focus");
        }
        for (bool expand : {false, true})
            for (bool over : {false, true})
                names.use(foldButtonBitmap(skin, expand, over), 0, 0, "fold button");
    }

    EXPECT_GT(names.count(), 200u);
    for (const std::string& fault : names.faults())
        ADD_FAILURE() << fault;
}

TEST(RuntimeSkinNames, ChannelTitleBarAndWindowPicturesAreGenerated)
{
    PanelNames names;
    for (const char* product : {"467E", "465E", "463E", "412E"}) {
        int count = 0;
        const ChannelButtonEntry* table = channelTable(product, &count);
        for (int i = 0; i < count; ++i) {
            const ChannelButtonEntry& e = table[i];
            const std::string where = std::string(product) + " channel entry " + std::to_string(i);
            for (const std::string* name : {&e.imageOn, &e.imageOnOver, &e.imageOff, &e.imageOffOver})
                names.use(*name, e.width, e.height, where);
        }
    }
    for (std::string_view flat : kTitleBarBitmaps) {
        names.use(std::string(flat), 0, 0, "title bar");
        names.use(std::string(flat.substr(0, flat.size() - 4)) + "_a.bmp", 0, 0, "title bar");
    }
    for (int slot = 0; slot < 6; ++slot) {
        const SkinBitmaps& b = skinBitmaps(slot);
        for (std::string_view name : {b.background, b.backgroundExpanded, b.statusBar})
            names.use(std::string(name), 0, 0, "skin slot " + std::to_string(slot));
    }
    EXPECT_GT(names.count(), 20u);
    for (const std::string& fault : names.faults())
        ADD_FAILURE() << fault;
}
