/*
 * Runs the shared opening step for callers that want a report or the files, and gathers the
 * outcome in a PackageInfo. Listing stops after the index; testing is unpacking into a target that
 * discards everything, so both take the same decoding path. The index memory lives in OpenedSource
 * and lasts until the call returns.
 */
#include "PackageCheck.h"

#include <string>
#include <vector>

#include "OpenPackage.h"
#include "Unpack.h"

namespace runtimepack {

namespace {

// The index's memory: vectors, kept as long as the package is open.
class VectorMemory : public IndexMemory {
public:
    // An empty request still gets one byte, since a null pointer would be taken for NoMemory.
    // Blocks handed out earlier stay where they are when m_blocks grows, because moving a vector
    // keeps its buffer.
    unsigned char* Take(std::size_t bytes) override { return m_blocks.emplace_back(bytes ? bytes : 1).data(); }

private:
    std::vector<std::vector<unsigned char>> m_blocks;
};

// A package opened (OpenPackage), with what the checks report of it.
struct OpenedSource {
    Source& source;
    VectorMemory memory;
    OpenedPackage open;
    PackageInfo info;

    OpenedSource(Source& from, std::uint64_t size) : source(from)
    {
        info.fault = OpenPackage(source, size, kVersion1, memory, open);
        info.layout = open.layout;
        info.summary = open.summary;
        info.at = std::string(open.summary.at);
        info.twin = std::string(open.summary.twin);
        info.frames = open.frames.frames;
    }
};

} // namespace

PackageInfo ListSource(Source& source, std::uint64_t fileSize, const std::function<void(const Entry&)>& each)
{
    OpenedSource opened(source, fileSize);
    if (opened.info.fault != Fault::None)
        return opened.info;
    // The whole index has passed its checks by now, so `each` is not called at all for a package
    // that is refused.
    IndexReader reader(opened.open.List(), opened.open.ListLength());
    Entry entry;
    while (reader.Next(entry))
        each(entry);
    return opened.info;
}

PackageInfo TestSource(Source& source, std::uint64_t fileSize, Workers& workers)
{
    NullTarget none;
    return UnpackSource(source, fileSize, none, workers);
}

PackageInfo UnpackSource(Source& source, std::uint64_t fileSize, Target& target, Workers& workers)
{
    OpenedSource opened(source, fileSize);
    if (opened.info.fault != Fault::None)
        return opened.info;
    const OpenedPackage& open = opened.open;
    UnpackResult result;
    if (open.layout.version == kVersion1) {
        std::vector<unsigned char> in(1 << 20), out(1 << 20);
        result = Unpack(opened.source, open.layout, open.index, open.indexLength, target,
                        Buffers{in.data(), in.size(), out.data(), out.size()});
    } else {
        std::vector<std::vector<unsigned char>> buffers;
        std::vector<FrameSlot> slots;
        // Two slots per worker, each with a buffer for the largest compressed frame and one for
        // the largest content: 4 workers get 8 slots and 16 buffers.
        for (unsigned i = 0; i < 2 * workers.Count(); ++i) {
            buffers.emplace_back(open.frames.largestCompressed);
            buffers.emplace_back(open.frames.largestContent);
            slots.push_back(FrameSlot{buffers[buffers.size() - 2].data(), buffers.back().data()});
        }
        result = UnpackFrames(opened.source, open.layout, open.frames, open.summary, target, workers, slots.data());
    }
    opened.info.fault = result.fault;
    // The path is only a view, so it is copied into a string the caller can keep.
    opened.info.at = std::string(result.path);
    return opened.info;
}

} // namespace runtimepack
