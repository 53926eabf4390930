#include "Frames.h"

#include <zstd.h>

namespace runtimepack {

namespace {

constexpr std::size_t kCountSize = 4;
constexpr std::size_t kFrameRecord = 8;
// The smallest zstd frame: magic number, frame header, one block header.
constexpr std::uint32_t kSmallestFrame = 8;

// Turns the bytes of the file's content into files, entry by entry in index
// order: folders and empty files as they come, a file with content opened on
// its first byte and checked and closed on its last.
class Assembler {
public:
    Assembler(const FrameIndex& frames, Target& target) : m_reader(frames.list, frames.listLength), m_target(target) {}

    Fault Feed(const unsigned char* data, std::size_t length)
    {
        while (length > 0) {
            if (!m_open)
                if (const Fault fault = OpenNextFile(); fault != Fault::None)
                    return fault;
            const std::size_t take = m_left < length ? static_cast<std::size_t>(m_left) : length;
            m_crc = Crc32(m_crc, data, take);
            if (!m_target.Write(data, take)) {
                Abandon();
                return Fault::WriteFailed;
            }
            data += take;
            length -= take;
            m_left -= take;
            if (m_left == 0)
                if (const Fault fault = Close(); fault != Fault::None)
                    return fault;
        }
        return Fault::None;
    }

    // After the last frame: the entries left must be folders and empty files.
    Fault Finish()
    {
        if (m_open) {
            Abandon();
            return Fault::DataCorrupt;
        }
        Entry entry;
        while (m_reader.Next(entry)) {
            m_at = entry.path;
            if (const Fault fault = Place(entry); fault != Fault::None)
                return fault;
            if (m_open) {
                Abandon();
                return Fault::DataCorrupt;
            }
        }
        return m_reader.Error();
    }

    void Abandon()
    {
        if (m_open)
            m_target.AbandonFile();
        m_open = false;
    }

    // The entry being written, or the one the unpack stopped at.
    std::string_view At() const { return m_at; }
    bool Open() const { return m_open; }

private:
    Fault OpenNextFile()
    {
        Entry entry;
        while (m_reader.Next(entry)) {
            m_at = entry.path;
            if (const Fault fault = Place(entry); fault != Fault::None)
                return fault;
            if (m_open)
                return Fault::None;
        }
        // Content that no entry takes (the index's sizes were checked, so a reader fault).
        return m_reader.Error() != Fault::None ? m_reader.Error() : Fault::DataCorrupt;
    }

    // A folder is made, an empty file made whole, a file with content opened.
    Fault Place(const Entry& entry)
    {
        if (entry.kind == kKindFolder)
            return m_target.MakeFolder(entry.path) ? Fault::None : Fault::WriteFailed;
        if (!m_target.BeginFile(entry.path))
            return Fault::WriteFailed;
        m_open = true;
        m_left = entry.size;
        m_crc = 0;
        m_expected = entry.crc;
        return entry.size == 0 ? Close() : Fault::None;
    }

    Fault Close()
    {
        if (m_crc != m_expected) {
            Abandon();
            return Fault::FileChecksum;
        }
        // Still open until the close has succeeded: a close that fails (a
        // delayed write on a share, a full disk) may have lost the last bytes,
        // and the file goes as for any other write failure.
        if (!m_target.EndFile()) {
            Abandon();
            return Fault::WriteFailed;
        }
        m_open = false;
        return Fault::None;
    }

