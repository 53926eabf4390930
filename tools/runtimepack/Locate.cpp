/*
 * Finds the package's trailer in a file, whether or not the file is a signed Windows program. The
 * program header is read first, to learn whether a certificate table closes the file. Without one
 * the trailer is the file's last bytes; with one it lies just before the table, behind a little
 * zero padding. ReadLayout then gets the trailer together with the offset where it ends, which
 * stands in for the file size. Offsets and sizes taken from the header are checked against the
 * file size before they are used for a read.
 */
#include "Locate.h"

#include <cstring>

namespace runtimepack {

namespace {

constexpr std::size_t kDosHeaderSize = 0x40;
constexpr std::size_t kNewHeaderAt = 0x3c;  // the DOS header's e_lfanew
constexpr std::size_t kPeHead = 4 + 20 + 2; // "PE\0\0", the COFF header, the optional header's magic
constexpr std::size_t kOptionalHeaderSizeAt = 4 + 16;
constexpr std::uint16_t kPe32 = 0x10b;
constexpr std::uint16_t kPe32Plus = 0x20b;
constexpr std::size_t kDirectoriesPe32 = 96; // in the optional header, after the entry count
constexpr std::size_t kDirectoriesPe32Plus = 112;
constexpr std::uint32_t kSecurityEntry = 4; // its address is a file offset, not an RVA
constexpr std::size_t kMaxPadding = 7;      // the table starts on an 8-byte boundary

} // namespace

// Only a failed read is a fault. A file that is no program, or has no usable certificate table,
// gives None with the matching fields left at their defaults.
Fault ReadProgramHeader(Source& source, std::uint64_t fileSize, ProgramHeader& header)
{
    header = ProgramHeader{};
    unsigned char dos[kDosHeaderSize];
    if (fileSize < kDosHeaderSize)
        return Fault::None;
    if (!source.ReadAt(0, dos, kDosHeaderSize))
        return Fault::ReadFailed;
    if (dos[0] != 'M' || dos[1] != 'Z')
        return Fault::None;
    const std::uint64_t pe = GetU32(dos + kNewHeaderAt);
    unsigned char head[kPeHead];
    // The order matters: once pe is known to be within the file, the subtraction cannot wrap.
    if (pe > fileSize || kPeHead > fileSize - pe)
        return Fault::None;
    if (!source.ReadAt(pe, head, kPeHead))
        return Fault::ReadFailed;
    if (std::memcmp(head, "PE\0\0", 4) != 0)
        return Fault::None;
    header.program = true;
    header.machine = GetU16(head + 4);

    // The security directory: the certificate table of a signed program.
    const std::uint16_t magic = GetU16(head + kPeHead - 2);
    const std::size_t directories = magic == kPe32 ? kDirectoriesPe32 : (magic == kPe32Plus ? kDirectoriesPe32Plus : 0);
    // Room for the directories up to and including the security entry, 8 bytes each: 96 + 40 = 136
    // bytes for PE32, 112 + 40 = 152 for PE32+. The buffer below is sized for the larger.
    const std::size_t need = directories + (kSecurityEntry + 1) * 8;
    const std::uint64_t optional = pe + kPeHead - 2;
    if (directories == 0 || GetU16(head + kOptionalHeaderSizeAt) < need || need > fileSize - optional)
        return Fault::None;
    unsigned char optionalHeader[kDirectoriesPe32Plus + (kSecurityEntry + 1) * 8];
    if (!source.ReadAt(optional, optionalHeader, need))
        return Fault::ReadFailed;
    // The directory count is the field just before the directories; it must be at least 5 for
    // entry 4 to exist.
    if (GetU32(optionalHeader + directories - 4) <= kSecurityEntry)
        return Fault::None;
    const std::uint64_t offset = GetU32(optionalHeader + directories + kSecurityEntry * 8);
    const std::uint64_t size = GetU32(optionalHeader + directories + kSecurityEntry * 8 + 4);
    // The table counts only if it ends exactly at the end of the file: offset 1000 and size 200
    // need a file of 1200 bytes. Both values are 32-bit, so their 64-bit sum cannot overflow.
    if (offset != 0 && size != 0 && offset + size == fileSize)
        header.certificateTable = offset;
    return Fault::None;
}

// The result is either a literal or the caller's hex buffer, which must then outlive it. Seven
// characters hold "0x", four digits and the terminator; the highest digit comes first, so 0x01c4
// gives "0x01c4".
const char* MachineName(std::uint16_t machine, char (&hex)[7])
{
    if (machine == kMachineI386)
        return "i686";
    if (machine == kMachineAmd64)
        return "x86_64";
    static const char kDigits[] = "0123456789abcdef";
    hex[0] = '0';
    hex[1] = 'x';
    for (int i = 0; i < 4; ++i)
        hex[2 + i] = kDigits[(machine >> (12 - 4 * i)) & 0xf];
    hex[6] = '\0';
    return hex;
}

Fault LocateLayout(Source& source, std::uint64_t fileSize, Layout& layout)
{
    ProgramHeader header;
    if (const Fault fault = ReadProgramHeader(source, fileSize, header); fault != Fault::None)
        return fault;
    const std::uint64_t table = header.certificateTable;
    if (table == 0) {
        unsigned char trailer[kTrailerSize];
        if (fileSize < kTrailerSize)
            return Fault::NoTrailer;
        if (!source.ReadAt(fileSize - kTrailerSize, trailer, kTrailerSize))
            return Fault::ReadFailed;
        return ReadLayout(trailer, fileSize, layout);
    }
    // The trailer, then up to 7 zero bytes, then the table.
    unsigned char tail[kTrailerSize + kMaxPadding];
    // A table near the start of the file leaves fewer bytes before it than the buffer holds, so
    // only those are read.
    const std::size_t have = table < sizeof tail ? static_cast<std::size_t>(table) : sizeof tail;
    if (have < kTrailerSize)
        return Fault::NoTrailer;
    if (!source.ReadAt(table - have, tail, have))
        return Fault::ReadFailed;
    // Tries the smallest padding first. Each round tests just one new byte for zero, as the bytes
    // nearer the table passed in earlier rounds; with a padding of 3, the trailer ends 3 bytes
    // before the table.
    for (std::size_t padding = 0; padding <= kMaxPadding && kTrailerSize + padding <= have; ++padding) {
        if (padding > 0 && tail[have - padding] != 0)
            break; // padding is zeros only
        const unsigned char* trailer = tail + have - padding - kTrailerSize;
        if (std::memcmp(trailer + 24, kTrailerMagic, 8) == 0)
            return ReadLayout(trailer, table - padding, layout);
    }
    return Fault::NoTrailer;
}

} // namespace runtimepack
