// Counting UTF-8 text the way Windows counts it: in UTF-16 code units, which is
// what its path and command-line limits mean.
#pragma once

#include <cstddef>
#include <string_view>

namespace core {

// The number of UTF-16 code units of UTF-8 text: one per character, two for a
// character beyond U+FFFF. Exact for valid UTF-8, the only kind the program
// holds (text that is not valid never counts more units than it has bytes).
std::size_t Utf16Length(std::string_view text);

} // namespace core