    IndexReader m_reader;
    Target& m_target;
    bool m_open = false;
    std::uint64_t m_left = 0;
    std::uint32_t m_crc = 0;
    std::uint32_t m_expected = 0;
    std::string_view m_at;
};

struct FrameJob {
    bool used = false;
    std::uint64_t offset = 0;
    Frame frame;
    Fault fault = Fault::None;
};

// What the workers of one batch share: worker w decodes the frame of slot
// first + w. The calling thread changes it only between Wait and Start.
struct Batch {
    Source* source = nullptr;
    ZSTD_DCtx* decoders[kMaxWorkers] = {};
    const FrameSlot* slots = nullptr;
    FrameJob jobs[2 * kMaxWorkers];
    unsigned first = 0;
};

void DecodeFrame(void* context, unsigned worker)
{
    Batch& batch = *static_cast<Batch*>(context);
    FrameJob& job = batch.jobs[batch.first + worker];
    if (!job.used)
        return;
    const FrameSlot& slot = batch.slots[batch.first + worker];
    if (!batch.source->ReadAt(job.offset, slot.in, job.frame.compressed)) {
        job.fault = Fault::ReadFailed;
        return;
    }
    // The output buffer bounds what any frame can write; zstd decodes into it
    // directly, with no window of its own.
    const std::size_t got =
        ZSTD_decompressDCtx(batch.decoders[worker], slot.out, job.frame.content, slot.in, job.frame.compressed);
    job.fault = ZSTD_isError(got) || got != job.frame.content ? Fault::DataCorrupt : Fault::None;
}

class Decoders {
public:
    explicit Decoders(Batch& batch, unsigned count) : m_batch(batch), m_count(count)
    {
        for (unsigned i = 0; i < count; ++i)
            batch.decoders[i] = ZSTD_createDCtx();
    }
    ~Decoders()
    {
        for (unsigned i = 0; i < m_count; ++i)
            ZSTD_freeDCtx(m_batch.decoders[i]);
    }
    Decoders(const Decoders&) = delete;
    Decoders& operator=(const Decoders&) = delete;
    bool Ready() const
    {
        for (unsigned i = 0; i < m_count; ++i)
            if (m_batch.decoders[i] == nullptr)
                return false;
        return true;
    }

private:
    Batch& m_batch;
    unsigned m_count;
};

} // namespace

std::uint32_t FrameBound(std::uint32_t content)
{
    return static_cast<std::uint32_t>(ZSTD_COMPRESSBOUND(content));
}

Frame FrameIndex::At(std::uint32_t frame) const
{
    const unsigned char* record = table + static_cast<std::size_t>(frame) * kFrameRecord;
    return Frame{GetU32(record), GetU32(record + 4)};
}

Fault CheckFrameIndex(const unsigned char* index, std::size_t length, const Layout& layout, FrameIndex& frames,
                      IndexSummary& summary)
{
    summary = IndexSummary{};
    frames = FrameIndex{};
    if (layout.version != kVersion2)
        return Fault::BadVersion;
    if (Crc32(0, index, length) != layout.indexCrc)
        return Fault::IndexChecksum;
    if (length < kCountSize)
        return Fault::BadIndex;
    const std::uint32_t count = GetU32(index);
    if (count > (length - kCountSize) / kFrameRecord)
        return Fault::BadIndex;
    frames.table = index + kCountSize;
    frames.frames = count;
    std::uint64_t compressed = 0;
    std::uint64_t content = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const Frame frame = frames.At(i);
        if (frame.content == 0 || frame.content > kFrameContent || frame.compressed < kSmallestFrame ||
            frame.compressed > FrameBound(frame.content))
            return Fault::BadIndex;
        compressed += frame.compressed;
        content += frame.content;
        if (compressed > layout.dataLength)
            return Fault::BadLayout;
        frames.largestCompressed =
            frame.compressed > frames.largestCompressed ? frame.compressed : frames.largestCompressed;
        frames.largestContent = frame.content > frames.largestContent ? frame.content : frames.largestContent;
    }
    if (compressed != layout.dataLength)
        return Fault::BadLayout;
    frames.list = frames.table + static_cast<std::size_t>(count) * kFrameRecord;
    frames.listLength = length - kCountSize - static_cast<std::size_t>(count) * kFrameRecord;
    // Every byte of content belongs to a file and every file's bytes are there.
    if (const Fault fault = SumEntries(frames.list, frames.listLength, content, summary); fault != Fault::None)
        return fault;
    return summary.totalSize == content ? Fault::None : Fault::SizeTooLarge;
}

UnpackResult UnpackFrames(Source& source, const Layout& layout, const FrameIndex& frames, const IndexSummary& summary,
                          Target& target, Workers& workers, const FrameSlot* slots)
{
    UnpackResult result;
    result.summary = summary;
    const unsigned count = workers.Count();
    if (count == 0 || count > kMaxWorkers) {
        result.fault = Fault::NoMemory;
        return result;
    }
    Batch batch;
    batch.source = &source;
    batch.slots = slots;
    Decoders decoders(batch, count);
    if (!decoders.Ready()) {
        result.fault = Fault::NoMemory;
        return result;
    }

    std::uint32_t next = 0;
    std::uint64_t offset = layout.dataOffset;
    // Fills the half of the slots that begins at `first` with the next frames.
    const auto schedule = [&](unsigned first) {
        for (unsigned w = 0; w < count; ++w) {
            FrameJob& job = batch.jobs[first + w];
            job = FrameJob{};
            if (next == frames.frames)
                continue;
            job.used = true;
            job.offset = offset;
            job.frame = frames.At(next++);
            offset += job.frame.compressed;
        }
        batch.first = first;
    };

    Assembler assembler(frames, target);
    Fault fault = Fault::None;
    unsigned current = 0;
    if (frames.frames > 0) {
        schedule(0);
        workers.Start(DecodeFrame, &batch);
        workers.Wait();
    }
    for (std::uint32_t done = 0; done < frames.frames && fault == Fault::None;) {
        // The next batch decodes while this one is written.
        const bool more = next < frames.frames;
        if (more) {
            schedule(count - current);
            workers.Start(DecodeFrame, &batch);
        }
        for (unsigned w = 0; w < count && fault == Fault::None; ++w) {
            const FrameJob& job = batch.jobs[current + w];
            if (!job.used)
                break;
            fault = job.fault;
            if (fault == Fault::None)
                fault = assembler.Feed(slots[current + w].out, job.frame.content);
            ++done;
        }
        if (more)
            workers.Wait();
        current = count - current;
    }
    if (fault == Fault::None)
        fault = assembler.Finish();
    if (fault != Fault::None) {
        // A frame that cannot be read or decoded is named by the file it was
        // to continue, if any; the other faults belong to the entry at hand.
        result.path = fault == Fault::DataCorrupt || fault == Fault::ReadFailed
                          ? (assembler.Open() ? assembler.At() : std::string_view())
                          : assembler.At();
        assembler.Abandon();
    }
    result.fault = fault;
    return result;
}

} // namespace runtimepack
