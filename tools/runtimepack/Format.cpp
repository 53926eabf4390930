/*
 * Reads and checks the trailer and entry list of a runtime package, and supplies the CRC-32 and
 * fault texts that go with them. ReadLayout turns the trailer into offsets, and an IndexReader
 * then walks the entry list and hands out only entries whose kind, bounds and path have passed.
 * SumEntries drives that reader to the end and fills an IndexSummary. FindNameTwins relies on that
 * summary and on the list having passed, so it must run after SumEntries. CheckIndex puts a
 * checksum and a size limit in front of SumEntries for a version 1 index. Paths handed out are
 * views into the caller's index bytes, which must outlive them.
 */
#include "Format.h"

#include <cstring>
#include <limits>

#include "core/NameTwins.h"

namespace runtimepack {

namespace {

constexpr std::size_t kEntryHead = 4; // kind, zero, path length
constexpr std::size_t kFileTail = 12; // size, CRC-32
constexpr std::size_t kCountSize = 4;

// A part of a view, without string_view::substr: its range check would pull
// the library's exception machinery into the stub.
std::string_view Slice(std::string_view text, std::size_t pos, std::size_t count)
{
    // Nothing is checked here: the caller must keep pos + count within text.
    return std::string_view(text.data() + pos, count);
}

} // namespace

const char* Describe(Fault fault)
{
    // With no default label, a compiler that checks enum switches can point out a Fault value that
    // has no text. A value outside the enum falls through to the last return.
    switch (fault) {
    case Fault::None:
        return "no fault";
    case Fault::NoTrailer:
        return "no package found at the end of the file (not a runtime package, or cut short)";
    case Fault::BadVersion:
        return "the package's format version is not one this program reads";
    case Fault::BadLayout:
        return "the package's lengths do not fit in the file (cut short or damaged)";
    case Fault::IndexChecksum:
        return "the package's index is damaged (checksum mismatch)";
    case Fault::BadIndex:
        return "the package's index cannot be read";
    case Fault::UnsafePath:
        return "an entry's path would leave the target folder or is not a valid Windows name";
    case Fault::NameTwins:
        return "two entries are one file on Windows (names that differ only in case, or in trailing dots or "
               "blanks)";
    case Fault::SizeTooLarge:
        return "the package's sizes exceed what its data can hold";
    case Fault::DataCorrupt:
        return "the package's data is damaged";
    case Fault::FileChecksum:
        return "a file's content is damaged (checksum mismatch)";
    case Fault::ReadFailed:
        return "the package cannot be read";
    case Fault::WriteFailed:
        return "the target cannot be written";
    case Fault::NoMemory:
        return "not enough memory";
    }
    return "unknown fault";
}

namespace {

// Eight tables for eight bytes a step, made when the program starts, in
// memory that the program file does not carry. (Not a static local: its
// thread-safe guard would bring the C++ library's terminate machinery into
// the stub.)
struct CrcTables {
    std::uint32_t t[8][256];
    CrcTables()
    {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[0][n] = c;
        }
        // t[k][n] is the effect of byte n followed by k zero bytes, each table derived from the
        // one before. t[0] has to be complete first, because any of its entries may be looked up
        // here.
        for (std::uint32_t n = 0; n < 256; ++n)
            for (int k = 1; k < 8; ++k)
                t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xff];
    }
};

// Filled during static initialization, so an initializer in another source file must not count on
// Crc32 working yet.
const CrcTables kCrcTables;

} // namespace

// The inversion on entry undoes the one on return, so feeding a and then b gives the same value as
// feeding both at once. A length of 0 returns crc unchanged.
std::uint32_t Crc32(std::uint32_t crc, const unsigned char* data, std::size_t length)
{
    const auto& t = kCrcTables.t;
    crc = ~crc;
    while (length >= 8) {
        // The running value only affects the next four bytes. The first of the eight has seven
        // bytes after it and so goes through t[7], the last has none and uses t[0].
        const std::uint32_t low = crc ^ GetU32(data);
        const std::uint32_t high = GetU32(data + 4);
        crc = t[7][low & 0xff] ^ t[6][(low >> 8) & 0xff] ^ t[5][(low >> 16) & 0xff] ^ t[4][low >> 24] ^
              t[3][high & 0xff] ^ t[2][(high >> 8) & 0xff] ^ t[1][(high >> 16) & 0xff] ^ t[0][high >> 24];
        data += 8;
        length -= 8;
    }
    while (length-- > 0)
        crc = t[0][(crc ^ *data++) & 0xff] ^ (crc >> 8);
    return ~crc;
}

