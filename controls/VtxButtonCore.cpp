/*
 * Decides which bitmap a button shows, without drawing anything. Loading fills either the indexed
 * lists or the three single bitmaps, and the style word is stored only once a load has fully
 * succeeded. The shown face is kept as a slot and index, not as an image, so after a reload
 * resolve looks it up in the new images. Mouse and setter calls record a face directly; drawItem
 * replaces it with the one computed from style and state.
 */
#include "controls/VtxButtonCore.h"

#include <utility>

VtxButtonCore::VtxButtonCore(ImageLoader loader) : m_loader(std::move(loader)) {}

// Without a loader each load gives a null image, which the callers treat as a failed load.
QImage VtxButtonCore::load(const std::string& path) const { return m_loader ? m_loader(path) : QImage(); }

void VtxButtonCore::releaseImageLists()
{
    m_phImages.clear();
    m_phHoverImages.clear();
}

// After a reload with fewer images the kept index could lie past the new list;
// it is pulled back to the last entry so that no later draw reads beyond it.
void VtxButtonCore::clampCurrentImage()
{
    // With index 4 kept and 2 entries now, the index becomes 1; an empty list gives 0.
    const size_t entries = m_phImages.size();
    if (entries == 0)
        m_wCurrentImage = 0;
    else if (m_wCurrentImage >= entries)
        m_wCurrentImage = static_cast<uint16_t>(entries - 1);
}

int VtxButtonCore::LoadButtonBitmap(const std::string& path, uint16_t style)
{
    releaseImageLists();
    m_phImages.resize(1);
    clampCurrentImage();
    m_phImages[0] = load(path);
    if (m_phImages[0].isNull())
        return 0;
    m_wStyle = style;
    // The count stays 0 although the list has one entry, so SetCurrentImage accepts no index and
    // PreviousImage returns 0: a single picture has nothing to step through.
    m_wImageCount = 0;
    m_bImagesLoaded = true;
    return 1;
}

int VtxButtonCore::LoadButtonBitmap(uint16_t count, const std::vector<std::pair<std::string, std::string>>& pairs,
                                    uint16_t style)
{
    releaseImageLists();
    m_wImageCount = count;
    m_phImages.resize(count);
    m_phHoverImages.resize(count);
    clampCurrentImage();
    for (uint16_t i = 0; i < count; ++i) {
        // With a count of 3 and two pairs, both pairs are loaded and the call then returns 0,
        // leaving the earlier style in force.
        if (i >= pairs.size())
            return 0;
        m_phImages[i] = load(pairs[i].first);
        if (m_phImages[i].isNull())
            return 0;
        m_phHoverImages[i] = load(pairs[i].second);
        if (m_phHoverImages[i].isNull())
            return 0;
    }
    m_wStyle = style;
    m_bImagesLoaded = true;
    return 1;
}

int VtxButtonCore::LoadButtonBitmap(std::string flat, std::string focus, std::string selected, uint16_t style)
{
    // All three are cleared first, so a load that stops at the focus bitmap leaves the later slots
    // null instead of mixing old and new images.
    m_hFlatBitmap = QImage();
    m_hFocusBitmap = QImage();
    m_hSelectedBitmap = QImage();
    m_hFlatBitmap = load(flat);
    if (m_hFlatBitmap.isNull())
        return 0;
    m_hFocusBitmap = load(focus);
    if (m_hFocusBitmap.isNull())
        return 0;
    m_hSelectedBitmap = load(selected);
    if (m_hSelectedBitmap.isNull())
        return 0;
    m_wStyle = style;
    m_bImagesLoaded = true;
    return 1;
}

bool VtxButtonCore::blit(VtxImageRef ref)
{
    // Returns true even when the face is the same as before, so handlers can pass it on as their
    // request for a repaint.
    m_shown = ref;
    return true;
}

VtxImageRef VtxButtonCore::drawItemFace() const
{
    // Style bits can be combined, so the order of the tests is their precedence: the first match
    // decides.
    const uint16_t s = m_wStyle;
    const auto pushFace = [this] { return VtxImageRef{m_bReleased ? VtxImageRef::Flat : VtxImageRef::Selected, 0}; };
    if (s & VBS_SINGLE)
        return {VtxImageRef::Normal, 0};
    if (s & VBS_THREE_STATE) {
        // Counts from 1, as SetState stores it, while the cycle style below counts from 0: index 1
        // is the flat face here and the focus face there. Other values show nothing.
        switch (m_wCurrentImage) {
        case 1: return {VtxImageRef::Flat, 0};
        case 2: return {VtxImageRef::Focus, 0};
        case 3: return {VtxImageRef::Selected, 0};
        default: return {};
        }
    }
    if (s & (VBS_PUSH | VBS_PUSH_HOVER))
        return pushFace();
    if (s & VBS_CYCLE) {
        switch (m_wCurrentImage) {
        case 0: return {VtxImageRef::Flat, 0};
        case 1: return {VtxImageRef::Focus, 0};
        case 2: return {VtxImageRef::Selected, 0};
        default: return {};
        }
    }
    if (s & (VBS_IMAGE_CLICK | VBS_IMAGE_SELECT))
        return {VtxImageRef::Normal, m_wCurrentImage};
    return pushFace();
}

void VtxButtonCore::drawItem() { m_shown = drawItemFace(); }

