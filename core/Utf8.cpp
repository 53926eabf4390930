#include "core/Utf8.h"

namespace core {

std::size_t Utf16Length(std::string_view text)
{
    std::size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Continuation bytes (10xxxxxx) belong to the character before them; a
        // four-byte lead (11110xxx) starts a surrogate pair.
        if ((byte & 0xC0) != 0x80)
            ++units;
        if ((byte & 0xF8) == 0xF0)
            ++units;
    }
    return units;
}

} // namespace core
