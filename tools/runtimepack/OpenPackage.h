// The one way a package is opened before anything of it is read: located in
// its file, its index read whole and checked, and its names refused when
// Windows would take two of them for one. The stub, the packer's --list and
// --test and the depot check all open a package so. It allocates nothing of
// its own: the caller's IndexMemory gives the bytes (the stub's process heap,
// the packer's vectors).
#pragma once

#include <cstddef>
#include <cstdint>

#include "Format.h"
#include "Frames.h"
#include "Locate.h"

namespace runtimepack {

class IndexMemory {
public:
    virtual ~IndexMemory() = default;
    // `bytes` bytes (none is asked for too), aligned for any number, kept
    // until the memory goes; null when there are none to be had.
    virtual unsigned char* Take(std::size_t bytes) = 0;
};

struct OpenedPackage {
    Layout layout;
    const unsigned char* index = nullptr;
    std::size_t indexLength = 0;
    FrameIndex frames; // version 2
    IndexSummary summary;

    // The entry list, in either version.
    const unsigned char* List() const { return layout.version == kVersion1 ? index : frames.list; }
    std::size_t ListLength() const { return layout.version == kVersion1 ? indexLength : frames.listLength; }
};

// Opens the package in a file of fileSize bytes. A package older than
// `oldest` is refused (BadVersion) once its index is read; NoMemory when
// `memory` gives nothing. On a fault, summary.at and summary.twin name the
// entries it was found at, when there are any.
Fault OpenPackage(Source& source, std::uint64_t fileSize, std::uint32_t oldest, IndexMemory& memory,
                  OpenedPackage& open);

} // namespace runtimepack
