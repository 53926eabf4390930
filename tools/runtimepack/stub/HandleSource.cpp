/*
 * Fills the whole buffer from the given offset or fails; reaching the end of the file early is a
 * failure.
 */
#include "HandleSource.h"

#include "Owners.h"

namespace runtimestub {

bool HandleSource::ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t length)
{
    while (length > 0) {
        // Each read carries its own offset, so threads sharing the handle do not depend on its
        // file position.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD slice = length > kSlice ? static_cast<DWORD>(kSlice) : static_cast<DWORD>(length);
        DWORD got = 0;
        if (!::ReadFile(m_file, buffer, slice, &got, &at) || got == 0)
            return false;
        offset += got;
        buffer += got;
        length -= got;
    }
    return true;
}

} // namespace runtimestub
