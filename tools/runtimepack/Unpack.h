// Unpacking a version 1 runtime package (one deflate stream): the index
// checked whole before anything is written, then one pass through the stream
// that hands each file's bytes to a target and verifies its size and CRC-32.
// Portable: the packer's --list and --test read older packages with it; the
// tests and the fuzzer give it memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Format.h"
#include "Locate.h"

namespace runtimepack {

struct Buffers {
    unsigned char* in = nullptr;
    std::size_t inSize = 0;
    unsigned char* out = nullptr;
    std::size_t outSize = 0;
};

// The index must have been read from layout.indexOffset of a version 1
// package. Nothing is written unless CheckIndex accepts it.
UnpackResult Unpack(Source& source, const Layout& layout, const unsigned char* index, std::size_t indexLength,
                    Target& target, const Buffers& buffers);

} // namespace runtimepack
