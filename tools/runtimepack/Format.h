// The runtime package format: a Windows console program (the stub) with the
// payload appended, and a fixed trailer at the very end of the file that lets
// the stub find the payload in its own file.
//
//   [stub program][data][index][trailer]
//
// All numbers are little-endian. The trailer (32 bytes) is the same in every
// version: u64 data length, u64 index length, u32 CRC-32 of the index, u32
// version, the 8 bytes "RTPKTAIL".
//
// Version 2 (Frames.h): the data is a run of independent zstd frames, each
// holding at most 4 MiB of the files' content, one file after the other in
// index order; the index begins with the frame table.
//   index    u32 frame count, then per frame: u32 compressed size, u32
//            content size; then the entry list
// Version 1 (Unpack.h; read by the packer's --list and --test, unpacked by
// the stubs of its time): the data is one raw deflate stream of every file's
// bytes in index order; the index is the entry list alone.
//
// The entry list, in both versions:
//   u32 entry count, then per entry:
//     u8 kind (1 folder, 2 file), u8 zero, u16 path length, the path
//     (UTF-8, '/' between names, relative to the target folder)
//     files only: u64 size, u32 CRC-32 of the content
//
// A signed package carries the signature's certificate table after the
// trailer, with up to 7 zero bytes of padding in between: there the package
// ends where the PE data directory's security entry says the table begins
// (see LocateLayout in Locate.h).
//
// This file, Locate.h and Frames.h read untrusted bytes. They use only the
// header-only parts of the C++ library, so the stub carries no exception
// machinery: every failure is a Fault value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace runtimepack {

inline constexpr std::size_t kTrailerSize = 32;
inline constexpr char kTrailerMagic[] = "RTPKTAIL";
inline constexpr std::uint32_t kVersion1 = 1;
inline constexpr std::uint32_t kVersion2 = 2;
// What this packer writes.
inline constexpr std::uint32_t kVersion = kVersion2;
inline constexpr std::uint8_t kKindFolder = 1;
inline constexpr std::uint8_t kKindFile = 2;
// The longest entry path; deep runtime trees stay far below it.
inline constexpr std::size_t kMaxPathBytes = 1024;
// Deflate turns at most 1032 bytes into one byte: no honest size exceeds it.
inline constexpr std::uint64_t kMaxInflateRatio = 1032;
// The index is read whole: a runtime's index takes tens of kilobytes, so a
// larger one is a lie, refused before anything is allocated for it.
inline constexpr std::uint64_t kMaxIndexBytes = 64u << 20;

enum class Fault {
    None,
    NoTrailer,     // the file does not end with a package trailer
    BadVersion,    // a trailer of a version this reader does not know
    BadLayout,     // data and index lengths do not fit in the file
    IndexChecksum, // the index does not match its CRC-32
    BadIndex,      // an entry that cannot be read, or bytes left over
    UnsafePath,    // a path that would leave the target folder or is not a Windows name
    NameTwins,     // two entries that Windows would take for one file or folder
    SizeTooLarge,  // the sizes add up to more than the data can hold
    DataCorrupt,   // the deflate stream is damaged or ends early/late
    FileChecksum,  // a file's content does not match its CRC-32
    ReadFailed,    // the package file could not be read
    WriteFailed,   // the target could not be written
    NoMemory,      // the buffers for unpacking could not be had
};

// A short English description, for messages.
const char* Describe(Fault fault);

struct Trailer {
    std::uint64_t dataLength = 0;
    std::uint64_t indexLength = 0;
    std::uint32_t indexCrc = 0;
    std::uint32_t version = 0;
};

// Where the payload lies in a package file.
struct Layout {
    std::uint64_t dataOffset = 0;
    std::uint64_t dataLength = 0;
    std::uint64_t indexOffset = 0;
    std::uint64_t indexLength = 0;
    std::uint32_t indexCrc = 0;
    std::uint32_t version = 0;
    std::uint64_t end = 0; // where the trailer ends: the file's end unless signed
};

