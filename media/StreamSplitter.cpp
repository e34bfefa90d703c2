/*
 * Turns bytes received in arbitrary pieces into whole pictures by stepping a small state machine
 * over one fixed buffer. The caller gives it a slot with beginFrame, then alternates process with
 * a receive into receiveBuffer until a frame is ready. Parsed headers and the first payload bytes
 * pass through the buffer, while the rest of a picture can be received directly into the slot.
 * Mode, held bytes and progress counters live between calls, so a header or marker cut by a
 * receive is resumed where it stopped.
 */
#include "media/StreamSplitter.h"

#include <algorithm>
#include <cassert>
#include <cstring>

namespace media {

bool IsJpegFrame(const uint8_t* bytes, size_t length)
{
    return bytes && length >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF && bytes[3] == 0xDB;
}

StreamSplitter::StreamSplitter(FrameHeaderParser& parser) : parser_(parser) {}

void StreamSplitter::reset()
{
    mode_ = Mode::Header;
    start_ = 0;
    held_ = 0;
    copied_ = 0;
    expected_ = 0;
    discardLeft_ = 0;
}

// Leaves the mode and the held bytes alone, because bytes received behind the previous picture
// already belong to this frame.
void StreamSplitter::beginFrame(uint8_t* data, size_t capacity, RTPH_Struct* record)
{
    slot_ = data;
    slotCapacity_ = capacity;
    record_ = record;
    if (record_)
        *record_ = RTPH_Struct{};
    copied_ = 0;
    expected_ = 0;
}

// Only moves the window forward; an emptied buffer rewinds to the front, so the next receive has
// full room without a move.
void StreamSplitter::consume(size_t n)
{
    assert(n <= held_);
    start_ += n;
    held_ -= n;
    if (held_ == 0)
        start_ = 0;
}

void StreamSplitter::startResync()
{
    mode_ = Mode::Resync;
    ++resyncs_;
    if (record_)
        *record_ = RTPH_Struct{};
}

StreamSplitter::Step StreamSplitter::process()
{
    for (;;) {
        switch (mode_) {
        case Mode::Header: {
            if (held_ == 0)
                return Step::NeedBytes;
            uint32_t headerLength = 0;
            switch (parser_.ParseFrameHeader(held(), held_, headerLength, record_)) {
            case HeaderStatus::NeedMore:
                if (held_ >= kReadSize) { // cannot happen: headers are far shorter
                    startResync();
                    continue;
                }
                return Step::NeedBytes;
            case HeaderStatus::Rejected: startResync(); continue;
            case HeaderStatus::Parsed:
                // The picture's first bytes may already be held behind the header and stay there
                // for the next state.
                consume(std::min<size_t>(headerLength, held_));
                mode_ = Mode::PayloadStart;
                continue;
            }
            return Step::NeedBytes;
        }
        case Mode::PayloadStart: {
            // The payload must begin FF D8; deciding needs two bytes.
            if (held_ < 2)
                return Step::NeedBytes;
            if (held()[0] != 0xFF || held()[1] != 0xD8) {
                startResync();
                continue;
            }
            const uint32_t length = parser_.m_RTPH_Struct.dwFrameLength;
            if (length == 0) {
                // No usable header: what follows is parsed as the next header.
                mode_ = Mode::Header;
                continue;
            }
            if (!slot_ || length > slotCapacity_) {
                // Longer than a slot (format B's 32-bit length, a wrapped 650C
                // length): it cannot be held, and its length cannot be trusted.
                ++droppedFrames_;
                startResync();
                continue;
            }
            // A length below four never waits here, since those bytes may belong to the next
            // header; the check below then rejects the picture.
            if (length >= 4 && held_ < 4)
                return Step::NeedBytes;
            if (!IsJpegFrame(held(), std::min<size_t>(length, held_))) {
                ++droppedFrames_;
                // Nothing of the payload has been consumed yet, so the count covers it from its FF
                // D8 on.
                discardLeft_ = length;
                mode_ = Mode::Discard;
                continue;
            }
            expected_ = length;
            copied_ = 0;
            mode_ = Mode::Payload;
            continue;
        }
        case Mode::Payload: {
            // With 3000 bytes expected and 1000 held, this copies 1000; direct receives of up to
            // 1400 and then 600 finish the picture. After those, take is 0 and only the completion
            // test matters.
            const size_t take = std::min(held_, expected_ - copied_);
            if (take) {
                std::memcpy(slot_ + copied_, held(), take);
                copied_ += take;
                consume(take);
            }
            if (copied_ == expected_) {
                mode_ = Mode::Header;
                return Step::FrameReady;
            }
            return Step::NeedBytes;
        }
        case Mode::Discard: {
            const size_t take = std::min(held_, discardLeft_);
            consume(take);
            discardLeft_ -= take;
            if (discardLeft_ == 0) {
                mode_ = Mode::Header;
                if (record_)
                    *record_ = RTPH_Struct{};
                continue;
            }
            return Step::NeedBytes;
        }
        case Mode::Resync: {
            const uint8_t* p = held();
            // Writing the bound as i + 1 keeps it from wrapping when nothing is held.
            for (size_t i = 0; i + 1 < held_; ++i) {
                if (p[i] == 0xFF && p[i + 1] == 0xD9) {
                    consume(i + 2);
                    mode_ = Mode::Header;
                    break;
                }
            }
            if (mode_ == Mode::Header)
                continue;
            // Keep a final FF: its D9 may be the first byte of the next receive.
            const bool keepLast = held_ > 0 && p[held_ - 1] == 0xFF;
            consume(keepLast ? held_ - 1 : held_);
            return Step::NeedBytes;
        }
        }
    }
}

uint8_t* StreamSplitter::receiveBuffer()
{
    // This condition must stay the same in receiveCapacity and received; otherwise bytes written
    // to the slot would be counted as buffered, or the reverse.
    if (mode_ == Mode::Payload && held_ == 0)
        return slot_ + copied_;
    // Move what is held (a partial header, a kept FF) to the front.
    if (start_ != 0 && held_ != 0)
        std::memmove(buffer_, buffer_ + start_, held_);
    start_ = 0;
    return buffer_ + held_;
}

size_t StreamSplitter::receiveCapacity() const
{
    if (mode_ == Mode::Payload && held_ == 0)
        return std::min(kReadSize, expected_ - copied_);
    return kReadSize - held_;
}

void StreamSplitter::received(size_t n)
{
    if (mode_ == Mode::Payload && held_ == 0) {
        // Read straight into the slot, never past the frame's end.
        copied_ += std::min(n, expected_ - copied_);
        return;
    }
    // Relies on receiveBuffer having set start_ to 0, so that the new bytes directly follow the
    // held ones.
    held_ += std::min(n, kReadSize - start_ - held_);
}

} // namespace media
