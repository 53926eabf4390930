// A file's size and SHA-256, read through a handle the caller holds: what is
// hashed is what the handle reads, whatever the path names afterwards.
#pragma once

#include <windows.h>

#include <cstdint>

#include "core/Sha256.h"

namespace sys {

// Reads the file from its current position to its end. False with the
// system's error code when a read fails.
bool HashThroughHandle(HANDLE file, std::uint64_t& size, core::Sha256Digest& digest, DWORD& error);

} // namespace sys
