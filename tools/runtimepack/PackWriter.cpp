/*
 * Turns a stream of folders, files and data into a payload, handing it to a ByteSink as it grows.
 * AddData fills the slots one after another; once they are all full, CompressBatch compresses them
 * side by side and emits them in slot order. Finish flushes the rest, then appends the index and
 * the trailer. Any failure sets m_failed, after which AddData and Finish refuse to go on.
 */
#include "PackWriter.h"

#include <zstd.h>

#include <thread>

namespace runtimepack {

// One frame's buffers and zstd context, reused from batch to batch. During a batch a slot belongs
// to one thread alone, which is why Compress needs no lock and reports through `ok`.
struct PayloadWriter::Slot {
    std::vector<unsigned char> content;
    std::vector<unsigned char> compressed;
    std::size_t compressedSize = 0;
    ZSTD_CCtx* context = nullptr;
    bool ok = false;

    Slot() : context(ZSTD_createCCtx()) {}
    ~Slot() { ZSTD_freeCCtx(context); }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;

    void Compress(int level)
    {
        // The buffer is sized for the bound, not the result: only its first compressedSize bytes
        // are the frame.
        compressed.resize(FrameBound(static_cast<std::uint32_t>(content.size())));
        // Every frame carries zstd's own checksum of its content, so that a
        // damaged frame is refused before any of its bytes is written.
        ok = context != nullptr && !ZSTD_isError(ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, level)) &&
             !ZSTD_isError(ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1));
        if (!ok)
            return;
        compressedSize = ZSTD_compress2(context, compressed.data(), compressed.size(), content.data(), content.size());
        ok = !ZSTD_isError(compressedSize);
    }
};

// Layout: a 4-byte count, then for each entry its kind, a zero byte, a 2-byte path length and the
// path; files add an 8-byte size and a 4-byte CRC. A folder "a" takes 4 + 1 = 5 bytes, a file
// "a/b" 4 + 3 + 12 = 19. IndexBytes in Packer.cpp counts by the same sizes and must change with
// this.
std::string EncodeIndex(const std::vector<IndexEntry>& entries)
{
    std::string index(4, '\0');
    PutU32(reinterpret_cast<unsigned char*>(index.data()), static_cast<std::uint32_t>(entries.size()));
    for (const auto& entry : entries) {
        unsigned char head[4] = {entry.kind, 0, 0, 0};
        PutU16(head + 2, static_cast<std::uint16_t>(entry.path.size()));
        index.append(reinterpret_cast<const char*>(head), sizeof head);
        index += entry.path;
        if (entry.kind == kKindFile) {
            unsigned char tail[12];
            PutU64(tail, entry.size);
            PutU32(tail + 8, entry.crc);
            index.append(reinterpret_cast<const char*>(tail), sizeof tail);
        }
    }
    return index;
}

// With two frames the table takes 4 + 16 = 20 bytes: the second frame's compressed size is at 12,
// its content size at 16, and the entry list starts at 20.
std::string EncodeFrameIndex(const std::vector<Frame>& frames, const std::vector<IndexEntry>& entries)
{
    std::string index(4 + 8 * frames.size(), '\0');
    auto* p = reinterpret_cast<unsigned char*>(index.data());
    PutU32(p, static_cast<std::uint32_t>(frames.size()));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        PutU32(p + 4 + 8 * i, frames[i].compressed);
        PutU32(p + 8 + 8 * i, frames[i].content);
    }
    return index + EncodeIndex(entries);
}

