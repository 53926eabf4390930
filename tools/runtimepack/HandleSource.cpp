#include "HandleSource.h"

namespace runtimepack {

namespace {

// The most bytes one ReadFile call asks for.
constexpr std::size_t kMostPerRead = 1 << 20;

} // namespace

bool HandleSource::ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t length)
{
    while (length > 0) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD slice = static_cast<DWORD>(length > kMostPerRead ? kMostPerRead : length);
        DWORD got = 0;
        // Nothing read at all: the file ends here.
        if (!::ReadFile(m_file, buffer, slice, &got, &at) || got == 0)
            return false;
        offset += got;
        buffer += got;
        length -= got;
    }
    return true;
}

} // namespace runtimepack
