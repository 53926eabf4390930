/*
 * Opens a package, checks its index and then either lists the entries or decodes everything
 * without keeping the output. Both entry points build an OpenPackage first and go on only if it
 * holds no fault; its version then decides which index layout and which unpacker apply. Version 1
 * is decoded on the calling thread through one pair of buffers, version 2 by worker threads that
 * share the source, whose reads are serialized by a mutex. Results travel back in the PackageInfo,
 * with the fault and the entry it belongs to.
 */
#include "Inspect.h"

#include <fstream>
#include <mutex>
#include <vector>

#include "Locate.h"
#include "Unpack.h"

namespace fs = std::filesystem;

namespace runtimepack {

namespace {

// The package file, read from several threads at once.
class StreamSource : public Source {
public:
    explicit StreamSource(const fs::path& path) : m_in(path, std::ios::binary) {}
    bool Open() const { return m_in.is_open(); }
    bool ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t length) override
    {
        // The stream has a single position, so seek and read must stay together under the lock;
        // otherwise another worker could move it in between.
        const std::lock_guard<std::mutex> lock(m_mutex);
        // A read past the end leaves the stream in a failed state, in which later seeks and reads
        // would fail as well.
        m_in.clear();
        m_in.seekg(static_cast<std::streamoff>(offset));
        m_in.read(reinterpret_cast<char*>(buffer), static_cast<std::streamsize>(length));
        return m_in.good() && static_cast<std::size_t>(m_in.gcount()) == length;
    }

private:
    std::ifstream m_in;
    std::mutex m_mutex;
};

// The package opened, located and its index read and checked.
struct OpenPackage {
    // The frame index points into the index vector, which must therefore stay alive and unchanged
    // while frames is in use.
    StreamSource source;
    PackageInfo info;
    std::vector<unsigned char> index;
    FrameIndex frames;

    // Stops at the first fault and leaves it in info.fault; the list and frames may be used only
    // when that is None.
    explicit OpenPackage(const fs::path& path) : source(path)
    {
        std::error_code ec;
        const std::uint64_t size = fs::file_size(path, ec);
        if (!source.Open() || ec) {
            info.fault = Fault::ReadFailed;
            return;
        }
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
        info.at = std::string(info.summary.at);
        info.frames = frames.frames;
    }

    // The entry list, in either version.
    const unsigned char* List() const { return info.layout.version == kVersion1 ? index.data() : frames.list; }
    std::size_t ListLength() const { return info.layout.version == kVersion1 ? index.size() : frames.listLength; }
};

} // namespace

PackageInfo ListPackage(const fs::path& package, const std::function<void(const Entry&)>& each)
{
    OpenPackage open(package);
    if (open.info.fault != Fault::None)
        return open.info;
    IndexReader reader(open.List(), open.ListLength());
    Entry entry;
    while (reader.Next(entry))
        each(entry);
    return open.info;
}

PackageInfo TestPackage(const fs::path& package, unsigned threads)
{
    OpenPackage open(package);
    if (open.info.fault != Fault::None)
        return open.info;
    NullTarget none;
    UnpackResult result;
    // The thread count has no effect on version 1, which uses two 1 MiB buffers.
    if (open.info.layout.version == kVersion1) {
        std::vector<unsigned char> in(1 << 20), out(1 << 20);
        result = Unpack(open.source, open.info.layout, open.index.data(), open.index.size(), none,
                        Buffers{in.data(), in.size(), out.data(), out.size()});
    } else {
        StdThreadWorkers workers(threads);
        std::vector<std::vector<unsigned char>> buffers;
        std::vector<FrameSlot> slots;
        // Two slots per worker, one batch being decoded while the other is written: 4 workers get
        // 8 slots and 16 buffers, each sized for the largest frame in this package.
        for (unsigned i = 0; i < 2 * workers.Count(); ++i) {
            buffers.emplace_back(open.frames.largestCompressed);
            buffers.emplace_back(open.frames.largestContent);
            // The slots keep raw pointers. They survive growth of the outer vector, because moving
            // an inner vector leaves its bytes where they are.
            slots.push_back(FrameSlot{buffers[buffers.size() - 2].data(), buffers.back().data()});
        }
        result =
            UnpackFrames(open.source, open.info.layout, open.frames, open.info.summary, none, workers, slots.data());
    }
    open.info.fault = result.fault;
    open.info.at = std::string(result.path);
    return open.info;
}

// Clamped to the permitted range: 0 becomes 1, and 40 becomes 16.
StdThreadWorkers::StdThreadWorkers(unsigned count)
    : m_count(count < 1 ? 1 : (count > kMaxWorkers ? kMaxWorkers : count))
{
}

StdThreadWorkers::~StdThreadWorkers()
{
    // Destroying a thread that is still joinable ends the process, so any left over are joined
    // first.
    Wait();
}

void StdThreadWorkers::Start(Job job, void* context)
{
    for (unsigned w = 0; w < m_count; ++w)
        m_threads.emplace_back(job, context, w);
}

void StdThreadWorkers::Wait()
{
    for (auto& thread : m_threads)
        thread.join();
    // A thread can be joined only once. Emptying the list lets Wait be called again harmlessly and
    // the next Start begin afresh.
    m_threads.clear();
}

} // namespace runtimepack
