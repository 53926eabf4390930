#include "ProgramFacts.h"

#include <cstring>

#include "Format.h"

namespace depotcheck {

namespace {

using runtimepack::GetU16;
using runtimepack::GetU32;

constexpr std::size_t kDosHeaderSize = 0x40;
constexpr std::size_t kNewHeaderAt = 0x3c;  // the DOS header's e_lfanew
constexpr std::size_t kCoffHeaderSize = 20; // after "PE\0\0"
constexpr std::size_t kOptionalSizeAt = 16; // in the COFF header
constexpr std::uint16_t kPe32 = 0x10b;      // the optional header's magic
constexpr std::uint16_t kPe32Plus = 0x20b;
constexpr std::size_t kDirectoriesPe32 = 96; // in the optional header, after the directory count
constexpr std::size_t kDirectoriesPe32Plus = 112;
constexpr std::uint32_t kSecurityEntry = 4; // its address is a file offset, not an address in memory
constexpr std::size_t kMaxPadding = 7;      // the certificate table starts on an 8-byte boundary
constexpr std::size_t kMagicSize = 8;
constexpr std::size_t kTail = 4 + kMagicSize; // the version, then the magic

// Reads the headers of a Windows program; facts.readFailed on a failed read.
// Where the certificate table starts when it closes the file, else 0.
std::uint64_t ReadHeaders(std::uint64_t fileSize, const ReadAt& read, ProgramFacts& facts)
{
    unsigned char dos[kDosHeaderSize];
    if (fileSize < kDosHeaderSize)
        return 0;
    if (!read(0, dos, sizeof dos)) {
        facts.readFailed = true;
        return 0;
    }
    if (dos[0] != 'M' || dos[1] != 'Z')
        return 0;
    const std::uint64_t pe = GetU32(dos + kNewHeaderAt);
    unsigned char head[4 + kCoffHeaderSize + 2];
    if (pe > fileSize || sizeof head > fileSize - pe)
        return 0;
    if (!read(pe, head, sizeof head)) {
        facts.readFailed = true;
        return 0;
    }
    if (std::memcmp(head, "PE\0\0", 4) != 0)
        return 0;
    facts.program = true;
    facts.machine = GetU16(head + 4);

    // The security directory: the certificate table of a signed program.
    const std::uint16_t magic = GetU16(head + 4 + kCoffHeaderSize);
    const std::size_t directories = magic == kPe32 ? kDirectoriesPe32 : (magic == kPe32Plus ? kDirectoriesPe32Plus : 0);
    const std::size_t need = directories + (kSecurityEntry + 1) * 8;
    const std::uint64_t optional = pe + 4 + kCoffHeaderSize;
    if (directories == 0 || GetU16(head + 4 + kOptionalSizeAt) < need || need > fileSize - optional)
        return 0;
    unsigned char header[kDirectoriesPe32Plus + (kSecurityEntry + 1) * 8];
    if (!read(optional, header, need)) {
        facts.readFailed = true;
        return 0;
    }
    if (GetU32(header + directories - 4) <= kSecurityEntry)
        return 0;
    const std::uint64_t offset = GetU32(header + directories + kSecurityEntry * 8);
    const std::uint64_t size = GetU32(header + directories + kSecurityEntry * 8 + 4);
    return offset != 0 && size != 0 && offset + size == fileSize ? offset : 0;
}

} // namespace

ProgramFacts ReadProgramFacts(std::uint64_t fileSize, const ReadAt& read)
{
    ProgramFacts facts;
    const std::uint64_t table = ReadHeaders(fileSize, read, facts);
    if (facts.readFailed)
        return facts;
    facts.signedProgram = table != 0;
    const std::uint64_t end = table != 0 ? table : fileSize;
    const std::size_t padding = table != 0 ? kMaxPadding : 0;

    unsigned char tail[kTail + kMaxPadding];
    const std::size_t have = end < kTail + padding ? static_cast<std::size_t>(end) : kTail + padding;
    if (have < kTail)
        return facts;
    if (!read(end - have, tail, have)) {
        facts.readFailed = true;
        return facts;
    }
    for (std::size_t zeros = 0; zeros <= padding && kTail + zeros <= have; ++zeros) {
        if (zeros > 0 && tail[have - zeros] != 0)
            break; // padding is zeros only
        const unsigned char* versionAt = tail + have - zeros - kTail;
        if (std::memcmp(versionAt + 4, runtimepack::kTrailerMagic, kMagicSize) == 0) {
            facts.trailer = true;
            facts.version = GetU32(versionAt);
            break;
        }
    }
    return facts;
}

std::string MachineName(std::uint16_t machine)
{
    if (machine == kMachineI386)
        return "i686";
    if (machine == kMachineAmd64)
        return "x86_64";
    static const char kDigits[] = "0123456789abcdef";
    std::string hex = "0x";
    for (int shift = 12; shift >= 0; shift -= 4)
        hex += kDigits[(machine >> shift) & 0xf];
    return hex;
}

} // namespace depotcheck
