/*
 * Plays PCM buffers through ALSA, and stands in for that device with a sink that only queues and
 * records bytes. In both, write clears a header's done flag and queues the header by pointer, so
 * header and data must stay alive until WOM_DONE returns them. The ALSA device writes from one
 * player thread, which open starts and close joins; the null sink runs everything on the calling
 * thread. Either sends WOM_DONE with its mutex held, so a callback that called write or reset
 * would deadlock.
 */
#include "media/WaveOut.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <thread>
#include <vector>

namespace media {

std::string unplayableFormat(const WaveFormat& format)
{
    if (format.formatTag != 1)
        return "not PCM (format tag " + std::to_string(format.formatTag) + ")";
    const bool sampleSize = format.bitsPerSample == 8 || format.bitsPerSample == 16 || format.bitsPerSample == 24
        || format.bitsPerSample == 32;
    if (format.channels == 0 || format.channels > 8 || !sampleSize || format.samplesPerSec == 0)
        return "unsupported format: channels " + std::to_string(format.channels) + ", bits "
            + std::to_string(format.bitsPerSample) + ", rate " + std::to_string(format.samplesPerSec) + " Hz";
    return {};
}

// ---------------------------------------------------------------- null sink

bool NullWaveOut::open(const WaveFormat&, Callback callback)
{
    // Refused before the callback is stored, so no WOM_OPEN is sent.
    if (failOpen)
        return false;
    std::lock_guard lock(mutex_);
    callback_ = std::move(callback);
    open_ = true;
    if (callback_)
        callback_(WOM_OPEN, nullptr);
    return true;
}

// Caller holds mutex_. The flag goes up before the notice, so whoever the callback wakes already
// finds it set.
void NullWaveOut::done(WaveHeader* h)
{
    h->flags |= kWhdrDone;
    if (callback_)
        callback_(WOM_DONE, h);
}

bool NullWaveOut::write(WaveHeader* header)
{
    std::lock_guard lock(mutex_);
    if (!open_ || !header)
        return false;
    header->flags &= ~kWhdrDone;
    // With autoComplete_ the bytes are recorded and WOM_DONE is sent before write returns; nothing
    // enters the queue.
    if (autoComplete_) {
        played_.insert(played_.end(), header->data, header->data + header->length);
        done(header);
    } else {
        queue_.push_back(header);
    }
    return true;
}

bool NullWaveOut::completeOne()
{
    std::lock_guard lock(mutex_);
    if (queue_.empty())
        return false;
    WaveHeader* h = queue_.front();
    queue_.pop_front();
    played_.insert(played_.end(), h->data, h->data + h->length);
    done(h);
    return true;
}

// Hands back oldest first without adding to played_, so played_ holds no dropped bytes.
void NullWaveOut::reset()
{
    std::lock_guard lock(mutex_);
    while (!queue_.empty()) {
        done(queue_.front());
        queue_.pop_front();
    }
}

void NullWaveOut::close()
{
    // Before the lock is taken here: reset locks the same non-recursive mutex.
    reset();
    std::lock_guard lock(mutex_);
    if (open_ && callback_)
        callback_(WOM_CLOSE, nullptr);
    open_ = false;
}

size_t NullWaveOut::queued() const
{
    std::lock_guard lock(mutex_);
    return queue_.size();
}

std::vector<uint8_t> NullWaveOut::played() const
{
    std::lock_guard lock(mutex_);
    return played_;
}

// ---------------------------------------------------------------- ALSA

namespace {

// ALSA's library prints its own complaints to stderr; the program reports through its trace instead.
void quietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

// mutex_ guards queue_ and the three flags. While the player runs, carry_ and the writes to pcm_
// are its own; open, write, reset and close belong to the caller's side, where a non-null pcm_
// means open.
class AlsaWaveOut final : public WaveOut {
public:
    AlsaWaveOut(std::string device, std::function<void(const std::string&)> trace)
        : device_(std::move(device)), trace_(std::move(trace))
    {}
    ~AlsaWaveOut() override { close(); }

