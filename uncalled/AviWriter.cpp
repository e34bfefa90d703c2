/*
 * Turns pictures into uncompressed DIB frames and writes them as a video stream through
 * AviFileWriter. AviBitmapWriter keeps a state that indexes its handler tables: the first append
 * opens the file and fixes the format, later ones must match it, and a failed opening ends the
 * writer for good. AviDibWriter first converts each picture to 32 bits with BitmapToDib, and its
 * first frame fixes the movie's size and rate. Both count a frame after it has been written and
 * finish the file in close, which their destructors also call.
 */
#include "uncalled/AviWriter.h"

#include "core/StringTable.h"

#include <cstring>

namespace media {

using namespace recordio;

namespace {
constexpr int32_t kMaxSide = 32768; // larger pictures are refused (sizes stay far from overflow)

uint64_t imageBytes(int32_t width, int32_t height, uint16_t bitsPerPixel)
{
    // The stride is already padded to 4 bytes: a row of 3 pixels at 24 bits takes 12 bytes, not 9,
    // so two rows take 24.
    return uint64_t(Bitmap::stride(width, bitsPerPixel)) * static_cast<uint32_t>(height);
}

bool depthOk(uint16_t bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32; }
} // namespace

bool Bitmap::isValid() const
{
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || !depthOk(bitsPerPixel))
        return false;
    // A palette may be shorter than the depth allows but not longer: at most 2, 16 or 256 entries
    // for 1, 4 or 8 bits.
    if (bitsPerPixel <= 8 && palette.size() > (size_t(1) << bitsPerPixel))
        return false;
    return bits.size() >= imageBytes(width, height, bitsPerPixel);
}

std::vector<uint8_t> BitmapToDib(const Bitmap& bitmap, uint16_t bitsPerPixel)
{
    if (!bitmap.isValid() || !depthOk(bitsPerPixel))
        return {};
    const uint16_t from = bitmap.bitsPerPixel;
    const bool same = from == bitsPerPixel;
    // 24 and 32 bits convert both ways and 8 bits widens through its palette; 1, 4 and 16 bits
    // pass at their own depth or not at all.
    const bool widen = (bitsPerPixel == 24 || bitsPerPixel == 32) && (from == 8 || from == 24 || from == 32);
    if (!same && !widen)
        return {};
    BitmapInfoHeader h;
    h.width = bitmap.width;
    h.height = bitmap.height;
    h.bitCount = bitsPerPixel;
    h.sizeImage = static_cast<uint32_t>(imageBytes(bitmap.width, bitmap.height, bitsPerPixel));
    h.colorsUsed = bitsPerPixel <= 8 ? (1u << bitsPerPixel) : 0;
    const size_t paletteBytes = 4 * size_t(h.colorsUsed);
    // The zero fill is relied on: palette entries the picture lacks and the padding at the end of
    // converted rows are not written later. At 8 bits the palette always takes 4 * 256 = 1024
    // bytes, however few entries are given.
    std::vector<uint8_t> dib(BitmapInfoHeader::kSize + paletteBytes + h.sizeImage, 0);
    h.store(dib.data());
    uint8_t* pal = dib.data() + BitmapInfoHeader::kSize;
    for (size_t k = 0; k < bitmap.palette.size() && k < h.colorsUsed; ++k)
        putU32(pal + 4 * k, bitmap.palette[k] & 0xFFFFFF); // blue, green, red, 0
    uint8_t* out = pal + paletteBytes;
    const uint32_t inStride = Bitmap::stride(bitmap.width, from);
    const uint32_t outStride = Bitmap::stride(bitmap.width, bitsPerPixel);
    for (int32_t y = 0; y < bitmap.height; ++y) {
        const uint8_t* src = bitmap.bits.data() + size_t(y) * inStride;
        uint8_t* dst = out + size_t(y) * outStride;
        if (same) {
            // Equal depths give equal strides, so the whole row goes over at once, padding
            // included.
            std::memcpy(dst, src, inStride);
            continue;
        }
        const int outBytes = bitsPerPixel / 8;
        for (int32_t x = 0; x < bitmap.width; ++x) {
            uint8_t b = 0, g = 0, r = 0;
            if (from == 8) {
                // An index past the end of the palette becomes black instead of a read outside it.
                // The entry is split from its low byte up: 0x00FF8000 gives blue 0x00, green 0x80,
                // red 0xFF.
                const uint32_t c = src[x] < bitmap.palette.size() ? bitmap.palette[src[x]] : 0;
                b = static_cast<uint8_t>(c);
                g = static_cast<uint8_t>(c >> 8);
                r = static_cast<uint8_t>(c >> 16);
            } else {
                // Both depths store blue, green, red first, so they differ here just in the step
                // of 3 or 4 bytes; a fourth source byte is dropped.
                const uint8_t* p = src + size_t(x) * (from / 8);
                b = p[0];
                g = p[1];
                r = p[2];
            }
            uint8_t* q = dst + size_t(x) * static_cast<size_t>(outBytes);
            q[0] = b;
            q[1] = g;
            q[2] = r;
            if (outBytes == 4)
                q[3] = 0;
        }
    }
    return dib;
}

