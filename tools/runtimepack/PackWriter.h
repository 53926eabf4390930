// Writing a runtime package's payload (data, index, trailer) after the stub,
// in the current format (Frames.h): the files' content cut into frames of
// kFrameContent bytes, compressed on several threads at once and written in
// order. The packer's side: the bytes it writes are its own, so this part
// uses the full C++ library.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Format.h"
#include "Frames.h"

namespace runtimepack {

// zstd's level 19: the smallest packages at a packing time a release pipeline affords.
inline constexpr int kDefaultLevel = 19;

struct IndexEntry {
    std::uint8_t kind = kKindFile;
    std::string path;
    std::uint64_t size = 0; // files only
    std::uint32_t crc = 0;  // files only
};

// The entry list exactly as given, with no check: the packer checks its
// paths before; tests use it to make packages that lie.
std::string EncodeIndex(const std::vector<IndexEntry>& entries);
// A version 2 index: the frame table, then the entry list.
std::string EncodeFrameIndex(const std::vector<Frame>& frames, const std::vector<IndexEntry>& entries);
// The trailer for a data region and an index.
std::string TrailerFor(std::uint64_t dataLength, const std::string& index, std::uint32_t version = kVersion);

// Receives the payload's bytes in order; false stops the writer.
using ByteSink = std::function<bool(const unsigned char* data, std::size_t length)>;

struct PackProgress {
    std::uint64_t content = 0; // the files' bytes compressed so far
    std::uint64_t written = 0; // the payload's bytes written so far
    std::uint32_t frames = 0;
};

class PayloadWriter {
public:
    // threads: frames compressed at once (each thread takes a frame's
    // buffers and zstd's tables for the level).
    explicit PayloadWriter(ByteSink sink, int level = kDefaultLevel, unsigned threads = 1);
    ~PayloadWriter();
    PayloadWriter(const PayloadWriter&) = delete;
    PayloadWriter& operator=(const PayloadWriter&) = delete;

    // Called after every batch of frames.
    void OnProgress(std::function<void(const PackProgress&)> progress) { m_progress = std::move(progress); }

    void AddFolder(const std::string& path);
    void BeginFile(const std::string& path);
    bool AddData(const unsigned char* data, std::size_t length);
    void EndFile();
    // Compresses what is left, then writes the index and the trailer.
    bool Finish();

    bool Failed() const { return m_failed; }
    // True when Finish refused an index longer than the readers accept
    // (kMaxIndexBytes); nothing of it was written.
    bool IndexTooLarge() const { return m_indexTooLarge; }
    std::uint64_t TotalSize() const { return m_totalSize; }
    std::uint64_t Written() const { return m_done.written; }
    const std::vector<IndexEntry>& Entries() const { return m_entries; }
    const std::vector<Frame>& Frames() const { return m_frames; }

private:
    struct Slot;
    bool CompressBatch();
    bool Emit(const unsigned char* data, std::size_t length);

    ByteSink m_sink;
    int m_level;
    bool m_indexTooLarge = false;
    bool m_failed = false;
    std::vector<std::unique_ptr<Slot>> m_slots;
    std::size_t m_filled = 0; // slots full in the current batch
    std::vector<IndexEntry> m_entries;
    std::vector<Frame> m_frames;
    std::uint64_t m_totalSize = 0;
    PackProgress m_done;
    std::function<void(const PackProgress&)> m_progress;
};

} // namespace runtimepack
