// Lower case in the Windows build: the system's, by the running ANSI code page.
// The only file of the core that includes a Windows header.
#include <windows.h>

#include "core/LowerCase.h"

namespace core {

void LowerInPlace(std::string& text)
{
    // CharLowerBuffA works on a counted buffer: embedded NULs neither stop it
    // nor change the length. Counts are DWORDs, so a text longer than one is
    // done in parts.
    char* at = text.data();
    std::string::size_type left = text.size();
    while (left > 0) {
        const DWORD part = left > MAXDWORD ? MAXDWORD : static_cast<DWORD>(left);
        ::CharLowerBuffA(at, part);
        at += part;
        left -= part;
    }
}

} // namespace core