// ---------------------------------------------------------------- AviBitmapWriter

const AviBitmapWriter::BitmapHandler AviBitmapWriter::kBitmapHandlers[3] = {
    &AviBitmapWriter::failBitmap, &AviBitmapWriter::openBitmap, &AviBitmapWriter::appendBitmap};
// Both tables are indexed by state_, so their order must stay failed, not yet open, appending; a
// new state needs an entry in each.
const AviBitmapWriter::FrameHandler AviBitmapWriter::kFrameHandlers[3] = {
    &AviBitmapWriter::failFrame, &AviBitmapWriter::openFrame, &AviBitmapWriter::appendFrame};

AviBitmapWriter::AviBitmapWriter(std::string fileName, MovieMessage messageBox)
    : fileName_(std::move(fileName)), messageBox_(std::move(messageBox))
{
    // A name longer than the writer keeps would be cut into another file's name.
    if (fileName_.empty() || fileName_.size() > kMaxMovieNameChars)
        state_ = 0;
}

AviBitmapWriter::~AviBitmapWriter() { close(); }

bool AviBitmapWriter::close() { return avi_.isOpen() ? avi_.close() : false; }

int32_t AviBitmapWriter::AppendBitmap(const Bitmap& bitmap) { return (this->*kBitmapHandlers[state_])(bitmap); }

int32_t AviBitmapWriter::AppendFrame(int32_t width, int32_t height, const uint8_t* bits, uint16_t bitsPerPixel)
{
    return (this->*kFrameHandlers[state_])(width, height, bits, bitsPerPixel);
}

// Setting state_ to 0 sends later appends to the fail handlers, which return kEFail without
// another message, so the operator sees this one once.
int32_t AviBitmapWriter::openFailed()
{
    avi_.close();
    state_ = 0;
    if (messageBox_)
        messageBox_(core::IDS_MOVIE_RENDER_FAILED, kTextRenderMovieError, kTextErrorCaption);
    return kEFail;
}

bool AviBitmapWriter::open(const BitmapInfoHeader& format)
{
    format_ = format;
    if (!avi_.open(fileName_))
        return false;
    AviStreamInfo info;
    info.type = fourCC("vids");
    info.handler = fourCC("DIB ");
    // Rate divided by scale gives the frames per second, so this movie plays one frame each
    // second.
    info.scale = 1;
    info.rate = 1;
    info.quality = 0xFFFFFFFF;
    // The frame's bits at 32 bits per pixel at most: the largest chunk the movie holds.
    info.suggestedBufferSize = static_cast<uint32_t>(4ull * uint32_t(format.width) * uint32_t(format.height));
    info.right = static_cast<int16_t>(format.width);
    info.bottom = static_cast<int16_t>(format.height);
    info.name = "Video Stream";
    std::vector<uint8_t> strf(BitmapInfoHeader::kSize);
    format.store(strf.data());
    if (!avi_.setFormat(info, strf))
        return false;
    // Appending starts only once the file is open and has taken the format. On an earlier return
    // the callers go through openFailed, which closes the file.
    state_ = 2;
    return true;
}

int32_t AviBitmapWriter::openBitmap(const Bitmap& bitmap)
{
    if (!bitmap.isValid() || bitmap.bitsPerPixel < 16) // the stream format carries no palette
        return openFailed();
    BitmapInfoHeader f;
    f.width = bitmap.width;
    f.height = bitmap.height;
    f.bitCount = bitmap.bitsPerPixel;
    f.sizeImage = static_cast<uint32_t>(imageBytes(bitmap.width, bitmap.height, bitmap.bitsPerPixel));
    if (!open(f))
        return openFailed();
    return appendBitmap(bitmap);
}

