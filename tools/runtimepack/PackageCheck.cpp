#include "PackageCheck.h"

#include <string>
#include <vector>

#include "Unpack.h"

namespace runtimepack {

namespace {

// A package located and its index read and checked.
struct OpenPackage {
    Source& source;
    PackageInfo info;
    std::vector<unsigned char> index;
    FrameIndex frames;

    OpenPackage(Source& from, std::uint64_t size) : source(from)
    {
        if ((info.fault = LocateLayout(source, size, info.layout)) != Fault::None)
            return;
        // Bounded by kMaxIndexBytes (ReadLayout).
        index.resize(static_cast<std::size_t>(info.layout.indexLength));
        if (!source.ReadAt(info.layout.indexOffset, index.data(), index.size())) {
            info.fault = Fault::ReadFailed;
            return;
        }
        info.fault = info.layout.version == kVersion1
                         ? CheckIndex(index.data(), index.size(), info.layout, info.summary)
                         : CheckFrameIndex(index.data(), index.size(), info.layout, frames, info.summary);
        if (info.fault == Fault::None) {
            std::vector<std::uint32_t> scratch(TwinScratchCount(info.summary));
            info.fault = FindNameTwins(List(), ListLength(), scratch.data(), info.summary);
        }
        info.at = std::string(info.summary.at);
        info.twin = std::string(info.summary.twin);
        info.frames = frames.frames;
    }

    // The entry list, in either version.
    const unsigned char* List() const { return info.layout.version == kVersion1 ? index.data() : frames.list; }
    std::size_t ListLength() const { return info.layout.version == kVersion1 ? index.size() : frames.listLength; }
};

} // namespace

PackageInfo ListSource(Source& source, std::uint64_t fileSize, const std::function<void(const Entry&)>& each)
{
    OpenPackage open(source, fileSize);
    if (open.info.fault != Fault::None)
        return open.info;
    IndexReader reader(open.List(), open.ListLength());
    Entry entry;
    while (reader.Next(entry))
        each(entry);
    return open.info;
}

PackageInfo TestSource(Source& source, std::uint64_t fileSize, Workers& workers)
{
    NullTarget none;
    return UnpackSource(source, fileSize, none, workers);
}

PackageInfo UnpackSource(Source& source, std::uint64_t fileSize, Target& target, Workers& workers)
{
    OpenPackage open(source, fileSize);
    if (open.info.fault != Fault::None)
        return open.info;
    UnpackResult result;
    if (open.info.layout.version == kVersion1) {
        std::vector<unsigned char> in(1 << 20), out(1 << 20);
        result = Unpack(open.source, open.info.layout, open.index.data(), open.index.size(), target,
                        Buffers{in.data(), in.size(), out.data(), out.size()});
    } else {
        std::vector<std::vector<unsigned char>> buffers;
        std::vector<FrameSlot> slots;
        for (unsigned i = 0; i < 2 * workers.Count(); ++i) {
            buffers.emplace_back(open.frames.largestCompressed);
            buffers.emplace_back(open.frames.largestContent);
            slots.push_back(FrameSlot{buffers[buffers.size() - 2].data(), buffers.back().data()});
        }
        result =
            UnpackFrames(open.source, open.info.layout, open.frames, open.info.summary, target, workers, slots.data());
    }
    open.info.fault = result.fault;
    open.info.at = std::string(result.path);
    return open.info;
}

} // namespace runtimepack
