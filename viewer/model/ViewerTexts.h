#pragma once
// Small text helpers of the viewer window: the status text's two-digit numbers
// and a dotted address split into bytes. Neither keeps state; both may run on any
// thread.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace viewer {

// Clears out[0..outSize), splits text at any of the separators (runs count as one,
// empty pieces are skipped) and stores the decimal value of each piece (leading
// blanks and a sign accepted, low 8 bits kept) in consecutive bytes, at most outSize.
// 0 when there is no piece, else 1. Used for dotted IPv4 addresses.
int SplitTextToBytes(std::string_view text, uint8_t* out, size_t outSize, std::string_view separators);

// number % 100 (sign kept) as "0%d" below 10, else "%d": 7 -> "07", 2006 -> "06".
std::string TwoDigitText(int number);

} // namespace viewer