int32_t AviBitmapWriter::appendBitmap(const Bitmap& bitmap)
{
    // A picture that does not match is just refused: state_ stays 2, and a later one that fits can
    // still be appended. The first picture has no such second chance, as openBitmap ends the
    // writer.
    if (!bitmap.isValid() || bitmap.width != format_.width || bitmap.height != format_.height
        || bitmap.bitsPerPixel != format_.bitCount)
        return kEFail;
    return writeBits(bitmap.bits.data(), format_.sizeImage);
}

int32_t AviBitmapWriter::openFrame(int32_t width, int32_t height, const uint8_t* bits, uint16_t bitsPerPixel)
{
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || bitsPerPixel < 16
        || !depthOk(bitsPerPixel) || !bits)
        return openFailed();
    BitmapInfoHeader f;
    f.width = width;
    f.height = height;
    f.bitCount = bitsPerPixel;
    // width × height × bits / 8: the given bits are packed rows without padding.
    f.sizeImage = static_cast<uint32_t>(uint64_t(width) * uint32_t(height) * bitsPerPixel / 8);
    if (!open(f))
        return openFailed();
    return appendFrame(width, height, bits, bitsPerPixel);
}

int32_t AviBitmapWriter::appendFrame(int32_t width, int32_t height, const uint8_t* bits, uint16_t bitsPerPixel)
{
    // The caller's buffer is read for one frame of the movie's format, so it must be that format.
    if (!bits || width != format_.width || height != format_.height || bitsPerPixel != format_.bitCount)
        return kEFail;
    // No length comes with the pointer: format_.sizeImage bytes are read from it, so the caller's
    // buffer must hold that many.
    return writeBits(bits, format_.sizeImage);
}

int32_t AviBitmapWriter::writeBits(const uint8_t* bits, size_t size)
{
    if (!avi_.writeFrame(bits, size, true))
        return kEFail;
    ++frame_;
    return kSOk;
}

// ---------------------------------------------------------------- AviDibWriter

AviDibWriter::AviDibWriter(std::string fileName, int32_t width, int32_t height)
    : fileName_(std::move(fileName)), width_(width), height_(height)
{
    if (fileName_.empty() || fileName_.size() > kMaxMovieNameChars)
        ok_ = false;
}

AviDibWriter::~AviDibWriter() { close(); }

bool AviDibWriter::close() { return avi_.isOpen() ? avi_.close() : false; }

// Ends the writer for good and returns false, so that callers can leave with its result.
bool AviDibWriter::fail()
{
    ok_ = false;
    avi_.close();
    return false;
}

bool AviDibWriter::AppendBitmap(const Bitmap& bitmap, float frameRate)
{
    if (!ok_)
        return false;
    // The conversion comes before the size test, so an invalid, 1-, 4- or 16-bit picture ends the
    // writer whatever its size.
    const std::vector<uint8_t> dib = BitmapToDib(bitmap, 32);
    if (dib.empty())
        return fail();
    // Each side is tested by itself: with width 640 and height -1, a first picture 640 wide may
    // have any height, which then becomes fixed.
    if ((width_ != -1 && bitmap.width != width_) || (height_ != -1 && bitmap.height != height_))
        return false; // refused; the movie goes on
    // A 32-bit DIB has no palette, so everything after the header is pixels.
    const size_t image = dib.size() - BitmapInfoHeader::kSize;
    if (!avi_.hasFormat()) {
        width_ = bitmap.width;
        height_ = bitmap.height;
        if (!avi_.open(fileName_, true))
            return fail();
        AviStreamInfo info;
        info.type = fourCC("vids");
        info.handler = fourCC("DIB ");
        info.scale = 100;
        // With scale 100 the rate keeps two decimals: 25 frames per second become 2500 / 100. A
        // zero, negative or out-of-range value falls back to rate 1, one frame in 100 seconds. The
        // frameRate of later frames is ignored.
        const double rate = frameRate > 0 ? double(frameRate) * 100.0 : 0.0;
        info.rate = rate >= 1.0 && rate < 4e9 ? static_cast<uint32_t>(rate) : 1;
        info.suggestedBufferSize = static_cast<uint32_t>(image);
        info.right = static_cast<int16_t>(width_);
        info.bottom = static_cast<int16_t>(height_);
        const std::vector<uint8_t> strf(dib.begin(), dib.begin() + BitmapInfoHeader::kSize);
        if (!avi_.setFormat(info, strf))
            return fail();
    }
    if (!avi_.writeFrame(dib.data() + BitmapInfoHeader::kSize, image, true))
        return fail();
    ++frame_;
    return true;
}

} // namespace media