void EncodeTrailer(const Trailer& trailer, unsigned char out[kTrailerSize])
{
    PutU64(out, trailer.dataLength);
    PutU64(out + 8, trailer.indexLength);
    PutU32(out + 16, trailer.indexCrc);
    PutU32(out + 20, trailer.version);
    // Copies the eight letters without the terminating zero, which fills the 32 bytes exactly: 8 +
    // 8 + 4 + 4 + 8. ReadLayout reads the same offsets, so both must change together.
    std::memcpy(out + 24, kTrailerMagic, 8);
}

Fault ReadLayout(const unsigned char trailer[kTrailerSize], std::uint64_t fileSize, Layout& layout)
{
    // The size is tested first, so the trailer bytes are not looked at when the file is too short
    // to hold one.
    if (fileSize < kTrailerSize || std::memcmp(trailer + 24, kTrailerMagic, 8) != 0)
        return Fault::NoTrailer;
    const std::uint32_t version = GetU32(trailer + 20);
    if (version != kVersion1 && version != kVersion2)
        return Fault::BadVersion;
    const std::uint64_t dataLength = GetU64(trailer);
    const std::uint64_t indexLength = GetU64(trailer + 8);
    const std::uint64_t room = fileSize - kTrailerSize;
    // Each length against what remains, so that no sum can wrap.
    if (indexLength < kCountSize || indexLength > room || indexLength > kMaxIndexBytes ||
        dataLength > room - indexLength)
        return Fault::BadLayout;
    layout.version = version;
    layout.indexLength = indexLength;
    // Offsets are worked out backwards from the trailer. With fileSize 1000, an index of 100 and
    // data of 600, room is 968, the index begins at 868 and the data at 268.
    layout.indexOffset = room - indexLength;
    layout.dataLength = dataLength;
    layout.dataOffset = layout.indexOffset - dataLength;
    layout.indexCrc = GetU32(trailer + 16);
    layout.end = fileSize;
    return Fault::None;
}

bool IsSafeName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass this test and are left to the UTF-8 check at the end.
        if (u < 0x20 || u == 0x7f || std::strchr("\\/:*?\"<>|", c) != nullptr)
            return false;
    }
    // Windows drops a trailing dot or blank: "..." and ".. " would name the parent.
    if (name.back() == '.' || name.back() == ' ')
        return false;
    return !core::IsReservedDeviceName(name) && core::IsWellFormedUtf8(name);
}

bool IsSafePath(std::string_view path)
{
    if (path.empty() || path.size() > kMaxPathBytes)
        return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        const std::size_t end = slash == std::string_view::npos ? path.size() : slash;
        if (!IsSafeName(Slice(path, start, end - start)))
            return false;
        if (slash == std::string_view::npos)
            return true;
        // After a trailing slash, start equals the path's length and the next name is empty, which
        // IsSafeName refuses. A leading or doubled slash fails the same way.
        start = slash + 1;
    }
}

IndexReader::IndexReader(const unsigned char* index, std::size_t length) : m_index(index), m_length(length)
{
    // m_count stays 0 and the fault is set, so Next returns false without touching the bytes.
    if (length < kCountSize) {
        m_fault = Fault::BadIndex;
        return;
    }
    m_count = GetU32(index);
    m_pos = kCountSize;
    // The smallest entry takes five bytes: a count beyond that is a lie.
    if (m_count > (length - kCountSize) / (kEntryHead + 1))
        m_fault = Fault::BadIndex;
}