const QImage* VtxButtonCore::resolve(VtxImageRef ref) const
{
    const QImage* image = nullptr;
    switch (ref.slot) {
    case VtxImageRef::None: return nullptr;
    case VtxImageRef::Flat: image = &m_hFlatBitmap; break;
    case VtxImageRef::Focus: image = &m_hFocusBitmap; break;
    case VtxImageRef::Selected: image = &m_hSelectedBitmap; break;
    case VtxImageRef::Normal:
    case VtxImageRef::Hover: {
        const auto& list = ref.slot == VtxImageRef::Normal ? m_phImages : m_phHoverImages;
        // A recorded index can outlive the list it was made for, so it is checked at each lookup.
        if (ref.index < 0 || static_cast<size_t>(ref.index) >= list.size())
            return nullptr;
        image = &list[static_cast<size_t>(ref.index)];
        break;
    }
    }
    return image && !image->isNull() ? image : nullptr;
}

bool VtxButtonCore::hasHoverBit() const
{
    return m_wStyle & (VBS_HOVER | VBS_IMAGE_CLICK | VBS_IMAGE_SELECT | VBS_PUSH_HOVER);
}

bool VtxButtonCore::mouseMove(int x, int y, int width, int height)
{
    if (m_bHovering || !hasHoverBit())
        return false;
    // Qt also sends moves from outside while a mouse button is held. At width 20, x from 0 to 19
    // counts as inside.
    if (x < 0 || y < 0 || x > width - 1 || y > height - 1)
        return false;
    m_bHovering = true;
    if (m_wStyle & (VBS_IMAGE_CLICK | VBS_IMAGE_SELECT))
        return blit({VtxImageRef::Hover, m_wCurrentImage});
    return blit({VtxImageRef::Focus, 0});
}

bool VtxButtonCore::mouseLeave()
{
    if (!m_bHovering || !hasHoverBit())
        return false;
    m_bHovering = false;
    if (m_wStyle & (VBS_IMAGE_CLICK | VBS_IMAGE_SELECT))
        return blit({VtxImageRef::Normal, m_wCurrentImage});
    // Also while a push button is still held down.
    return blit({VtxImageRef::Flat, 0});
}

bool VtxButtonCore::leftButtonDown()
{
    if (m_wStyle & (VBS_PUSH | VBS_PUSH_HOVER)) {
        if (!m_bReleased)
            return false; // the release was lost outside the window
        m_bReleased = false;
        return blit({VtxImageRef::Selected, 0});
    }
    if (m_wStyle & VBS_CYCLE) {
        // Steps 0, 1, 2 and back to 0, with the same faces as the cycle table in drawItemFace, so
        // a later redraw keeps the picture.
        switch (m_wCurrentImage) {
        case 0: m_wCurrentImage = 1; return blit({VtxImageRef::Focus, 0});
        case 1: m_wCurrentImage = 2; return blit({VtxImageRef::Selected, 0});
        default: m_wCurrentImage = 0; return blit({VtxImageRef::Flat, 0});
        }
    }
    if (m_wStyle & VBS_IMAGE_CLICK) {
        // Three images run 0, 1, 2, 0; a count of 0 or 1 stays at 0. The normal image is shown
        // although the pointer is over the button, and the hover image returns only after a leave
        // and a new entry.
        if (m_wCurrentImage + 1 < m_wImageCount)
            ++m_wCurrentImage;
        else
            m_wCurrentImage = 0;
        return blit({VtxImageRef::Normal, m_wCurrentImage});
    }
    return false;
}

bool VtxButtonCore::leftButtonUp()
{
    if ((m_wStyle & (VBS_PUSH | VBS_PUSH_HOVER)) && !m_bReleased) {
        m_bReleased = true;
        return blit({VtxImageRef::Flat, 0});
    }
    return false;
}

int VtxButtonCore::SetCurrentImage(int index)
{
    // A question only: the previous index is returned and nothing changes. With 5 images, current
    // 0 gives 4 and current 3 gives 2.
    if (index == -1)
        return m_wCurrentImage == 0 ? m_wImageCount - 1 : m_wCurrentImage - 1;
    // An index out of range keeps the current image, which is still shown again and answered with
    // 1 if there is a list.
    if (index >= 0 && index < m_wImageCount)
        m_wCurrentImage = static_cast<uint16_t>(index);
    if (!hasImageList())
        return -1;
    blit({VtxImageRef::Normal, m_wCurrentImage});
    return 1;
}

int VtxButtonCore::PreviousImage()
{
    // Without an image list (or with a single image) there is nothing to step to;
    // stepping back from 0 would otherwise wrap the 16-bit index to 65535.
    if (!hasImageList() || m_wImageCount == 0)
        return 0;
    m_wCurrentImage = m_wCurrentImage == 0 ? m_wImageCount - 1 : m_wCurrentImage - 1;
    blit({VtxImageRef::Normal, m_wCurrentImage});
    return 1;
}

int VtxButtonCore::SetState(int state)
{
    switch (state) {
    case 1: blit({VtxImageRef::Flat, 0}); break;
    case 2: blit({VtxImageRef::Focus, 0}); break;
    case 3: blit({VtxImageRef::Selected, 0}); break;
    default: blit({}); return 1;
    }
    // Stored as 1 to 3 so that drawItem finds the same face under the three-state style. An
    // unknown state has returned above, blanking the face but keeping the index.
    m_wCurrentImage = static_cast<uint16_t>(state);
    return 1;
}
