#pragma once
// Cuts the live stream's byte stream into frames: frame header, then the JPEG
// picture, which goes into a socket-ring slot. The splitter does no I/O: the
// receive thread asks it where the next receive goes (receiveBuffer and
// receiveCapacity), tells it how many bytes arrived (received), and lets it work
// on them (process). Bytes already held are always worked on before the next
// receive, and the result never depends on how the stream was cut into receives.
//
// Stream rules:
// - A header the parser rejects (format A with a wrong version), a payload that
//   does not begin FF D8, and a frame longer than the slot start resynchronising:
//   bytes are dropped up to and including the next FF D9 (end of picture).
// - A header without a frame length is dropped; the bytes after it are parsed as
//   the next header.
// - A frame whose picture does not begin FF D8 FF DB (a JPEG with an application
//   segment first, or one shorter than four bytes) is dropped whole, by its length.
// - Only the frame's own bytes go into the slot; bytes after its end are kept for
//   the next frame.

#include <cstddef>
#include <cstdint>

#include "media/FrameHeader.h"

namespace media {

// True exactly when the picture begins FF D8 FF DB (start of image followed at
// once by a quantisation table). A picture shorter than four bytes is none.
bool IsJpegFrame(const uint8_t* bytes, size_t length);

class StreamSplitter {
public:
    // The stream is read in pieces of at most this many bytes.
    static constexpr size_t kReadSize = 1400;

    enum class Step {
        FrameReady, // the slot holds one complete picture, described by its record
        NeedBytes,  // everything held has been worked on: receive more
    };

    explicit StreamSplitter(FrameHeaderParser& parser);

    // Forgets every held byte and starts over with a header (a new connection).
    void reset();

    // Starts filling a slot: the picture goes to data[0..capacity), the header
    // record to *record (cleared here). Must be called before process() and after
    // every FrameReady.
    void beginFrame(uint8_t* data, size_t capacity, RTPH_Struct* record);

    Step process();

    // Where the next receive should write and how many bytes it may take; valid
    // after process() returned NeedBytes, and never 0 then.
    uint8_t* receiveBuffer();
    size_t receiveCapacity() const;
    // n bytes (1..receiveCapacity()) have been written to receiveBuffer().
    void received(size_t n);

    // Statistics for tests and the fuzz target.
    uint64_t droppedFrames() const { return droppedFrames_; }
    uint64_t resyncs() const { return resyncs_; }
    bool resynchronising() const { return mode_ == Mode::Resync; }
    // true while the bytes of a picture are being copied into the slot.
    bool inPicture() const { return mode_ == Mode::Payload; }
    size_t heldBytes() const { return held_; }

private:
    enum class Mode { Header, PayloadStart, Payload, Discard, Resync };

    void consume(size_t n);
    void startResync();
    const uint8_t* held() const { return buffer_ + start_; }

    FrameHeaderParser& parser_;
    Mode mode_ = Mode::Header;

    // Bytes received and not yet worked on: buffer_[start_, start_ + held_).
    uint8_t buffer_[kReadSize];
    size_t start_ = 0;
    size_t held_ = 0;

    uint8_t* slot_ = nullptr;
    size_t slotCapacity_ = 0;
    RTPH_Struct* record_ = nullptr;
    size_t copied_ = 0;
    size_t expected_ = 0;
    size_t discardLeft_ = 0;

    uint64_t droppedFrames_ = 0;
    uint64_t resyncs_ = 0;
};

} // namespace media