    bool open(const WaveFormat& format, Callback callback) override
    {
        close();
        if (const std::string why = unplayableFormat(format); !why.empty()) {
            fail(why);
            return false;
        }
        // 8-bit samples keep this default. 24-bit ones are packed in three bytes, hence S24_3LE
        // and not the four-byte S24_LE.
        snd_pcm_format_t pcmFormat = SND_PCM_FORMAT_U8;
        switch (format.bitsPerSample) {
        case 16: pcmFormat = SND_PCM_FORMAT_S16_LE; break;
        case 24: pcmFormat = SND_PCM_FORMAT_S24_3LE; break;
        case 32: pcmFormat = SND_PCM_FORMAT_S32_LE; break;
        default: break;
        }
        static std::once_flag quiet;
        // The handler is global to the ALSA library, so one installation serves every device.
        std::call_once(quiet, [] { snd_lib_error_set_handler(quietAlsaErrors); });
        // Non-blocking, so that a full device buffer gives -EAGAIN and the player can look at its
        // flags instead of hanging in a write.
        int rc = snd_pcm_open(&pcm_, device_.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (rc < 0) {
            pcm_ = nullptr;
            fail(std::string("cannot open device: ") + snd_strerror(rc));
            return false;
        }
        // The 1 lets ALSA resample a rate the hardware lacks; 500000 is the wanted latency in
        // microseconds, half a second.
        rc = snd_pcm_set_params(pcm_, pcmFormat, SND_PCM_ACCESS_RW_INTERLEAVED, format.channels, format.samplesPerSec,
                                1, 500000);
        if (rc < 0) {
            fail(std::string("cannot set the format: ") + snd_strerror(rc));
            snd_pcm_close(pcm_);
            pcm_ = nullptr;
            return false;
        }
        // 24-bit stereo gives 2 * 3 = 6 bytes.
        frameBytes_ = static_cast<size_t>(format.channels) * static_cast<size_t>((format.bitsPerSample + 7) / 8);
        carry_.clear();
        callback_ = std::move(callback);
        // No lock needed: close() above has joined any earlier player, and the new one starts
        // below.
        stop_ = false;
        dropQueued_ = false;
        if (callback_)
            callback_(WOM_OPEN, nullptr);
        player_ = std::thread([this] { play(); });
        return true;
    }

    bool write(WaveHeader* header) override
    {
        if (!pcm_ || !header)
            return false;
        // Cleared before queueing; once queued, the player may set it at any moment, and a later
        // clear would wipe out that notice.
        header->flags &= ~kWhdrDone;
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(header);
        }
        wake_.notify_all();
        return true;
    }

    void reset() override
    {
        if (!pcm_)
            return;
        {
            std::lock_guard lock(mutex_);
            dropQueued_ = true;
        }
        wake_.notify_all();
        // The player hands back everything queued and drops the device's buffer.
        std::unique_lock lock(mutex_);
        // playing_ counts too: the buffer being written belongs to the player until writeFrames
        // sees dropQueued_ and gives up.
        idle_.wait(lock, [this] { return queue_.empty() && !playing_; });
        // Lowering the flag releases the player from its second wait in play(), hence another
        // notify.
        dropQueued_ = false;
        lock.unlock();
        wake_.notify_all();
    }

    void close() override
    {
        if (!pcm_)
            return;
        // Must precede stop_: the player leaves on stop_ without handing back what is queued.
        reset();
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        // Joined before the PCM is closed, as the player uses pcm_ until it returns.
        if (player_.joinable())
            player_.join();
        snd_pcm_close(pcm_);
        pcm_ = nullptr;
        if (callback_)
            callback_(WOM_CLOSE, nullptr);
    }

private:
    // Reached from the opening thread and from the player, so trace_ must bear calls from both.
    void fail(const std::string& why)
    {
        if (trace_)
            trace_("Wave out \"" + device_ + "\": " + why);
    }

    void handBack(WaveHeader* h)
    {
        h->flags |= kWhdrDone;
        if (callback_)
            callback_(WOM_DONE, h);
    }

