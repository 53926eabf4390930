// A package read whole from any source, in either version: located, its
// index and frame table checked, and (TestSource) every file decoded and its
// checksum compared, writing nothing. The one path by which the packer's
// --list and --test (Inspect.h) and the depot check read a package; it needs
// no file stream, file system or thread of the C++ library.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Format.h"
#include "Frames.h"
#include "Locate.h"

namespace runtimepack {

struct PackageInfo {
    Fault fault = Fault::None;
    std::string at;   // the entry the fault was found at, if any
    std::string twin; // NameTwins: the other of the two entries
    Layout layout;
    IndexSummary summary;
    std::uint32_t frames = 0; // version 2
};

// Checks the index whole and hands every entry to `each`, in index order;
// reads none of the data.
PackageInfo ListSource(Source& source, std::uint64_t fileSize, const std::function<void(const Entry&)>& each);

// Checks the index, then decodes every file and compares its checksum on the
// workers.
PackageInfo TestSource(Source& source, std::uint64_t fileSize, Workers& workers);

// The same, handing every file to `target` (the native extract).
PackageInfo UnpackSource(Source& source, std::uint64_t fileSize, Target& target, Workers& workers);

} // namespace runtimepack