std::string TrailerFor(std::uint64_t dataLength, const std::string& index, std::uint32_t version)
{
    Trailer trailer;
    trailer.dataLength = dataLength;
    trailer.indexLength = index.size();
    trailer.indexCrc = Crc32(0, reinterpret_cast<const unsigned char*>(index.data()), index.size());
    trailer.version = version;
    unsigned char bytes[kTrailerSize];
    EncodeTrailer(trailer, bytes);
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

PayloadWriter::PayloadWriter(ByteSink sink, int level, unsigned threads) : m_sink(std::move(sink)), m_level(level)
{
    // At least one slot must exist, because AddData indexes m_slots[m_filled] without asking.
    threads = threads == 0 ? 1 : threads;
    for (unsigned i = 0; i < threads; ++i)
        m_slots.push_back(std::make_unique<Slot>());
    m_failed = level < 1 || level > ZSTD_maxCLevel();
}

// Defined here because Slot is an incomplete type in the header, and unique_ptr needs the whole
// type to delete it.
PayloadWriter::~PayloadWriter() = default;

void PayloadWriter::AddFolder(const std::string& path)
{
    m_entries.push_back(IndexEntry{kKindFolder, path, 0, 0});
}

void PayloadWriter::BeginFile(const std::string& path)
{
    m_entries.push_back(IndexEntry{kKindFile, path, 0, 0});
}

bool PayloadWriter::AddData(const unsigned char* data, std::size_t length)
{
    if (m_failed || m_entries.empty() || m_entries.back().kind != kKindFile)
        return false;
    IndexEntry& file = m_entries.back();
    // The entry's CRC and size start at 0 and run on over the calls, so a file may arrive in
    // pieces of any length.
    file.crc = Crc32(file.crc, data, length);
    file.size += length;
    m_totalSize += length;
    // Frames ignore file borders: a small file shares its frame with the next one, and a large
    // file spans several.
    while (length > 0) {
        std::vector<unsigned char>& content = m_slots[m_filled]->content;
        const std::size_t take = std::min<std::size_t>(length, kFrameContent - content.size());
        content.insert(content.end(), data, data + take);
        data += take;
        length -= take;
        // m_filled is both the count of full slots and the index of the one being filled.
        // CompressBatch sets it back to 0 when the last slot fills, which keeps the index in
        // range.
        if (content.size() == kFrameContent && ++m_filled == m_slots.size() && !CompressBatch())
            return false;
    }
    return true;
}

// Nothing to close: size and CRC are already in the entry, and the open frame goes on with the
// next file's content.
void PayloadWriter::EndFile() {}

bool PayloadWriter::Finish()
{
    if (m_failed)
        return false;
    // The last, partly filled slot counts as a frame too. Without any content m_filled stays 0 and
    // CompressBatch, which needs at least one slot, is not called.
    if (m_filled < m_slots.size() && !m_slots[m_filled]->content.empty())
        ++m_filled;
    if (m_filled > 0 && !CompressBatch())
        return false;
    const std::string index = EncodeFrameIndex(m_frames, m_entries);
    // A package whose index its readers refuse is no package.
    if (index.size() > kMaxIndexBytes) {
        m_indexTooLarge = true;
        m_failed = true;
        return false;
    }
    // Must come before the index is emitted: until then m_done.written counts the frames alone,
    // which is the data length the trailer records.
    const std::string trailer = TrailerFor(m_done.written, index);
    return Emit(reinterpret_cast<const unsigned char*>(index.data()), index.size()) &&
           Emit(reinterpret_cast<const unsigned char*>(trailer.data()), trailer.size());
}

bool PayloadWriter::CompressBatch()
{
    // One thread per frame of the batch; the last one on this thread.
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i + 1 < m_filled; ++i)
        threads.emplace_back([this, i] { m_slots[i]->Compress(m_level); });
    m_slots[m_filled - 1]->Compress(m_level);
    // Every thread is joined before a result is looked at, so the early returns below leave none
    // running.
    for (auto& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < m_filled; ++i) {
        Slot& slot = *m_slots[i];
        if (!slot.ok) {
            m_failed = true;
            return false;
        }
        if (!Emit(slot.compressed.data(), slot.compressedSize))
            return false;
        m_frames.push_back(
            Frame{static_cast<std::uint32_t>(slot.compressedSize), static_cast<std::uint32_t>(slot.content.size())});
        m_done.content += slot.content.size();
        slot.content.clear();
    }
    m_done.frames = static_cast<std::uint32_t>(m_frames.size());
    m_filled = 0;
    if (m_progress)
        m_progress(m_done);
    return true;
}

bool PayloadWriter::Emit(const unsigned char* data, std::size_t length)
{
    if (length > 0 && !m_sink(data, length)) {
        m_failed = true;
        return false;
    }
    m_done.written += length;
    return true;
}

} // namespace runtimepack