    void play()
    {
        for (;;) {
            WaveHeader* h = nullptr;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return stop_ || dropQueued_ || !queue_.empty(); });
                // Tested before stop_, so that a pending drop still returns its buffers.
                if (dropQueued_) {
                    snd_pcm_drop(pcm_);
                    // A dropped PCM takes no data until it is prepared again.
                    snd_pcm_prepare(pcm_);
                    // A partial frame from before the drop would shift every sample of the next
                    // sound.
                    carry_.clear();
                    while (!queue_.empty()) {
                        handBack(queue_.front());
                        queue_.pop_front();
                    }
                    idle_.notify_all();
                    // Parks until reset() lowers the flag; looping straight back would drop and
                    // prepare again and again.
                    wake_.wait(lock, [this] { return stop_ || !dropQueued_; });
                    if (stop_)
                        return;
                    continue;
                }
                if (stop_)
                    return;
                // The header stays at the front while it is written, so the queue is not empty
                // until it has been handed back.
                h = queue_.front();
                playing_ = true;
            }
            writeBuffer(h);
            {
                std::lock_guard lock(mutex_);
                playing_ = false;
                // Handed back whether written or given up. After a full write its last sound may
                // still lie in the device's buffer.
                if (!queue_.empty() && queue_.front() == h) {
                    queue_.pop_front();
                    handBack(h);
                }
                idle_.notify_all();
            }
        }
    }

    // Writes one buffer. A buffer need not end on a whole frame (8,000 bytes are no
    // whole number of 24-bit stereo frames): the bytes of the frame cut at its end are
    // kept and completed from the next buffer, so the stream stays aligned.
    void writeBuffer(WaveHeader* h)
    {
        const uint8_t* data = h->data;
        size_t length = h->length;
        // With 6-byte frames, 8,000 bytes are 1,333 frames and 2 bytes over. The next buffer gives
        // 4 to complete that frame, then 1,332 frames, and leaves 4; the third gives 2 and ends
        // even.
        if (!carry_.empty()) {
            const size_t take = std::min(frameBytes_ - carry_.size(), length);
            carry_.insert(carry_.end(), data, data + take);
            data += take;
            length -= take;
            // The buffer was too short to complete the frame; its bytes are all in carry_ now.
            if (carry_.size() < frameBytes_)
                return;
            const bool written = writeFrames(carry_.data(), 1);
            carry_.clear();
            if (!written)
                return;
        }
        const size_t frames = frameBytes_ ? length / frameBytes_ : 0;
        // After an early end the rest is not kept, so carry_ stays empty and the next buffer
        // starts on a frame boundary.
        if (writeFrames(data, frames))
            carry_.assign(data + frames * frameBytes_, data + length);
    }

    // Writes whole frames; false when a reset or stop (checked every 50 ms) or a
    // failure ended it early.
    bool writeFrames(const uint8_t* data, size_t frames)
    {
        size_t done = 0;
        while (done < frames) {
            {
                std::lock_guard lock(mutex_);
                if (stop_ || dropQueued_)
                    return false;
            }
            const snd_pcm_sframes_t n = snd_pcm_writei(pcm_, data + done * frameBytes_, frames - done);
            // The device's buffer is full: wait at most 50 ms for room, then check the flags
            // again.
            if (n == -EAGAIN) {
                snd_pcm_wait(pcm_, 50);
                continue;
            }
            if (n < 0) {
                // Recovers from an underrun or a suspend; done has not moved, so the same frames
                // are tried again.
                if (snd_pcm_recover(pcm_, static_cast<int>(n), 1) < 0) {
                    fail(std::string("write failed: ") + snd_strerror(static_cast<int>(n)));
                    return false; // the buffer is handed back unplayed
                }
                continue;
            }
            // A write may take fewer frames than offered; the loop goes on from there.
            done += static_cast<size_t>(n);
        }
        return true;
    }

    std::string device_;
    std::function<void(const std::string&)> trace_;
    snd_pcm_t* pcm_ = nullptr;
    size_t frameBytes_ = 0;
    std::vector<uint8_t> carry_; // a frame cut at a buffer's end (the player thread's own)
    Callback callback_;
    std::thread player_;
    std::mutex mutex_;
    std::condition_variable wake_;
    // Signalled by the player after each buffer and each drop; reset() waits on it.
    std::condition_variable idle_;
    std::deque<WaveHeader*> queue_;
    bool stop_ = false;
    bool dropQueued_ = false;
    bool playing_ = false;
};

} // namespace

std::unique_ptr<WaveOut> createAlsaWaveOut(std::string device, std::function<void(const std::string&)> trace)
{
    return std::make_unique<AlsaWaveOut>(std::move(device), std::move(trace));
}

} // namespace media
