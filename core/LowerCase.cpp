/*
 * Compares bytes with A to Z directly, so no locale matters.
 */
#include "core/LowerCase.h"

namespace core {

void LowerInPlace(std::string& text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

} // namespace core
