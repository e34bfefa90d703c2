/*
 * Keeps the pointer from alignedAlloc32 and hands it to alignedFree32 once, since a move empties
 * its source and copying is ruled out.
 */
#pragma once
// Owner of one block of 32-byte aligned working memory.

#include "resample/ResizeCore.h"

#include <cstdint>
#include <utility>

namespace resample {

class AlignedBuffer {
public:
    AlignedBuffer() = default;
    // A count or element size of zero or less, or a refused allocation, leaves null: test the
    // buffer before using get or as.
    AlignedBuffer(std::int64_t count, std::int32_t elementSize) : m_data(alignedAlloc32(count, elementSize)) {}
    ~AlignedBuffer() { alignedFree32(m_data); }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    AlignedBuffer(AlignedBuffer&& other) noexcept : m_data(std::exchange(other.m_data, nullptr)) {}
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept
    {
        if (this != &other) {
            alignedFree32(m_data);
            m_data = std::exchange(other.m_data, nullptr);
        }
        return *this;
    }

    explicit operator bool() const { return m_data != nullptr; }
    void* get() const { return m_data; }
    template <typename T>
    T* as() const
    {
        return static_cast<T*>(m_data);
    }

private:
    void* m_data = nullptr;
};

} // namespace resample
