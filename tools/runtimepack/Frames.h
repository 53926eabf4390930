// Reading a version 2 runtime package: independent zstd frames, each holding
// at most 4 MiB of the files' content (the files one after the other in index
// order: small files share a frame, a large one spans several), and an index
// that begins with the frame table:
//
//   u32 frame count, then per frame: u32 compressed size, u32 content size
//   the entry list (Format.h)
//
// The frames lie one after the other in the data; the sizes say where each
// begins and which bytes of which files it holds. The index is checked whole
// before anything is allocated or written: every frame within its bounds, the
// compressed sizes adding up to the data and the content sizes to the files.
// Then the frames are decoded on the workers, a batch at a time, while the
// calling thread writes the previous batch's files in index order, so memory
// stays at two batches of frames whatever the package holds.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Format.h"
#include "Locate.h"

namespace runtimepack {

// The most content one frame holds.
inline constexpr std::uint32_t kFrameContent = 4u << 20;
// The most workers that decode at once; each batch needs a frame's buffers
// per worker.
inline constexpr unsigned kMaxWorkers = 16;

// The most that content bytes can take compressed in one frame (zstd's bound).
std::uint32_t FrameBound(std::uint32_t content);

struct Frame {
    std::uint32_t compressed = 0;
    std::uint32_t content = 0;
};

// A version 2 index that CheckFrameIndex accepted; it points into the index bytes.
struct FrameIndex {
    const unsigned char* table = nullptr;
    std::uint32_t frames = 0;
    const unsigned char* list = nullptr; // the entry list
    std::size_t listLength = 0;
    std::uint32_t largestCompressed = 0;
    std::uint32_t largestContent = 0;
    Frame At(std::uint32_t frame) const;
};

Fault CheckFrameIndex(const unsigned char* index, std::size_t length, const Layout& layout, FrameIndex& frames,
                      IndexSummary& summary);

// Runs the decoding jobs: threads in the stub and the packer, in place for
// the tests and the fuzzer.
class Workers {
public:
    using Job = void (*)(void* context, unsigned worker);
    virtual ~Workers() = default;
    // 1 to kMaxWorkers.
    virtual unsigned Count() const = 0;
    // Starts job(context, w) for every worker w and returns.
    virtual void Start(Job job, void* context) = 0;
    // Returns once every job of the last Start has returned.
    virtual void Wait() = 0;
};

class InPlaceWorkers : public Workers {
public:
    unsigned Count() const override { return 1; }
    void Start(Job job, void* context) override { job(context, 0); }
    void Wait() override {}
};

// A frame's buffers: in holds largestCompressed bytes, out largestContent.
struct FrameSlot {
    unsigned char* in = nullptr;
    unsigned char* out = nullptr;
};

// Unpacks a checked package into the target. slots holds 2 * workers.Count()
// buffers. A file that cannot be finished whole (a damaged frame, a checksum
// mismatch, a failed write) is abandoned and the unpack stops there.
UnpackResult UnpackFrames(Source& source, const Layout& layout, const FrameIndex& frames, const IndexSummary& summary,
                          Target& target, Workers& workers, const FrameSlot* slots);

} // namespace runtimepack
