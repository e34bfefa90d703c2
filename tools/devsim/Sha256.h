#pragma once
// SHA-256 of the bytes a firmware upload delivers, so the log can show that every
// byte arrived without keeping the bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace devsim {

class Sha256 {
public:
    Sha256();
    void update(std::string_view bytes);
    // Lower-case hexadecimal digest; the object is spent afterwards.
    std::string hexDigest();

private:
    void block(const uint8_t* p);

    std::array<uint32_t, 8> state_;
    std::array<uint8_t, 64> buffer_{};
    size_t buffered_ = 0;
    uint64_t length_ = 0;
};

} // namespace devsim
