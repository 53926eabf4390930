// Lower case in the native build: the table of code page 1252.
#include "core/LowerCase.h"

namespace core {

void LowerInPlace(std::string& text)
{
    for (char& c : text)
        c = static_cast<char>(Cp1252Lower(static_cast<unsigned char>(c)));
}

} // namespace core
