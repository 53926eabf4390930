// A runtime package from untrusted bytes: the whole file as the readers read
// it (a signed program's headers, trailer, index, data), in either format:
// format 2's frames decoded and assembled in place, format 1's deflate
// stream. Whatever the bytes, the reader must not crash, must not write more
// than the index allows, and must hand the target only paths that stay
// inside the target folder. The check for names that Windows takes for one
// must agree with a plain count of every folder's names by their keys.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/WindowsNames.h"

#include "Format.h"
#include "Frames.h"
#include "Locate.h"
#include "Unpack.h"

using namespace runtimepack;

namespace {

// A strict source stops the run at a read past the file: the headers'
// reader checks every offset before it reads.
class MemorySource : public Source {
public:
    MemorySource(const std::uint8_t* data, std::size_t size, bool strict = false)
        : m_data(data), m_size(size), m_strict(strict)
    {
    }
    bool ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t length) override
    {
        if (offset > m_size || length > m_size - offset) {
            if (m_strict)
                std::abort();
            return false;
        }
        std::memcpy(buffer, m_data + offset, length);
        return true;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    bool m_strict;
};

// Counts what would be written and checks every path it is given.
class CheckingTarget : public Target {
public:
    explicit CheckingTarget(std::uint64_t limit) : m_limit(limit) {}
    bool MakeFolder(std::string_view path) override { return Check(path); }
    bool BeginFile(std::string_view path) override { return Check(path); }
    bool Write(const unsigned char*, std::size_t length) override
    {
        m_written += length;
        if (m_written > m_limit)
            std::abort(); // more output than the data can hold
        return true;
    }
    bool EndFile() override { return true; }
    void AbandonFile() override {}

private:
    // Independent of the reader's own rules: relative, no drive, no
    // backslash, and no name that climbs.
    static bool Check(std::string_view path)
    {
        if (path.empty() || path.front() == '/' || path.find(':') != path.npos || path.find('\\') != path.npos)
            std::abort();
        std::size_t start = 0;
        while (start <= path.size()) {
            const std::size_t end = std::min(path.find('/', start), path.size());
            const std::string_view name(path.data() + start, end - start);
            if (name.empty() || name == "." || name == "..")
                std::abort();
            start = end + 1;
        }
        return true;
    }

    std::uint64_t m_limit;
    std::uint64_t m_written = 0;
};

// An entry list the reader accepted: FindNameTwins finds twins exactly when
// two different paths (or one path twice, or two leading folders) have the
// same keys name by name.
void CheckTwins(const unsigned char* list, std::size_t length)
{
    IndexSummary summary;
    if (SumEntries(list, length, UINT64_MAX, summary) != Fault::None)
        return;
    std::vector<std::uint32_t> scratch(TwinScratchCount(summary));
    const bool found = FindNameTwins(list, length, scratch.data(), summary) == Fault::NameTwins;
    std::map<std::string, std::string> byKey; // every path and leading folder
    std::set<std::string> whole;
    bool twins = false;
    IndexReader reader(list, length);
    Entry entry;
    while (reader.Next(entry)) {
        twins |= !whole.insert(std::string(entry.path)).second;
        std::string key;
        std::size_t start = 0;
        while (start <= entry.path.size()) {
            const std::size_t end = std::min(entry.path.find('/', start), entry.path.size());
            key += core::WindowsNameKey(entry.path.substr(start, end - start)) + "/";
            const auto [at, fresh] = byKey.emplace(key, std::string(entry.path.substr(0, end)));
            twins |= !fresh && at->second != entry.path.substr(0, end);
            start = end + 1;
        }
    }
    if (found != twins)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The program's headers, whatever they say, are read within the file.
    {
        MemorySource source(data, size, true);
        ProgramHeader header;
        if (ReadProgramHeader(source, size, header) != Fault::None)
            std::abort();
        if ((!header.program && (header.machine != 0 || header.certificateTable != 0)) ||
            (header.certificateTable != 0 && header.certificateTable >= size))
            std::abort();
    }
    if (size < kTrailerSize)
        return 0;
    // The index's checksum would stop nearly every mutation at the door: for
    // inputs of even length it is set to match, so that the entries and the
    // data behind them are reached; odd lengths keep it as given.
    std::vector<std::uint8_t> bytes(data, data + size);
    MemorySource source(bytes.data(), size);
    Layout layout;
    if (LocateLayout(source, size, layout) != Fault::None)
        return 0;
    const unsigned char* index = bytes.data() + layout.indexOffset;
    const auto indexLength = static_cast<std::size_t>(layout.indexLength);
    if (size % 2 == 0) {
        layout.indexCrc = Crc32(0, index, indexLength);
        PutU32(bytes.data() + layout.end - kTrailerSize + 16, layout.indexCrc);
    }
    if (layout.version == kVersion1) {
        CheckTwins(index, indexLength);
        CheckingTarget target(layout.dataLength * kMaxInflateRatio);
        unsigned char in[512];
        unsigned char out[512];
        const UnpackResult result = Unpack(source, layout, index, indexLength, target, Buffers{in, 512, out, 512});
        if (result.fault == Fault::None && result.summary.totalSize > layout.dataLength * kMaxInflateRatio)
            std::abort();
        return 0;
    }
    FrameIndex frames;
    IndexSummary summary;
    if (CheckFrameIndex(index, indexLength, layout, frames, summary) != Fault::None)
        return 0;
    CheckTwins(frames.list, frames.listLength);
    // The index was checked whole: no frame is larger than its bounds.
    if (frames.largestContent > kFrameContent || frames.largestCompressed > FrameBound(kFrameContent))
        std::abort();
    std::vector<unsigned char> in(frames.largestCompressed);
    std::vector<unsigned char> out(frames.largestContent);
    std::vector<unsigned char> in2(frames.largestCompressed);
    std::vector<unsigned char> out2(frames.largestContent);
    const FrameSlot slots[2] = {{in.data(), out.data()}, {in2.data(), out2.data()}};
    CheckingTarget target(summary.totalSize);
    InPlaceWorkers workers;
    UnpackFrames(source, layout, frames, summary, target, workers, slots);
    return 0;
}