bool IndexReader::Next(Entry& entry)
{
    if (m_fault != Fault::None || m_read == m_count)
        return false;
    // Cannot wrap: m_pos only advances by a need that was found to fit in what was left.
    const std::size_t left = m_length - m_pos;
    if (left < kEntryHead) {
        m_fault = Fault::BadIndex;
        return false;
    }
    const unsigned char* p = m_index + m_pos;
    const std::uint8_t kind = p[0];
    const std::size_t pathLength = GetU16(p + 2);
    const std::size_t need = kEntryHead + pathLength + (kind == kKindFile ? kFileTail : 0);
    if ((kind != kKindFolder && kind != kKindFile) || p[1] != 0 || need > left) {
        m_fault = Fault::BadIndex;
        return false;
    }
    entry = Entry{};
    entry.kind = kind;
    entry.path = std::string_view(reinterpret_cast<const char*>(p + kEntryHead), pathLength);
    // Set before the path is judged, so that LastPath can name a refused entry.
    m_lastPath = entry.path;
    if (!IsSafePath(entry.path)) {
        m_fault = Fault::UnsafePath;
        return false;
    }
    if (kind == kKindFile) {
        entry.size = GetU64(p + kEntryHead + pathLength);
        entry.crc = GetU32(p + kEntryHead + pathLength + 8);
    }
    m_pos += need;
    ++m_read;
    return true;
}

Fault SumEntries(const unsigned char* list, std::size_t length, std::uint64_t limit, IndexSummary& summary)
{
    summary = IndexSummary{};
    IndexReader reader(list, length);
    Entry entry;
    while (reader.Next(entry)) {
        if (entry.kind == kKindFolder) {
            ++summary.folders;
            continue;
        }
        ++summary.files;
        // Subtracting keeps the sum from wrapping, as totalSize never exceeds limit. With a limit
        // of 100 and 60 already summed, an entry of 50 is refused because only 40 remain.
        if (entry.size > limit - summary.totalSize) {
            summary.at = entry.path;
            return Fault::SizeTooLarge;
        }
        summary.totalSize += entry.size;
    }
    if (reader.Error() == Fault::UnsafePath)
        summary.at = reader.LastPath();
    if (reader.Error() != Fault::None)
        return reader.Error();
    // Entries that all read well can still leave bytes behind them, for example when the count
    // says 1 and two follow; that is BadIndex.
    return reader.Finished() ? Fault::None : Fault::BadIndex;
}

namespace {

// The path of the entry that begins at `offset` in a checked list.
std::string_view PathAt(const unsigned char* list, std::uint32_t offset)
{
    return std::string_view(reinterpret_cast<const char*>(list + offset + kEntryHead), GetU16(list + offset + 2));
}

} // namespace

Fault FindNameTwins(const unsigned char* list, std::size_t length, std::uint32_t* scratch, IndexSummary& summary)
{
    // Bounded by kMaxIndexBytes: every offset fits in 32 bits.
    std::size_t count = 0;
    // Steps by the same entry sizes as IndexReader::Next, but without its checks. A folder "bin"
    // at offset 4 takes 4 + 3 bytes, so the next entry is at 11. The bound on count keeps writes
    // inside scratch.
    for (std::size_t pos = kCountSize; pos < length && count < TwinScratchCount(summary); ++count) {
        scratch[count] = static_cast<std::uint32_t>(pos);
        pos += kEntryHead + GetU16(list + pos + 2) + (list[pos] == kKindFile ? kFileTail : 0);
    }
    // Scratch holds offsets, four bytes an entry, and the paths are looked up from them when
    // needed.
    const auto pathOf = [list](std::uint32_t offset) { return PathAt(list, offset); };
    const auto first = [&summary](const core::NameTwin& twin) {
        summary.at = twin.firstHead;
        summary.twin = twin.secondHead;
        return false;
    };
    return core::FindNameTwins(scratch, count, '/', pathOf, first) ? Fault::NameTwins : Fault::None;
}

Fault CheckIndex(const unsigned char* index, std::size_t length, const Layout& layout, IndexSummary& summary)
{
    summary = IndexSummary{};
    // The checksum comes first, so a damaged index is reported as such and not as a bad entry.
    if (Crc32(0, index, length) != layout.indexCrc)
        return Fault::IndexChecksum;
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    // Multiplies only where the product stays within the signed 64-bit limit, and otherwise uses
    // that limit. 1000 bytes of data allow 1,032,000 bytes of files; no data allows only empty
    // ones.
    const std::uint64_t dataCanHold =
        layout.dataLength > limit / kMaxInflateRatio ? limit : layout.dataLength * kMaxInflateRatio;
    return SumEntries(index, length, dataCanHold, summary);
}

} // namespace runtimepack
