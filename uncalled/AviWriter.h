#pragma once
// Two writers of AVI movies from bitmaps, on the RIFF/AVI layer of RiffAvi.h.
// Nothing in the program uses them.
//
// No MPEG-4 encoder is at hand, so both store their frames as uncompressed DIBs
// ('00db' chunks, stream handler "DIB "), every frame a key frame; a file that
// named an MPEG-4 handler over raw bits would not play.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/StringTable.h"
#include "uncalled/RiffAvi.h"

namespace media {

inline constexpr int32_t kEFail = static_cast<int32_t>(0x80004005); // E_FAIL
inline constexpr int32_t kSOk = 0;

// Operator messages of the writers (texts beside their string-table ids).
inline constexpr const char* kTextRenderMovieError = "Error Occured While Rendering the Movie";
inline constexpr const char* kTextErrorCaption = "Error";

// Longest movie file name the writers keep (characters).
inline constexpr size_t kMaxMovieNameChars = 259;

// A device-independent picture in place of a bitmap handle: rows bottom-up, each
// row padded to a multiple of 4 bytes; 1, 4 or 8 bits per pixel carry a palette
// of 0x00RRGGBB entries.
struct Bitmap {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitsPerPixel = 24;
    std::vector<uint32_t> palette;
    std::vector<uint8_t> bits;

    static uint32_t stride(int32_t width, uint16_t bitsPerPixel)
    {
        return static_cast<uint32_t>(((uint64_t(width) * bitsPerPixel + 31) / 32) * 4);
    }
    // Size and depth make sense and the bits hold every row.
    bool isValid() const;
};

// A packed DIB: BITMAPINFOHEADER (one plane, uncompressed; colours used 2^bits for
// 8 bits or fewer, else 0), the palette, then the rows padded to 4 bytes.
// Converts 8-bit (palette), 24-bit and 32-bit pictures to 24 or 32 bits; depths of
// 8 bits or fewer are kept as they are. Empty when the picture is not valid or the
// conversion is not one of those.
std::vector<uint8_t> BitmapToDib(const Bitmap& bitmap, uint16_t bitsPerPixel);

// Message box request: string id, text, caption.
using MovieMessage = std::function<void(uint32_t id, const std::string& text, const std::string& caption)>;

// AVI of bitmaps, opened on the first frame. State 0: failed for good; 1: not yet
// open; 2: open, appending.
class AviBitmapWriter {
public:
    explicit AviBitmapWriter(std::string fileName, MovieMessage messageBox = {});
    ~AviBitmapWriter();
    AviBitmapWriter(const AviBitmapWriter&) = delete;
    AviBitmapWriter& operator=(const AviBitmapWriter&) = delete;

    // Both return 0 (S_OK) or E_FAIL.
    int32_t AppendBitmap(const Bitmap& bitmap);
    int32_t AppendFrame(int32_t width, int32_t height, const uint8_t* bits, uint16_t bitsPerPixel);

    int state() const { return state_; }
    uint32_t frameCount() const { return frame_; }
    // Finishes the file (the destructor does it too); true when it was whole.
    bool close();

private:
    using BitmapHandler = int32_t (AviBitmapWriter::*)(const Bitmap&);
    using FrameHandler = int32_t (AviBitmapWriter::*)(int32_t, int32_t, const uint8_t*, uint16_t);
    int32_t failBitmap(const Bitmap&) { return kEFail; }
    int32_t openBitmap(const Bitmap& bitmap);
    int32_t appendBitmap(const Bitmap& bitmap);
    int32_t failFrame(int32_t, int32_t, const uint8_t*, uint16_t) { return kEFail; }
    int32_t openFrame(int32_t width, int32_t height, const uint8_t* bits, uint16_t bitsPerPixel);
    int32_t appendFrame(int32_t width, int32_t height, const uint8_t* bits, uint16_t bitsPerPixel);
    bool open(const BitmapInfoHeader& format);
    int32_t openFailed();
    int32_t writeBits(const uint8_t* bits, size_t size);

    static const BitmapHandler kBitmapHandlers[3];
    static const FrameHandler kFrameHandlers[3];

    std::string fileName_;
    MovieMessage messageBox_;
    AviFileWriter avi_;
    BitmapInfoHeader format_;
    int state_ = 1;
    uint32_t frame_ = 0;
};

// AVI of bitmaps converted to 32-bit DIBs, with a fixed frame size (-1: the first
// frame sets it) and the frame rate of the first frame.
class AviDibWriter {
public:
    AviDibWriter(std::string fileName, int32_t width = -1, int32_t height = -1);
    virtual ~AviDibWriter();
    AviDibWriter(const AviDibWriter&) = delete;
    AviDibWriter& operator=(const AviDibWriter&) = delete;

    // Appends one frame as a key frame; false when the writer is not usable, the
    // frame has another size than the movie, or anything failed (which makes the
    // writer unusable).
    virtual bool AppendBitmap(const Bitmap& bitmap, float frameRate);
    virtual bool IsOk() const { return ok_; }
    uint32_t frameCount() const { return frame_; }
    bool close();

private:
    bool fail();

    std::string fileName_;
    int32_t width_;
    int32_t height_;
    AviFileWriter avi_;
    bool ok_ = true;
    uint32_t frame_ = 0;
};

} // namespace media