void EncodeTrailer(const Trailer& trailer, unsigned char out[kTrailerSize]);
// Checks the magic and the version (1 or 2), and that data, index and trailer
// fit in the first fileSize bytes of the file, the trailer last (every length
// bounded by what remains), and that the index is no longer than
// kMaxIndexBytes.
Fault ReadLayout(const unsigned char trailer[kTrailerSize], std::uint64_t fileSize, Layout& layout);

// A path as the format allows it: relative, '/' between names, no "." or "..",
// no drive, no character Windows refuses or strips (\ : * ? " < > | controls,
// a trailing dot or blank), no device name (CON, NUL, COM1, ...), and
// well-formed UTF-8 throughout (no encoded surrogate).
bool IsSafePath(std::string_view path);
// One name of such a path.
bool IsSafeName(std::string_view name);

struct Entry {
    std::uint8_t kind = 0;
    std::string_view path; // points into the index bytes
    std::uint64_t size = 0;
    std::uint32_t crc = 0;
};

// Reads the index entry by entry. Every entry is checked (kind, path, bounds)
// before it is handed out.
class IndexReader {
public:
    IndexReader(const unsigned char* index, std::size_t length);
    std::uint32_t Count() const { return m_count; }
    // False at the end or on a fault (see Error()).
    bool Next(Entry& entry);
    Fault Error() const { return m_fault; }
    // The path of the entry last read, or refused for its path.
    std::string_view LastPath() const { return m_lastPath; }
    // True when every entry was read and no byte is left over.
    bool Finished() const { return m_fault == Fault::None && m_read == m_count && m_pos == m_length; }

private:
    const unsigned char* m_index;
    std::size_t m_length;
    std::size_t m_pos = 0;
    std::uint32_t m_count = 0;
    std::uint32_t m_read = 0;
    Fault m_fault = Fault::None;
    std::string_view m_lastPath;
};

struct IndexSummary {
    std::uint64_t files = 0;
    std::uint64_t folders = 0;
    std::uint64_t totalSize = 0; // the unpacked size of every file
    std::string_view at;         // on a fault: the entry it was found at, if any
    std::string_view twin;       // NameTwins: the other of the two names
};

// Checks a version 1 index whole against its checksum and the data length:
// every entry readable and safe, nothing left over, and a total size that the
// data can hold and that fits a signed 64-bit number.
Fault CheckIndex(const unsigned char* index, std::size_t length, const Layout& layout, IndexSummary& summary);

// Reads an entry list whole (every entry readable and safe, nothing left
// over): counts and sizes, and the total against `limit`.
Fault SumEntries(const unsigned char* list, std::size_t length, std::uint64_t limit, IndexSummary& summary);

// Two entries of a checked entry list (SumEntries) whose names Windows would
// take for one in the same folder: case twins by Windows' own rule, names that
// differ in trailing dots or blanks (core::WindowsNameKey), or one path twice.
// Their paths, up to the name in question, go to summary.at and summary.twin.
// `scratch` holds one number per entry (TwinScratchCount); nothing else is
// allocated.
Fault FindNameTwins(const unsigned char* list, std::size_t length, std::uint32_t* scratch, IndexSummary& summary);
inline std::size_t TwinScratchCount(const IndexSummary& summary)
{
    return static_cast<std::size_t>(summary.files + summary.folders);
}

// CRC-32 as zlib computes it (the reflected 0xEDB88320 polynomial); start
// with crc 0 and feed the bytes in any slices.
std::uint32_t Crc32(std::uint32_t crc, const unsigned char* data, std::size_t length);

inline void PutU16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}
inline void PutU32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void PutU64(unsigned char* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline std::uint16_t GetU16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t GetU32(const unsigned char* p)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}
inline std::uint64_t GetU64(const unsigned char* p)
{
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace runtimepack
