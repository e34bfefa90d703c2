#pragma once
// The recording objects (media/Recording.h): the alarm database, the pre-alarm ring
// and the alarm, manual and schedule recorders. The recording installer's hook builds
// them when the record is set up (InitKernelObject); null in a program without them.
//
// Threading: set before any thread starts and reset after every thread has stopped;
// the recorders guard their own state.

#include <memory>

namespace media {
struct KernelRecorders; // media/Recording.h
}

namespace core {

// The owner of the recording objects: the installer that builds them hands in the
// matching destroy function, so the record deletes them without their type.
struct RecordersOwner {
    void (*destroy)(media::KernelRecorders*) noexcept = nullptr;
    void operator()(media::KernelRecorders* recorders) const noexcept
    {
        if (destroy)
            destroy(recorders);
    }
};
using RecordersPtr = std::unique_ptr<media::KernelRecorders, RecordersOwner>;

struct RecordingState {
    RecordersPtr m_Recorders;
};

} // namespace core
