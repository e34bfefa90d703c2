#pragma once
// The first layout of the main viewer window by model family, video standard and the
// "Image Resolution" setting, and the hand-over of every decoded frame size to the
// family's size-mode updater, which switches the layout when the picture size changes.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace viewer {

// Model families by product code: A 467E/465E/463E, B 412E, C 650C, W 427W/425W/423W.
enum class ModelFamily { Other, F467, F412, F650, F427 };
ModelFamily modelFamilyOf(std::string_view productCode);

// Size modes: 0 N_VGA, 1 N_QVGA, 2 P_VGA, 3 P_QVGA, 4 NTSC small picture with the
// large-picture stream setting, 5 the same for PAL (and the 650C's 160 x 120).
struct LayoutDefault {
    uint16_t layoutMode;
    uint8_t sizeMode;  // current and previous size mode both start here
};

// The default for a model, video standard (0 NTSC, 1 PAL) and resolution setting
// (0, 1, 2; anything else counts as 0). None for a model outside the four families,
// and for the 467E, 412E and 427W families when the standard is neither 0 nor 1 (the
// layout and size mode then stay as they are).
std::optional<LayoutDefault> defaultLayout(std::string_view productCode, int videoStandard, int resolution);

// The AppKernel member: frame size of the last decoded frame and the family's updater.
// The product code and the updater are set on the GUI thread by the main dialog's
// set-up, before the receive thread is started; SetFrameSize then runs on the decode
// thread and the size is read from any thread.
class DisplayLayout {
public:
    // Called on the decode thread after the size is stored, with the family and size.
    using SizeModeUpdater = std::function<void(ModelFamily, uint16_t width, uint16_t height)>;

    DisplayLayout() = default;
    DisplayLayout(const DisplayLayout&) = delete;
    DisplayLayout& operator=(const DisplayLayout&) = delete;

    // The product code of the logged-in device; chooses the family.
    void setProductCode(std::string_view productCode);
    void setSizeModeUpdater(SizeModeUpdater updater) { updater_ = std::move(updater); }

    // Picks the first layout: writes layoutMode and both size modes when the model has
    // a default (see defaultLayout). Returns 1.
    int SetDefaults(int videoStandard, int resolution, uint16_t& layoutMode, uint8_t& sizeMode, uint8_t& prevSizeMode) const;
    // Stores the size (also for a model outside the families) and calls the updater of
    // the family, none for other models. Returns 1.
    int SetFrameSize(uint16_t width, uint16_t height);

    uint16_t frameWidth() const { return width_.load(std::memory_order_relaxed); }
    uint16_t frameHeight() const { return height_.load(std::memory_order_relaxed); }

private:
    std::atomic<uint16_t> width_{0};
    std::atomic<uint16_t> height_{0};
    std::string productCode_;
    ModelFamily family_ = ModelFamily::Other;
    SizeModeUpdater updater_;
};

} // namespace viewer
