/*
 * Hashes and counts a file chunk by chunk, so memory stays at one 256 KiB buffer.
 */
#include "sys/FileHash.h"

#include <vector>

namespace sys {

bool HashThroughHandle(HANDLE file, std::uint64_t& size, core::Sha256Digest& digest, DWORD& error)
{
    core::Sha256 hash;
    std::vector<unsigned char> buffer(1 << 18);
    size = 0;
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
            error = ::GetLastError();
            return false;
        }
        // A successful read of zero bytes marks the end.
        if (got == 0)
            break;
        hash.Update(buffer.data(), got);
        size += got;
    }
    // A failed read leaves digest untouched but size partly counted.
    digest = hash.Final();
    return true;
}

} // namespace sys
