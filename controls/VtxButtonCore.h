#pragma once
// The state machine of the skinned bitmap button, without any widget: which image
// the button shows for its style word, press, hover and current-image state, and
// the three image loaders. CVtxButton (VtxButton.h) is a thin view over it.
//
// Every operation that changes the face records the image to show in shown();
// the view paints that image 1:1 from its top-left corner. An image that was never
// loaded, or an index beyond the image list, resolves to no image: nothing is drawn.

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Bits of the style word m_wStyle.
enum VtxButtonStyle : uint16_t {
    VBS_HOVER = 0x01,        // focus image while hovered, flat image otherwise
    VBS_PUSH = 0x02,         // selected image while held down, flat image after release
    VBS_THREE_STATE = 0x04,  // image chosen by SetState: 1 flat, 2 focus, 3 selected
    VBS_CYCLE = 0x08,        // each press: flat, focus, selected, flat ...
    VBS_IMAGE_CLICK = 0x10,  // image list with hover images; each press shows the next
    VBS_PUSH_HOVER = 0x20,   // VBS_PUSH plus the focus image while hovered
    VBS_IMAGE_SELECT = 0x40, // image list with hover images; the owner picks the image
    VBS_SINGLE = 0x80,       // one image, always shown
};

// Names an image slot of the button; resolving it yields the image or none.
struct VtxImageRef {
    enum Slot : uint8_t { None, Flat, Focus, Selected, Normal, Hover };
    Slot slot = None;
    int index = 0; // for Normal and Hover: entry of the image list

    friend bool operator==(const VtxImageRef&, const VtxImageRef&) = default;
};

class VtxButtonCore {
public:
    // Reads one image file; a null image means the file did not load.
    using ImageLoader = std::function<QImage(const std::string& path)>;

    explicit VtxButtonCore(ImageLoader loader);

    // --- loaders (1 on success, 0 at the first file that does not load) ---
    int LoadButtonBitmap(const std::string& path, uint16_t style);
    int LoadButtonBitmap(uint16_t count, const std::vector<std::pair<std::string, std::string>>& pairs, uint16_t style);
    int LoadButtonBitmap(std::string flat, std::string focus, std::string selected, uint16_t style);

    // --- events; each returns true when the face changed (a blit) ---
    bool mouseMove(int x, int y, int width, int height);
    bool mouseLeave();
    bool leftButtonDown();
    bool leftButtonUp();
    // A draw request of the window system: the face of the style table.
    void drawItem();

    // 1; -1 without an image list; for -1 the index before the current one.
    int SetCurrentImage(int index);
    // Steps the image list back (wrapping); 0 and nothing else without an image list.
    int PreviousImage();
    // VBS_THREE_STATE: 1 flat, 2 focus, 3 selected; another value shows no image.
    int SetState(int state);

    // The image the style table picks (what drawItem shows).
    VtxImageRef drawItemFace() const;
    // The face on the screen since the last blit or draw request.
    VtxImageRef shown() const { return m_shown; }
    // The image a reference names, or nullptr when it was never loaded or lies
    // outside the image list.
    const QImage* resolve(VtxImageRef ref) const;

    uint16_t style() const { return m_wStyle; }
    bool imagesLoaded() const { return m_bImagesLoaded; }
    bool released() const { return m_bReleased; }
    bool hovering() const { return m_bHovering; }
    uint16_t currentImage() const { return m_wCurrentImage; }
    uint16_t imageCount() const { return m_wImageCount; }
    bool hasImageList() const { return !m_phImages.empty(); }

private:
    bool hasHoverBit() const;
    bool blit(VtxImageRef ref);
    void releaseImageLists();
    void clampCurrentImage();
    QImage load(const std::string& path) const;

    ImageLoader m_loader;
    QImage m_hFlatBitmap;
    QImage m_hFocusBitmap;
    QImage m_hSelectedBitmap;
    bool m_bHovering = false;
    uint16_t m_wStyle = 0;
    bool m_bImagesLoaded = false;
    bool m_bReleased = true;
    uint16_t m_wCurrentImage = 0;
    uint16_t m_wImageCount = 0;
    std::vector<QImage> m_phImages;      // empty: no image list
    std::vector<QImage> m_phHoverImages; // filled only by the image-pair loader
    VtxImageRef m_shown;
};
