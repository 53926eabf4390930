/*
 * Fills an OpenedPackage in steps that rest on one another: the layout says where the index lies,
 * the checked index gives the entry list, and that list is searched for clashing names. The first
 * fault ends the chain. `open` points into the caller's IndexMemory and must not outlive it.
 */
#include "OpenPackage.h"

namespace runtimepack {

Fault OpenPackage(Source& source, std::uint64_t fileSize, std::uint32_t oldest, IndexMemory& memory,
                  OpenedPackage& open)
{
    open = OpenedPackage{};
    if (const Fault fault = LocateLayout(source, fileSize, open.layout); fault != Fault::None)
        return fault;
    // Bounded by the file's own size and kMaxIndexBytes (ReadLayout).
    open.indexLength = static_cast<std::size_t>(open.layout.indexLength);
    unsigned char* index = memory.Take(open.indexLength);
    if (index == nullptr)
        return Fault::NoMemory;
    open.index = index;
    if (!source.ReadAt(open.layout.indexOffset, index, open.indexLength))
        return Fault::ReadFailed;
    if (open.layout.version < oldest)
        return Fault::BadVersion;
    // A version 1 index is the entry list alone. Otherwise CheckFrameIndex also fills open.frames,
    // which List() and ListLength() read below, so it has to come first.
    const Fault fault = open.layout.version == kVersion1
                            ? CheckIndex(index, open.indexLength, open.layout, open.summary)
                            : CheckFrameIndex(index, open.indexLength, open.layout, open.frames, open.summary);
    if (fault != Fault::None)
        return fault;
    // Two entries that Windows would write as one file: refused before anything is written.
    auto* scratch =
        reinterpret_cast<std::uint32_t*>(memory.Take(TwinScratchCount(open.summary) * sizeof(std::uint32_t)));
    if (scratch == nullptr)
        return Fault::NoMemory;
    return FindNameTwins(open.List(), open.ListLength(), scratch, open.summary);
}

} // namespace runtimepack
