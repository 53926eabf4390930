// Runtime packages natively: the format's checks, a round trip through the
// writer and the reader, every kind of damage a package can suffer, and the
// packer's walk of a source folder (links, loops, odd files).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <zlib.h>
#include <zstd.h>

#include "Format.h"
#include "Frames.h"
#include "Inspect.h"
#include "Locate.h"
#include "PackWriter.h"
#include "PackageCheck.h"
#include "Packer.h"
#include "Request.h"
#include "SourceTree.h"
#include "Unpack.h"

namespace fs = std::filesystem;
using namespace runtimepack;

namespace {

// A package in memory: a few stand-in stub bytes, then the payload.
constexpr char kStub[] = "MZ-not-really-a-program";

// Describes what goes into a package and what came out of it, so that a round trip is one
// comparison. Both containers are sorted, so equal trees are packed in the same order. A folder
// counts only when it is listed; the ones a file's path implies are not added here.
struct Tree {
    std::set<std::string> folders;
    std::map<std::string, std::string> files;
    bool operator==(const Tree&) const = default;
};

std::uint32_t CrcOf(const std::string& bytes)
{
    return Crc32(0, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// The current format, as the packer writes it.
std::string Pack(const Tree& tree, int level = 1, unsigned threads = 1)
{
    std::string package = kStub;
    // The writer hands out its bytes through this callback and they land behind the stub. It
    // returns true each time, so the sink itself makes no packing fail.
    PayloadWriter writer(
        [&](const unsigned char* data, std::size_t length) {
            package.append(reinterpret_cast<const char*>(data), length);
            return true;
        },
        level, threads);
    // Folders go in first, then the files in byte order of their paths. That order is also the
    // order in which a reader meets them, which the tests on failing writes rely on.
    for (const auto& folder : tree.folders)
        writer.AddFolder(folder);
    for (const auto& [path, content] : tree.files) {
        writer.BeginFile(path);
        writer.AddData(reinterpret_cast<const unsigned char*>(content.data()), content.size());
        writer.EndFile();
    }
    // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot stand in a
    // function that returns a string. The package is handed back only after Finish has run.
    EXPECT_TRUE(writer.Finish());
    return package;
}

// One raw deflate stream, as format 1 keeps the files' content.
std::string Deflate(const std::string& content, int level = 6)
{
    z_stream stream{};
    // The negative window size makes zlib write bare deflate data, with neither its header nor its
    // closing checksum. Damage is therefore caught by the CRC that the index keeps for each file.
    EXPECT_EQ(deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // deflateBound gives room for the worst case, so a single call with Z_FINISH reaches the end
    // of the stream. The string is cut to the bytes really written afterwards.
    std::string out(deflateBound(&stream, content.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// A format 1 package: what packers before the frames wrote, still listed
// and tested by the packer.
std::string PackV1(const Tree& tree, int level = 6)
{
    // An entry holds a kind, a path, a size and a checksum but no offset. A file's bytes are found
    // by adding up the sizes before it, so entries and content have to grow in the same order.
    std::vector<IndexEntry> entries;
    std::string content;
    for (const auto& folder : tree.folders)
        entries.push_back({kKindFolder, folder, 0, 0});
    for (const auto& [path, bytes] : tree.files) {
        entries.push_back({kKindFile, path, bytes.size(), CrcOf(bytes)});
        content += bytes;
    }
    const std::string data = Deflate(content, level);
    const std::string index = EncodeIndex(entries);
    // Stub, data, index, trailer: the trailer comes last because a reader starts from the end of
    // the file and works back from the lengths it finds there.
    return kStub + data + index + TrailerFor(data.size(), index, kVersion1);
}

// A format 1 package with a hand-made index over a real data stream.
std::string Craft(const std::vector<IndexEntry>& entries, const std::string& content)
{
    // Nothing compares the entries with the content, so a caller can lie about a size, a checksum,
    // a path or a kind. The trailer is still made from the index as given, which lets the lie get
    // past the index checksum to the check under test.
    const std::string data = Deflate(content);
    const std::string index = EncodeIndex(entries);
    return kStub + data + index + TrailerFor(data.size(), index, kVersion1);
}

// One zstd frame with its checksum, as the packer makes them.
std::string Compress(const std::string& content)
{
    std::string frame(ZSTD_compressBound(content.size()), '\0');
    ZSTD_CCtx* context = ZSTD_createCCtx();
    // Without this flag zstd adds no checksum to the frame, and damage that still decodes would go
    // unnoticed by the decoder.
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    const std::size_t size = ZSTD_compress2(context, frame.data(), frame.size(), content.data(), content.size());
    ZSTD_freeCCtx(context);
    EXPECT_FALSE(ZSTD_isError(size));
    frame.resize(size);
    return frame;
}

// A format 2 package with a hand-made index over real frames: one frame per
// piece of content; `table` (when given) replaces the true frame table.
std::string CraftFrames(const std::vector<IndexEntry>& entries, const std::vector<std::string>& pieces,
                        std::vector<Frame> table = {})
{
    std::string data;
    std::vector<Frame> frames;
    for (const auto& piece : pieces) {
        const std::string frame = Compress(piece);
        data += frame;
        // The compressed size comes first, then the size of the content, both in 32 bits. These
        // are the true numbers that a table passed in by the caller replaces.
        frames.push_back(Frame{static_cast<std::uint32_t>(frame.size()), static_cast<std::uint32_t>(piece.size())});
    }
    // An empty table means that none was given, so the true one is used. To get a package without
    // frames a caller passes no pieces.
    const std::string index = EncodeFrameIndex(table.empty() ? frames : table, entries);
    return kStub + data + index + TrailerFor(data.size(), index, kVersion2);
}

// Serves reads from a package held in memory. It keeps a reference and no copy, so the string must
// outlive the source; a temporary must not be passed in.
class MemorySource : public Source {
public:
    explicit MemorySource(const std::string& bytes) : m_bytes(bytes) {}
    bool ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t length) override
    {
        // The offset is checked first so that the subtraction cannot wrap. With 10 bytes, a read
        // of 3 at offset 8 fails because 3 is more than 10 - 8, and a huge offset never reaches
        // the second test.
        if (offset > m_bytes.size() || length > m_bytes.size() - offset)
            return false;
        std::memcpy(buffer, m_bytes.data() + offset, length);
        return true;
    }

private:
    const std::string& m_bytes;
};

// Collects what a reader writes into a Tree and can be told to fail, either once a number of bytes
// is reached or at each close. Files that the reader gives up are removed from the tree and noted,
// so a test can ask which one it was.
class MemoryTarget : public Target {
public:
    Tree tree;
    std::vector<std::string> abandoned;
    std::size_t failWriteAfter = SIZE_MAX; // bytes
    bool failClose = false;

    bool MakeFolder(std::string_view path) override
    {
        tree.folders.insert(std::string(path));
        return true;
    }
    bool BeginFile(std::string_view path) override
    {
        m_open = std::string(path);
        // The entry is made here and not at the first Write, so a file of no bytes appears in the
        // tree even if Write is not called for it.
        tree.files[m_open].clear();
        return true;
    }
    bool Write(const unsigned char* data, std::size_t length) override
    {
        // The count runs over all files together, not per file. The test comes before the append,
        // so a write that would pass the limit stores nothing: at a limit of 6000 with 5000
        // written, 1001 more bytes are refused whole.
        if (m_written + length > failWriteAfter)
            return false;
        m_written += length;
        tree.files[m_open].append(reinterpret_cast<const char*>(data), length);
        return true;
    }
    // When a close fails, the bytes are in the tree already. Only a call of AbandonFile takes them
    // out again, which is what the reader has to make.
    bool EndFile() override { return !failClose; }
    void AbandonFile() override
    {
        tree.files.erase(m_open);
        abandoned.push_back(m_open);
    }

private:
    std::string m_open;
    std::size_t m_written = 0;
};

// The path is a string of its own, because the result it is taken from need not outlive the
// buffers inside UnpackInto.
struct Outcome {
    Fault fault = Fault::None;
    std::string path;
    std::uint64_t totalSize = 0;
};

// Unpacks as the readers do: format 1 in one pass, format 2 frame by frame
// on `workers` (in place, or threads for more than one).
Outcome UnpackInto(const std::string& package, MemoryTarget& target, std::size_t slice = 4096, unsigned workers = 1)
{
    Outcome outcome;
    Layout layout;
    const auto* bytes = reinterpret_cast<const unsigned char*>(package.data());
    MemorySource source(package);
    outcome.fault = LocateLayout(source, package.size(), layout);
    // A fault this early leaves the path empty and the total at 0, since no entry has been looked
    // at yet.
    if (outcome.fault != Fault::None)
        return outcome;
    const unsigned char* index = bytes + layout.indexOffset;
    const auto indexLength = static_cast<std::size_t>(layout.indexLength);
    UnpackResult result;
    if (layout.version == kVersion1) {
        // The slice sizes both the input and the output buffer. A slice of 1 makes the reader stop
        // and resume at each byte of the stream, where mistakes in carrying state over would show.
        // Format 2 does not use it.
        std::vector<unsigned char> in(slice), out(slice);
        result =
            Unpack(source, layout, index, indexLength, target, Buffers{in.data(), in.size(), out.data(), out.size()});
    } else {
        FrameIndex frames;
        IndexSummary summary;
        result.fault = CheckFrameIndex(index, indexLength, layout, frames, summary);
        // Set even when the check fails: the summary then names the entry at fault, and the tests
        // on unsafe paths compare it.
        result.path = summary.at;
        if (result.fault == Fault::None) {
            InPlaceWorkers inPlace;
            StdThreadWorkers threads(workers);
            // The two worker types differ, so one side is cast to the common base to give the
            // conditional a single type. Both objects live to the end of the block, well past the
            // call that uses the reference.
            Workers& chosen = workers > 1 ? static_cast<Workers&>(threads) : inPlace;
            std::vector<std::vector<unsigned char>> buffers;
            std::vector<FrameSlot> slots;
            // Two slots for each worker, so 3 workers get 6 slots and 12 buffers. Their sizes come
            // from the index, which is why this runs only after CheckFrameIndex has accepted it; a
            // false size must not decide how much is allocated.
            for (unsigned i = 0; i < 2 * chosen.Count(); ++i) {
                buffers.emplace_back(frames.largestCompressed);
                buffers.emplace_back(frames.largestContent);
                // The last two buffers are this slot's: the compressed bytes, then the content.
                // The pointers stay good while the outer vector grows, because moving an inner
                // vector keeps its memory where it is.
                slots.push_back(FrameSlot{buffers[buffers.size() - 2].data(), buffers.back().data()});
            }
            result = UnpackFrames(source, layout, frames, summary, target, chosen, slots.data());
        }
    }
    outcome.fault = result.fault;
    outcome.path = std::string(result.path);
    outcome.totalSize = result.summary.totalSize;
    return outcome;
}

// A fixed seed gives the same bytes on every run, so a failure can be repeated. Such bytes hardly
// compress, which keeps the data large enough to cross buffers and frames.
std::string Noise(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// A signed package: a program's headers in front of the payload, and after it
// up to 7 bytes of padding and a certificate table that the security entry of
// the data directory points at (by file offset).
constexpr std::size_t kPeAt = 0x40;
constexpr std::uint16_t kPe32 = 0x10b;
constexpr std::uint16_t kPe32Plus = 0x20b;

// Finds the data directories: 24 bytes for the PE signature and the file header, then 96 or 112
// bytes of the optional header, depending on its kind. From 0x40 that gives 184 for PE32 and 200
// for PE32+.
std::size_t Directories(std::uint16_t magic)
{
    return kPeAt + 24 + (magic == kPe32 ? 96 : 112);
}

std::string ProgramPackage(const Tree& tree, std::uint16_t magic)
{
    // Room for 16 directory entries of 8 bytes, all zero at first. A PE32+ header is thus 200 +
    // 128 = 328 bytes long.
    std::string header(Directories(magic) + 16 * 8, '\0');
    auto* p = reinterpret_cast<unsigned char*>(header.data());
    p[0] = 'M';
    p[1] = 'Z';
    PutU32(p + 0x3c, kPeAt);
    std::memcpy(p + kPeAt, "PE\0\0", 4);
    // The size of the optional header, counted from its own start: 328 - 64 - 24 = 240 for PE32+.
    // It has to cover the security entry, or a reader may not look at that entry.
    PutU16(p + kPeAt + 4 + 16, static_cast<std::uint16_t>(header.size() - kPeAt - 24));
    PutU16(p + kPeAt + 24, magic);
    // The number of directory entries stands in the four bytes just before the first of them.
    PutU32(p + Directories(magic) - 4, 16);
    // Drops the short text stub that Pack put in front and sets the headers in its place. sizeof
    // counts the closing zero of kStub, hence the minus one.
    return header + Pack(tree).substr(sizeof kStub - 1);
}

// Writes entry number 4 of the directories, offset first and size second. It reads the magic back
// from the program to learn where the directories start, so the headers must be in place before.
void SetSecurityEntry(std::string& program, std::uint64_t offset, std::uint64_t size)
{
    auto* p = reinterpret_cast<unsigned char*>(program.data());
    const std::size_t at = Directories(GetU16(p + kPeAt + 24)) + 4 * 8;
    PutU32(p + at, static_cast<std::uint32_t>(offset));
    PutU32(p + at + 4, static_cast<std::uint32_t>(size));
}

std::string Sign(std::string package, const std::string& padding)
{
    package += padding;
    const std::string table = Noise(300, 5);
    // The padding is in and the table is not yet, so the package's size is exactly the offset at
    // which the table will start. Taken after the table was added, the entry would point at the
    // end of the file.
    SetSecurityEntry(package, package.size(), table.size());
    return package + table;
}

// Small enough to be cut and damaged at every byte.
Tree SmallTree()
{
    // Holds the cases a reader can trip over in a few hundred bytes: a long run, noise, an empty
    // file and an empty folder. The folders lib and lib/security are not listed, so a reader that
    // reported implied folders would fail the comparison.
    Tree tree;
    tree.folders = {"bin", "lib/empty"};
    tree.files = {{"release", "JAVA_VERSION=\"17\"\n"},
                  {"bin/java.txt", std::string(300, 'j') + Noise(200, 3)},
                  {"lib/empty.dat", ""},
                  {"lib/security/policy", "grant {};\n"}};
    return tree;
}

Tree SampleTree()
{
    // Lists every folder its files need, so it can also be compared with a tree read back from
    // disk. The file lib/modules has 170,000 bytes, more than the largest slice of 65,536, and
    // mixes noise with a long run.
    Tree tree;
    tree.folders = {"bin", "lib", "lib/empty", "lib/security"};
    tree.files = {{"release", "JAVA_VERSION=\"17\"\n"},
                  {"bin/java.txt", std::string(5000, 'j')},
                  {"lib/empty.dat", ""},
                  {"lib/modules", Noise(70000, 1) + std::string(100000, 'm')},
                  {"lib/security/policy", "grant {};\n"}};
    return tree;
}

TEST(PackagePath, OnlyRelativeWindowsNamesPass)
{
    // A device name counts only as the whole part before the dot: CON and lib/nul.txt are refused
    // while console/conf and COM10 pass. The check is made for each name in the path, not only the
    // last. The name of 1025 letters fails by its length alone, as its characters are plain.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"release", true},
        {"lib/security/java.policy", true},
        {"a b/c-d_e.f", true},
        {"\xc3\xa9t\xc3\xa9", true},
        {"console/conf", true},
        {"COM10", true},
        {"", false},
        {"/etc/passwd", false},
        {"a//b", false},
        {"a/", false},
        {"..", false},
        {"../x", false},
        {"a/../../x", false},
        {"./a", false},
        {"C:/x", false},
        {"C:x", false},
        {"a\\..\\x", false},
        {"\\\\server\\share", false},
        {"a/b:stream", false},
        {"x.", false},
        {"x ", false},
        {"...", false},
        {"CON", false},
        {"lib/nul.txt", false},
        {"Com1", false},
        {"LPT9.log", false},
        {"COM0", false},            // the devices Windows reserves, as the depot check has them
        {"lpt\xc2\xb9.txt", false}, // LPT with a superscript one
        {"CONOUT$", false},
        {"aux .txt", false},
        {"a\nb", false},
        {"a*b", false},
        {"a?b", false},
        {"a|b", false},
        {"a\"b", false},
        {"a<b>", false},
        {std::string(1025, 'a'), false},
        {"lib/\xce\xa9.cfg", true},
        {"caf\xe9.txt", false},      // Latin-1, not UTF-8
        {"\xed\xa0\x80.txt", false}, // an encoded surrogate
        {"\xc0\xaf", false},         // an overlong '/'
        {"a\xe2\x82", false},        // a cut sequence
    };
    // Each path is judged by its bytes alone; nothing has to exist on disk.
    for (const auto& [path, safe] : cases)
        EXPECT_EQ(IsSafePath(path), safe) << path;
}

TEST(PackageRequest, CommandLinesAsTheBootstrapComposesThem)
{
    struct Case {
        std::string line;
        RequestKind kind;
        std::string folder;
    };
    // The program's path may hold blanks without being quoted, so the option cannot simply be the
    // second word. Blanks at the end are ignored, but a further word, an unclosed quote or an
    // empty folder makes the line invalid.
    const std::vector<Case> cases = {
        {"C:\\depot\\jre\\win\\jre.exe -z", RequestKind::Size, ""},
        {"C:\\my depot\\jre.exe -z  ", RequestKind::Size, ""}, // unquoted path with a blank
        {"\"C:\\depot\\jre.exe\" -z", RequestKind::Size, ""},
        {"\"C:\\d\\jre.exe\" -d \"C:\\Temp\\_setup12\\jre\\win\"", RequestKind::Unpack, "C:\\Temp\\_setup12\\jre\\win"},
        {"\"C:\\d e\\jre.exe\" -d \"C:\\a b\\rt\"  ", RequestKind::Unpack, "C:\\a b\\rt"},
        {"jre.exe -d C:\\rt", RequestKind::Unpack, "C:\\rt"},
        {"jre.exe -t", RequestKind::Verify, ""},
        {"C:\\my depot\\jre.exe --version", RequestKind::Version, ""},
        {"jre.exe --help", RequestKind::Help, ""},
        {"jre.exe /?", RequestKind::Help, ""},
        {"jre.exe --versions", RequestKind::Invalid, ""},
        {"jre.exe", RequestKind::Invalid, ""},
        {"jre.exe -x", RequestKind::Invalid, ""},
        {"jre.exe -d", RequestKind::Invalid, ""},
        {"jre.exe -d \"\"", RequestKind::Invalid, ""},
        {"jre.exe -d \"C:\\a\" extra", RequestKind::Invalid, ""},
        {"jre.exe -d \"C:\\a", RequestKind::Invalid, ""},
        {"\"jre.exe -d x", RequestKind::Invalid, ""},
        {"jre.exe -dz", RequestKind::Invalid, ""},
        {"", RequestKind::Invalid, ""},
    };
    for (const auto& c : cases) {
        const Request request = ParseRequest(c.line);
        EXPECT_EQ(request.kind, c.kind) << c.line;
        // The folder is compared for refused lines as well: it must stay empty even where the line
        // named one, as in -d "C:\a" extra.
        EXPECT_EQ(std::string(request.folder), c.folder) << c.line;
    }
}

TEST(Package, RoundTripKeepsEveryFileAndFolder)
{
    const Tree tree = SampleTree();
    std::uint64_t total = 0;
    for (const auto& file : tree.files)
        total += file.second.size();
    // Both formats at a low and a high level. Deflate level 0 stores the bytes uncompressed, so
    // the stream is longer than its content.
    for (const std::string& package : {Pack(tree, 1), Pack(tree, 19), PackV1(tree, 0), PackV1(tree, 9)}) {
        // The slices change how format 1 is read: byte by byte, in an odd size that falls across
        // borders, and in 64 KiB. Format 2 is decoded frame by frame each time.
        for (const std::size_t slice : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 16}) {
            MemoryTarget target;
            const Outcome outcome = UnpackInto(package, target, slice);
            ASSERT_EQ(outcome.fault, Fault::None) << Describe(outcome.fault);
            EXPECT_EQ(target.tree, tree);
            EXPECT_EQ(outcome.totalSize, total);
        }
    }
}

// Large files span frames, small ones share them; batches of frames are
// decoded on several threads and written in index order.
TEST(Package, FramesCarryLargeAndManySmallFiles)
{
    Tree tree;
    tree.folders = {"a", "a/empty", "z"};
    // Longer than two frames, with noise at both ends so that a frame put in the wrong place
    // changes the content. With F for a frame's content this file is 2F + 2000 bytes long.
    tree.files["a/large"] = Noise(1000, 7) + std::string(2 * kFrameContent, 'L') + Noise(1000, 8);
    for (int i = 0; i < 3000; ++i)
        tree.files["z/small" + std::to_string(i)] = "small file " + std::to_string(i * i);
    tree.files["z/empty"] = "";
    // Starts at 2F + 2000 and ends at 3F + 1993, so it crosses the border at 3F. The small files
    // add less than 60,000 bytes after it, which makes four frames in all, the last of them mostly
    // empty.
    tree.files["b-exact"] = std::string(kFrameContent - 7, 'b');
    // Packing on several threads must give the same cuts as packing on one, so the checks below
    // hold for both.
    for (const unsigned packThreads : {1u, 3u}) {
        const std::string package = Pack(tree, 1, packThreads);
        Layout layout;
        MemorySource source(package);
        ASSERT_EQ(LocateLayout(source, package.size(), layout), Fault::None);
        FrameIndex frames;
        IndexSummary summary;
        ASSERT_EQ(CheckFrameIndex(reinterpret_cast<const unsigned char*>(package.data()) + layout.indexOffset,
                                  static_cast<std::size_t>(layout.indexLength), layout, frames, summary),
                  Fault::None);
        // Cut every 4 MiB, whatever the files.
        EXPECT_EQ(frames.frames, (summary.totalSize + kFrameContent - 1) / kFrameContent);
        // The frames before the last are full, so the largest is exactly the limit and the
        // readers' buffers are sized by it.
        EXPECT_EQ(frames.largestContent, kFrameContent);
        // One worker decodes in place and three use threads. The target is not locked, so its
        // calls must not overlap, whichever worker finishes first.
        for (const unsigned workers : {1u, 3u}) {
            MemoryTarget target;
            const Outcome outcome = UnpackInto(package, target, 4096, workers);
            ASSERT_EQ(outcome.fault, Fault::None) << workers << ": " << Describe(outcome.fault);
            EXPECT_TRUE(target.tree == tree) << workers;
        }
    }
}

TEST(Package, Crc32IsZlibs)
{
    const std::string bytes = Noise(10000, 9);
    // No bytes at all, a single one, lengths on both sides of eight, and a long odd one.
    for (const std::size_t length :
         {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8}, std::size_t{9999}}) {
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        EXPECT_EQ(Crc32(0, data, length), crc32(0, data, static_cast<uInt>(length))) << length;
        // In slices, as the readers feed it.
        EXPECT_EQ(Crc32(Crc32(0, data, length / 3), data + length / 3, length - length / 3),
                  crc32(0, data, static_cast<uInt>(length)))
            << length;
    }
}

TEST(Package, AnEmptyFolderMakesAValidPackage)
{
    // There is nothing to unpack, yet trailer and index must still be found and accepted, and no
    // entry may appear.
    for (const std::string& package : {Pack(Tree{}), PackV1(Tree{})}) {
        MemoryTarget target;
        EXPECT_EQ(UnpackInto(package, target).fault, Fault::None);
        EXPECT_EQ(target.tree, Tree{});
    }
}

TEST(Package, ASignedPackageIsFoundBeforeItsCertificateTable)
{
    const Tree tree = SmallTree();
    // Both header kinds, because the security entry lies 16 bytes further on in PE32+. Each amount
    // of padding from 0 to 7 is tried, so the trailer has to be found at any distance a signing
    // tool leaves.
    for (const std::uint16_t magic : {kPe32, kPe32Plus})
        for (std::size_t padding = 0; padding <= 7; ++padding) {
            MemoryTarget target;
            const Outcome outcome = UnpackInto(Sign(ProgramPackage(tree, magic), std::string(padding, '\0')), target);
            ASSERT_EQ(outcome.fault, Fault::None) << magic << " " << padding << ": " << Describe(outcome.fault);
            EXPECT_EQ(target.tree, tree);
        }

    // Headers that do not describe a certificate table closing the file are
    // ignored: the package is then looked for at the end of the file.
    const auto entryAt = [](std::string& package) {
        // Worked out anew at each call, since a change to the string may move its bytes. It fits
        // PE32+ only, which is what the cases are built from.
        return reinterpret_cast<unsigned char*>(package.data()) + Directories(kPe32Plus) + 4 * 8;
    };
    // Most changes spoil one field of a signed package. The certificate table is then not
    // recognised, the end of the file holds no trailer, and NoTrailer follows. The offsets
    // 0xffffffff and 0xfffffff0 are near the top of 32 bits: added up in 32 bits, 0xfffffff0 + 24
    // would wrap to 8 and seem to lie inside the file.
    const struct {
        const char* what;
        std::function<void(std::string&)> change;
        Fault fault;
    } cases[] = {
        {"eight bytes of padding",
         [](std::string& p) { p = Sign(ProgramPackage(SmallTree(), kPe32Plus), std::string(8, '\0')); },
         Fault::NoTrailer},
        {"padding that is not zeros",
         [](std::string& p) { p = Sign(ProgramPackage(SmallTree(), kPe32Plus), std::string("\0x\0", 3)); },
         Fault::NoTrailer},
        {"a table that does not close the file", [](std::string& p) { p += '\0'; }, Fault::NoTrailer},
        {"a table of size 0", [&](std::string& p) { PutU32(entryAt(p) + 4, 0); }, Fault::NoTrailer},
        {"a table at offset 0", [&](std::string& p) { PutU32(entryAt(p), 0); }, Fault::NoTrailer},
        {"a table past the file", [&](std::string& p) { PutU32(entryAt(p), 0xffffffff); }, Fault::NoTrailer},
        {"four directory entries", [&](std::string& p) { PutU32(entryAt(p) - 4 * 8 - 4, 4); }, Fault::NoTrailer},
        {"an optional header without the entry",
         [](std::string& p) { PutU16(reinterpret_cast<unsigned char*>(p.data()) + kPeAt + 20, 112 + 4 * 8); },
         Fault::NoTrailer},
        {"an unknown optional header", [](std::string& p) { p[kPeAt + 24] = 7; }, Fault::NoTrailer},
        {"no PE signature", [](std::string& p) { p[kPeAt + 1] = 'X'; }, Fault::NoTrailer},
        {"headers past the file",
         [](std::string& p) { PutU32(reinterpret_cast<unsigned char*>(p.data()) + 0x3c, 0xfffffff0); },
         Fault::NoTrailer},
        {"no MZ", [](std::string& p) { p[0] = 'Z'; }, Fault::NoTrailer},
        // A signed stub, then packed: its table lies inside the stub.
        {"a signed stub",
         [](std::string& p) {
             p = ProgramPackage(SmallTree(), kPe32Plus);
             // The entry names bytes 88 to 200, inside the headers. Such a table does not close
             // the file, so it is ignored and the trailer is found at the very end.
             SetSecurityEntry(p, kPeAt + 24, Directories(kPe32Plus) - kPeAt - 24);
         },
         Fault::None},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh package that would unpack, so its fault comes from the one
        // change made to it.
        std::string package = Sign(ProgramPackage(tree, kPe32Plus), std::string(3, '\0'));
        c.change(package);
        MemoryTarget target;
        EXPECT_EQ(UnpackInto(package, target).fault, c.fault) << c.what;
    }

    // Cut anywhere, the headers are read only within the file; only the cut
    // that drops the padding and the table whole leaves a package.
    const std::string unsignedPackage = ProgramPackage(tree, kPe32);
    const std::string signedPackage = Sign(unsignedPackage, std::string(5, '\0'));
    for (std::size_t length = 0; length < signedPackage.size(); ++length) {
        MemoryTarget target;
        // At this one length the headers still name a table, which now lies past the end and is
        // ignored. A cut that keeps some of the five padding bytes is refused, because no table
        // follows them to explain the padding.
        const Fault expected = length == unsignedPackage.size() ? Fault::None : Fault::NoTrailer;
        EXPECT_EQ(UnpackInto(signedPackage.substr(0, length), target).fault, expected) << length;
    }
}

// The one reader of a program's headers, which the packer and the depot
// check ask too: the machine, and the certificate table that closes a signed
// file.
TEST(ProgramHeader, MachineAndCertificateTable)
{
    // Reads the header of the first bytes of a program and hands it back. The size passed on may
    // be smaller than the string, so a read past the cut is caught even though the memory behind
    // it exists.
    const auto headerOf = [](const std::string& bytes, std::size_t size) {
        // Any read outside the first `size` bytes fails the test.
        class Checked : public Source {
        public:
            Checked(const std::string& bytes, std::size_t size) : m_bytes(bytes), m_size(size) {}
            bool ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t length) override
            {
                EXPECT_TRUE(offset <= m_size && length <= m_size - offset) << "read " << length << " at " << offset;
                // EXPECT only records the failure and goes on, so the range is tested again here
                // before any byte is copied.
                if (offset > m_size || length > m_size - offset)
                    return false;
                m_bytes.copy(reinterpret_cast<char*>(buffer), length, static_cast<std::size_t>(offset));
                return true;
            }

        private:
            const std::string& m_bytes;
            std::size_t m_size;
        } source(bytes, size);
        ProgramHeader header;
        // Bytes that are no program are no fault: the call succeeds and the header's program field
        // says what they are.
        EXPECT_EQ(ReadProgramHeader(source, size, header), Fault::None);
        return header;
    };
    std::string i686 = ProgramPackage(SmallTree(), kPe32);
    // The machine stands right behind the four bytes of the signature. ProgramPackage leaves it at
    // 0, so it is set here.
    PutU16(reinterpret_cast<unsigned char*>(i686.data()) + kPeAt + 4, kMachineI386);
    std::string amd64 = ProgramPackage(SmallTree(), kPe32Plus);
    PutU16(reinterpret_cast<unsigned char*>(amd64.data()) + kPeAt + 4, kMachineAmd64);
    const std::string signedAmd64 = Sign(amd64, std::string(5, '\0'));
    // The signed program with one byte more is still a program, but its table no longer closes the
    // file, so it counts as unsigned.
    const struct {
        const char* name;
        std::string bytes;
        bool program;
        std::uint16_t machine;
        bool signedProgram;
    } cases[] = {
        {"empty", "", false, 0, false},
        {"text", "not a program, though named jre.exe\r\n", false, 0, false},
        {"the stand-in stub", Pack(SmallTree()), false, 0, false},
        {"i686", i686, true, kMachineI386, false},
        {"x86_64", amd64, true, kMachineAmd64, false},
        {"x86_64, signed", signedAmd64, true, kMachineAmd64, true},
        {"x86_64, a byte after the table", signedAmd64 + "x", true, kMachineAmd64, false},
    };
    for (const auto& c : cases) {
        const ProgramHeader header = headerOf(c.bytes, c.bytes.size());
        EXPECT_EQ(header.program, c.program) << c.name;
        EXPECT_EQ(header.machine, c.machine) << c.name;
        // The table's offset doubles as the sign that there is one; 0 means none, as a table
        // cannot lie at the start of the file.
        EXPECT_EQ(header.certificateTable != 0, c.signedProgram) << c.name;
    }
    // Every cut of a signed package: no read leaves the bytes it is given.
    for (std::size_t size = 0; size <= signedAmd64.size(); ++size)
        headerOf(signedAmd64, size);

    // A read that fails is told apart from a file that is no program.
    class Failing : public Source {
    public:
        bool ReadAt(std::uint64_t, unsigned char*, std::size_t) override { return false; }
    } failing;
    ProgramHeader header;
    // The size of 1000 leaves room for headers, so the reader has to try a read and cannot decide
    // from the length alone.
    EXPECT_EQ(ReadProgramHeader(failing, 1000, header), Fault::ReadFailed);

    // Room for 0x, four digits and the closing zero. It is needed for machines without a name,
    // whose number is written with leading zeros, as in 0x01c4.
    char hex[7];
    EXPECT_STREQ(MachineName(kMachineI386, hex), "i686");
    EXPECT_STREQ(MachineName(kMachineAmd64, hex), "x86_64");
    EXPECT_STREQ(MachineName(0xaa64, hex), "0xaa64");
    EXPECT_STREQ(MachineName(0x01c4, hex), "0x01c4");
}

TEST(Package, EveryCutIsRefused)
{
    // The small tree keeps this quick, since the package is unpacked once for each of its bytes.
    // Length 0 and cuts inside the stub are tried too.
    for (const std::string& package : {Pack(SmallTree()), PackV1(SmallTree())})
        for (std::size_t length = 0; length < package.size(); ++length) {
            MemoryTarget target;
            EXPECT_NE(UnpackInto(package.substr(0, length), target).fault, Fault::None) << length;
        }
}

// A flipped bit anywhere in the payload or the trailer is refused, or (in the
// unused bits after the deflate stream's last code) changes nothing.
TEST(Package, EveryFlippedBitIsRefusedOrHarmless)
{
    const Tree tree = SmallTree();
    for (const std::string& package : {Pack(tree), PackV1(tree)}) {
        for (std::size_t at = std::strlen(kStub); at < package.size(); ++at) {
            // The lowest bit, one from the middle and the highest, as all eight would make the
            // test much longer.
            for (const int bit : {0, 5, 7}) {
                std::string damaged = package;
                damaged[at] = static_cast<char>(damaged[at] ^ (1 << bit));
                MemoryTarget target;
                const Outcome outcome = UnpackInto(damaged, target);
                // A damaged package may pass only if the result is the very same tree; a fault is
                // accepted without asking which one it is.
                if (outcome.fault == Fault::None)
                    EXPECT_EQ(target.tree, tree) << "byte " << at;
                // What was written before the damage was found is whole.
                for (const auto& [path, content] : target.tree.files)
                    EXPECT_EQ(content, tree.files.at(path)) << path;
            }
        }
    }
}

TEST(Package, PathsThatLeaveTheTargetAreRefusedBeforeAnythingIsWritten)
{
    for (const std::string path : {"../evil", "/etc/evil", "C:/evil", "C:evil", "a/../../evil", "a\\..\\..\\evil",
                                   "\\\\host\\share\\evil", "lib/CON", "evil.", "a//b", "caf\xe9.txt"}) {
        // A folder entry with a bad path would be made on disk just like a file, so both kinds are
        // tried. The folder has no content, and its checksum is that of no bytes.
        for (const std::uint8_t kind : {kKindFile, kKindFolder}) {
            const std::string content = kind == kKindFile ? "payload" : "";
            // A good entry ahead of the bad one. The target must still be empty at the end, which
            // holds only if the whole index is checked before the first folder is made.
            std::vector<IndexEntry> entries = {{kKindFolder, "fine", 0, 0}};
            entries.push_back(IndexEntry{kind, path, content.size(), CrcOf(content)});
            // Stays empty for a folder. A frame without content is itself refused as BadIndex,
            // which would hide the fault looked for here.
            std::vector<std::string> pieces;
            if (!content.empty())
                pieces.push_back(content);
            for (const std::string& package : {Craft(entries, content), CraftFrames(entries, pieces)}) {
                MemoryTarget target;
                const Outcome outcome = UnpackInto(package, target);
                EXPECT_EQ(outcome.fault, Fault::UnsafePath) << path;
                EXPECT_EQ(outcome.path, path);
                EXPECT_EQ(target.tree, Tree{}) << path;
            }
        }
    }
}

// Two entries that Windows would write as one file: the one reader refuses
// the index, in either format, before a single entry is handed out.
TEST(Package, NamesWindowsTakesForOneAreRefusedBeforeAnythingIsListed)
{
    struct Case {
        std::vector<std::pair<std::uint8_t, std::string>> entries;
        std::set<std::string> twins; // empty: a sound index
    };
    // The twins are the shortest paths that clash, which need not be entries themselves: lib/x and
    // LIB/z are reported as lib and LIB. The same path twice is a twin too.
    const std::vector<Case> cases = {
        {{{kKindFolder, "lib"}, {kKindFile, "lib/A.txt"}, {kKindFile, "lib/a.txt"}}, {"lib/A.txt", "lib/a.txt"}},
        {{{kKindFile, "\xce\xa9.cfg"}, {kKindFile, "\xcf\x89.cfg"}}, {"\xce\xa9.cfg", "\xcf\x89.cfg"}},
        {{{kKindFolder, "conf"}, {kKindFile, "Conf"}}, {"conf", "Conf"}},
        // Folders implied by their files' paths merge as well.
        {{{kKindFile, "lib/x"}, {kKindFile, "bin/y"}, {kKindFile, "LIB/z"}}, {"lib", "LIB"}},
        {{{kKindFile, "release"}, {kKindFile, "release"}}, {"release"}},
        // Not one name on Windows: no case folding (Kelvin sign, sharp s).
        {{{kKindFile, "\xe2\x84\xaa"}, {kKindFile, "k"}, {kKindFile, "\xc3\x9f"}, {kKindFile, "SS"}}, {}},
        {{{kKindFolder, "a"}, {kKindFile, "a/b"}, {kKindFile, "ab"}, {kKindFile, "a b"}}, {}},
    };
    for (const auto& c : cases) {
        std::vector<IndexEntry> entries;
        std::string content;
        for (const auto& [kind, path] : c.entries) {
            // Each file holds a single byte and a folder none, so sizes and checksums are true and
            // only the names can be at fault.
            const std::string bytes = kind == kKindFile ? "x" : "";
            entries.push_back(IndexEntry{kind, path, bytes.size(), CrcOf(bytes)});
            content += bytes;
        }
        for (const std::string& package : {Craft(entries, content), CraftFrames(entries, {content})}) {
            MemorySource source(package);
            std::size_t listed = 0;
            const PackageInfo info = ListSource(source, package.size(), [&](const Entry&) { ++listed; });
            // The two formats give packages of different lengths, so the size in the message tells
            // which one failed.
            const std::string what = c.entries.front().second + " (" + std::to_string(package.size()) + ")";
            if (c.twins.empty()) {
                EXPECT_EQ(info.fault, Fault::None) << what;
                EXPECT_EQ(listed, entries.size()) << what;
                continue;
            }
            EXPECT_EQ(info.fault, Fault::NameTwins) << what;
            // Compared as a set, because the order of the two names is not what is tested. For
            // release listed twice both names are equal and the set has one member.
            EXPECT_EQ((std::set<std::string>{info.at, info.twin}), c.twins) << what;
            EXPECT_EQ(listed, 0u) << what;
            InPlaceWorkers workers;
            // The test of a package has to refuse the same index that the listing refuses, with
            // the same fault.
            EXPECT_EQ(TestSource(source, package.size(), workers).fault, Fault::NameTwins) << what;
        }
    }
}

TEST(Package, LyingNumbersAreRefusedWithoutAllocatingOrWriting)
{
    const std::string content(1000, 'a');
    const auto crc = Crc32(0, reinterpret_cast<const unsigned char*>(content.data()), content.size());
    struct Case {
        const char* what;
        std::string package;
        Fault fault;
    };
    // Where the fault shows depends on the lie. A size of 1001 for 1000 bytes runs out of data and
    // gives DataCorrupt. A size of 999 ends the file one byte early, and its checksum differs
    // before the byte left over is noticed.
    std::vector<Case> cases = {
        {"a size beyond what the data can hold", Craft({{kKindFile, "x", std::uint64_t{1} << 62, crc}}, content),
         Fault::SizeTooLarge},
        {"sizes that add up past 64 bits",
         Craft({{kKindFile, "x", ~std::uint64_t{0} / 2, crc}, {kKindFile, "y", ~std::uint64_t{0} / 2, crc}}, content),
         Fault::SizeTooLarge},
        {"a size larger than the content", Craft({{kKindFile, "x", content.size() + 1, crc}}, content),
         Fault::DataCorrupt},
        {"a size smaller than the content", Craft({{kKindFile, "x", content.size() - 1, crc}}, content),
         Fault::FileChecksum},
        {"content the index does not list", Craft({}, content), Fault::DataCorrupt},
        {"a wrong checksum", Craft({{kKindFile, "x", content.size(), crc ^ 1}}, content), Fault::FileChecksum},
        {"an unknown kind", Craft({{7, "x", 0, 0}}, content), Fault::BadIndex},
    };
    // An index length that reaches before the start of the file.
    std::string longIndex = PackV1(SampleTree());
    // The trailer starts with the length of the data in eight bytes, and the length of the index
    // follows in the next eight. The whole file's size is written there, leaving no room for the
    // trailer.
    PutU64(reinterpret_cast<unsigned char*>(longIndex.data()) + longIndex.size() - kTrailerSize + 8, longIndex.size());
    cases.push_back({"an index longer than the file", longIndex, Fault::BadLayout});
    std::string longData = PackV1(SampleTree());
    // The largest 64-bit number: adding the index and trailer lengths to it wraps to something
    // small, so a check that only compared the sum with the file's size could pass.
    PutU64(reinterpret_cast<unsigned char*>(longData.data()) + longData.size() - kTrailerSize, ~std::uint64_t{0});
    cases.push_back({"data longer than the file", longData, Fault::BadLayout});
    // A count of four billion entries in a tiny index (checksum made to match).
    {
        const std::string index = std::string("\xff\xff\xff\xff", 4) + std::string(1, '\x01') + "\0\1\0x";
        cases.push_back(
            {"an entry count the index cannot hold", kStub + index + TrailerFor(0, index), Fault::BadIndex});
    }
    std::string version = Pack(SampleTree());
    // The version stands 12 bytes before the end of the file. The reader has to look at it before
    // it reads the index in either format's way.
    version[version.size() - 12] = 3;
    cases.push_back({"another version", version, Fault::BadVersion});
    cases.push_back({"no trailer", std::string(100, 'x'), Fault::NoTrailer});

    for (const auto& c : cases) {
        MemoryTarget target;
        const Outcome outcome = UnpackInto(c.package, target);
        EXPECT_EQ(outcome.fault, c.fault) << c.what << ": " << Describe(outcome.fault);
        // Some of these faults show only after content has been written, such as a wrong checksum.
        // The file must then have been given up, so none is left in either case.
        EXPECT_TRUE(target.tree.files.empty()) << c.what;
    }
}

// Format 2's index is checked whole against the data and the files before
// any buffer is sized from it: frames within their bounds, compressed sizes
// that add up to the data, content sizes that add up to the files.
TEST(Package, LyingFramesAreRefusedWithoutAllocatingOrWriting)
{
    const std::string a(3000, 'a');
    const std::string b = Noise(2000, 4);
    const std::vector<IndexEntry> files = {
        {kKindFolder, "lib", 0, 0}, {kKindFile, "lib/a", a.size(), CrcOf(a)}, {kKindFile, "lib/b", b.size(), CrcOf(b)}};
    // The border between the frames falls inside lib/a: its first 1000 bytes are in one frame, the
    // other 2000 share the second with all of lib/b. The frames hold 1000 and 4000 bytes.
    const std::vector<std::string> pieces = {a.substr(0, 1000), a.substr(1000) + b};
    const std::string honest = CraftFrames(files, pieces);
    MemoryTarget whole;
    // The honest package has to unpack first. Otherwise the refusals below could come from the way
    // the package is built and not from the change.
    ASSERT_EQ(UnpackInto(honest, whole).fault, Fault::None);
    ASSERT_EQ(whole.tree.files.size(), 2u);

    // The true frame table, changed one way.
    const auto frameTable = [&](const std::function<void(std::vector<Frame>&)>& change) {
        // The pieces are compressed again to learn the true sizes. The same input gives the same
        // frame, so the sizes match the frames that CraftFrames stores.
        std::vector<Frame> table;
        for (const auto& piece : pieces)
            table.push_back(
                Frame{static_cast<std::uint32_t>(Compress(piece).size()), static_cast<std::uint32_t>(piece.size())});
        change(table);
        return CraftFrames(files, pieces, table);
    };
    struct Case {
        const char* what;
        std::string package;
        Fault fault;
    };
    // Three kinds of lie give three faults. A number no frame can have is BadIndex, compressed
    // sizes that miss the length of the data are BadLayout, and content sizes that miss the files'
    // total, too short as well as too long, are SizeTooLarge.
    std::vector<Case> cases = {
        {"a frame that claims more content than a frame holds",
         frameTable([](auto& t) { t[1].content = kFrameContent + 1; }), Fault::BadIndex},
        {"a frame of no content", frameTable([](auto& t) { t[0].content = 0; }), Fault::BadIndex},
        {"a compressed size beyond zstd's bound",
         frameTable([](auto& t) { t[0].compressed = FrameBound(t[0].content) + 1; }), Fault::BadIndex},
        {"a compressed size too small for a frame", frameTable([](auto& t) { t[0].compressed = 3; }), Fault::BadIndex},
        {"compressed sizes short of the data", frameTable([](auto& t) { t[1].compressed -= 1; }), Fault::BadLayout},
        {"compressed sizes past the data", frameTable([](auto& t) { t[1].compressed += 1; }), Fault::BadLayout},
        {"content sizes past the files", frameTable([](auto& t) { t[1].content += 1; }), Fault::SizeTooLarge},
        {"content sizes short of the files", frameTable([](auto& t) { t[1].content -= 1; }), Fault::SizeTooLarge},
        {"a frame left out of the table", frameTable([](auto& t) { t.resize(1); }), Fault::BadLayout},
        {"sizes moved between two frames", frameTable([](auto& t) {
             // The frames now claim 1010 and 3990 bytes. The sum is still 5000, so no check on the
             // index can see it; only decoding shows that the first frame yields 1000.
             t[0].content += 10;
             t[1].content -= 10;
         }),
         Fault::DataCorrupt},
        {"a file that claims the other's bytes",
         CraftFrames({{kKindFile, "a", a.size() + 5, CrcOf(a)}, {kKindFile, "b", b.size() - 5, CrcOf(b)}}, pieces),
         Fault::FileChecksum},
        {"a size past 64 bits", CraftFrames({{kKindFile, "a", ~std::uint64_t{0}, 0}, {kKindFile, "b", 2, 0}}, pieces),
         Fault::SizeTooLarge},
        {"files and no frames", CraftFrames(files, {}), Fault::SizeTooLarge},
    };
    // A frame count of four billion in a tiny index (checksum made to match).
    {
        // The frame count comes first in a format 2 index, in four bytes. An index of no entries
        // follows it, so the count is the only thing wrong.
        std::string index(4, '\xff');
        index += EncodeIndex({});
        cases.push_back(
            {"a frame count the index cannot hold", kStub + index + TrailerFor(0, index, kVersion2), Fault::BadIndex});
    }
    // Frames whose bytes are damaged: zstd's own checksum or decoder refuses them.
    {
        std::string damaged = honest;
        // Twelve bytes into the first frame, so the trailer and the index stay true and the fault
        // can only come from decoding.
        damaged[std::strlen(kStub) + 12] ^= 0x40;
        cases.push_back({"a damaged frame", damaged, Fault::DataCorrupt});
        std::string noMagic = honest;
        noMagic[std::strlen(kStub)] ^= 1;
        cases.push_back({"a frame without zstd's magic", noMagic, Fault::DataCorrupt});
    }
    for (const auto& c : cases) {
        MemoryTarget target;
        // One worker decodes in place here, so the fault found first does not depend on how
        // threads are scheduled.
        const Outcome outcome = UnpackInto(c.package, target);
        EXPECT_EQ(outcome.fault, c.fault) << c.what << ": " << Describe(outcome.fault);
        // Nothing damaged is left: a file is either whole or gone.
        for (const auto& [path, content] : target.tree.files)
            EXPECT_TRUE(content == a || content == b) << c.what << ": " << path;
    }
}

// An index longer than any runtime's is refused from the trailer alone, in a
// file large enough to hold it.
TEST(Package, AnIndexPastTheLimitIsRefusedFromTheTrailer)
{
    // ReadLayout gets only these bytes and a claimed file size of 2^40; no such file exists. The
    // size is far above the limit, so it is the limit that refuses the index and not the end of
    // the file.
    unsigned char trailer[kTrailerSize];
    // The limit itself is still accepted; one byte more is not.
    for (const std::uint64_t length : {kMaxIndexBytes, kMaxIndexBytes + 1}) {
        EncodeTrailer(Trailer{0, length, 0, kVersion2}, trailer);
        Layout layout;
        EXPECT_EQ(ReadLayout(trailer, std::uint64_t{1} << 40, layout),
                  length > kMaxIndexBytes ? Fault::BadLayout : Fault::None);
    }
}

TEST(Package, AFailedWriteOrCloseStopsAndRemovesTheFile)
{
    for (const std::string& package : {Pack(SampleTree()), PackV1(SampleTree())}) {
        MemoryTarget full;
        // The file bin/java.txt takes 5000 of the 6000 bytes and lib/empty.dat none, so the limit
        // is met in lib/modules with its 170,000.
        full.failWriteAfter = 6000; // runs out inside bin/java.txt... or the next file
        const Outcome outcome = UnpackInto(package, full);
        EXPECT_EQ(outcome.fault, Fault::WriteFailed);
        // Exactly one: the reader must stop at the first failure, and files closed before it are
        // not given up. ASSERT, because front() on an empty list is undefined.
        ASSERT_EQ(full.abandoned.size(), 1u);
        EXPECT_EQ(outcome.path, full.abandoned.front());
        EXPECT_EQ(full.tree.files.count(outcome.path), 0u);

        // A close that fails (a delayed write on a share) removes the file too.
        MemoryTarget closing;
        // All of the first file has been written when its close fails. A reader that looked only
        // at the writes would leave that file in place.
        closing.failClose = true;
        const Outcome closed = UnpackInto(package, closing);
        EXPECT_EQ(closed.fault, Fault::WriteFailed);
        ASSERT_EQ(closing.abandoned.size(), 1u);
        EXPECT_EQ(closed.path, closing.abandoned.front());
        EXPECT_EQ(closing.tree.files.count(closed.path), 0u);
    }
}

// The packer natively, on folders on disk.
class PackerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An array and not a pointer to the text, because mkdtemp writes the name it chose over
        // the six X. Each test thus gets a folder of its own.
        char pattern[] = "/tmp/packtest-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        fs::create_directories(m_root / "src");
        // A stand-in stub: only the PE header's machine field is read.
        std::string stub(0x100, '\0');
        stub[0] = 'M';
        stub[1] = 'Z';
        stub[0x3c] = 0x40;
        // The two bytes after the signature are the machine, low byte first: 0x8664, which is
        // x86-64. memcpy with a length is needed since the text has zeros inside.
        std::memcpy(&stub[0x40], "PE\0\0\x64\x86", 6);
        Write(m_root / "stub.exe", stub);
    }
    // Links inside the folder are removed as links; what they lead to is not touched.
    void TearDown() override { fs::remove_all(m_root); }

    static void Write(const fs::path& path, const std::string& content)
    {
        fs::create_directories(path.parent_path());
        // The stream is a temporary, so the file is closed at the end of this statement and whole
        // on disk before a test goes on. An existing file is replaced.
        std::ofstream(path, std::ios::binary) << content;
    }
    // Packs the fixture's source at the quickest level and hands the result back unchecked, since
    // many tests expect an error.
    PackResult PackSource(const fs::path& out)
    {
        PackOptions options;
        options.source = m_root / "src";
        options.output = out;
        options.stub = m_root / "stub.exe";
        options.arch = Arch::X86_64;
        options.level = 1;
        return MakePackage(options);
    }
    static std::string Read(const fs::path& path)
    {
        // A file that cannot be opened reads as an empty string, so callers compare the size or
        // the content and not merely call this.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A file the packer wrote beside the package under a name of its own
    // ("jre.exe." and a random part) and left behind.
    static bool LeftBeside(const fs::path& package)
    {
        // The dot at the end keeps the package itself from matching. A name such as jre.exe.part
        // does match, which is why the test that plants such a link lists the folder's names
        // instead.
        const std::string prefix = package.filename().string() + ".";
        for (const auto& entry : fs::directory_iterator(package.parent_path()))
            if (entry.path().filename().string().rfind(prefix, 0) == 0)
                return true;
        return false;
    }

    fs::path m_root;
};

TEST_F(PackerTest, LinksAreResolvedAndEmptyFoldersKept)
{
    Write(m_root / "src/release", "JAVA_VERSION=17\n");
    Write(m_root / "src/lib/modules", Noise(3000, 2));
    // Lies outside the source and is reached through two links, one to the file and one to its
    // folder. It is therefore packed twice, under the links' names.
    Write(m_root / "outside/legal.txt", "license\n");
    fs::create_directories(m_root / "src/lib/empty");
    fs::create_symlink(m_root / "outside/legal.txt", m_root / "src/LICENSE");
    fs::create_directory_symlink(m_root / "outside", m_root / "src/legal");

    const PackResult result = PackSource(m_root / "jre.exe");
    ASSERT_EQ(result.error, "");
    // The files are release, lib/modules, LICENSE and legal/legal.txt; the folders are lib,
    // lib/empty and legal. The source folder itself is not counted.
    EXPECT_EQ(result.files, 4u);
    EXPECT_EQ(result.folders, 3u);
    EXPECT_FALSE(LeftBeside(m_root / "jre.exe"));

    const std::string package = Read(m_root / "jre.exe");
    EXPECT_EQ(package.size(), result.packageSize);
    // The package has to begin with the stub byte for byte, as the stub is the program that runs.
    EXPECT_EQ(package.compare(0, 0x100, Read(m_root / "stub.exe")), 0);
    MemoryTarget target;
    ASSERT_EQ(UnpackInto(package, target).fault, Fault::None);
    Tree expected;
    expected.folders = {"legal", "lib", "lib/empty"};
    expected.files = {{"LICENSE", "license\n"},
                      {"legal/legal.txt", "license\n"},
                      {"lib/modules", Read(m_root / "src/lib/modules")},
                      {"release", "JAVA_VERSION=17\n"}};
    EXPECT_EQ(target.tree, expected);
}

// The packer writes only the file it names: a link planted at the package's
// path is refused, and one planted where the package used to be written
// first (<package>.part) is never followed; the links' targets keep their
// bytes. The package is written with the mode a new file gets.
TEST_F(PackerTest, LinksAtTheOutputAreNeverFollowed)
{
    Write(m_root / "src/release", "JAVA_VERSION=17\n");
    Write(m_root / "victim", "precious\n");
    fs::create_symlink(m_root / "victim", m_root / "linked.exe");
    const PackResult refused = PackSource(m_root / "linked.exe");
    EXPECT_EQ(refused.error, "the package " + (m_root / "linked.exe").string() + " is a link: name the file itself");
    // The refusal must leave the link as it was, not replace it or remove it.
    EXPECT_TRUE(fs::is_symlink(m_root / "linked.exe"));

    fs::create_symlink(m_root / "victim", m_root / "jre.exe.part");
    // The mode of a new file depends on the mask, so it is set to a known value: 0666 without 022
    // is 0644. The old one is put back before the first assertion, so a failure cannot carry this
    // mask into other tests.
    const mode_t mask = ::umask(022);
    const PackResult packed = PackSource(m_root / "jre.exe");
    ::umask(mask);
    ASSERT_EQ(packed.error, "");
    EXPECT_FALSE(fs::is_symlink(m_root / "jre.exe"));
    EXPECT_EQ(Read(m_root / "jre.exe").size(), packed.packageSize);
    EXPECT_EQ(fs::status(m_root / "jre.exe").permissions(), fs::perms(0644));
    EXPECT_EQ(Read(m_root / "victim"), "precious\n");
    // Nothing else is left beside it: the links, the package, the sources.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_root))
        names.push_back(entry.path().filename().string());
    // A folder is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"jre.exe", "jre.exe.part", "linked.exe", "src", "stub.exe", "victim"}));
}

TEST_F(PackerTest, BadSourcesFailWithAReasonAndLeaveNoPackage)
{
    // The error is the start of the message expected. Some messages go on with the system's own
    // words, which differ between hosts.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"a loop of folder links",
         [](const fs::path& src) {
             fs::create_directories(src / "a/b");
             // The link leads to a folder that contains it, so a walk that followed it would go on
             // through a/b/up/b/up without end.
             fs::create_directory_symlink(src / "a", src / "a/b/up");
         },
         "a/b/up: a folder link loops back to a"},
        {"a link to the source folder itself",
         [](const fs::path& src) { fs::create_directory_symlink(src, src / "self"); },
         "self: a folder link loops back to the source folder"},
        {"two links that lead to each other",
         [](const fs::path& src) {
             // The first argument is where the link leads, the second the link's own name. Neither
             // leads to a file, and the message names ping, the first by name.
             fs::create_symlink(src / "ping", src / "pong");
             fs::create_symlink(src / "pong", src / "ping");
         },
         "cannot read ping: "},
        {"a link that leads nowhere", [](const fs::path& src) { fs::create_symlink(src / "gone", src / "dangling"); },
         "cannot read dangling: a link that leads nowhere"},
        {"a pipe", [](const fs::path& src) { ::mkfifo((src / "pipe").c_str(), 0600); },
         "pipe: neither a file nor a folder"},
        {"a name Windows refuses", [](const fs::path& src) { Write(src / "a:b", "x"); },
         "a:b: the name cannot be unpacked on Windows"},
        {"a device name", [](const fs::path& src) { Write(src / "lib/aux.txt", "x"); },
         "lib/aux.txt: the name cannot be unpacked on Windows"},
        {"case twins",
         [](const fs::path& src) {
             // Needs a file system that tells the two names apart; on one that does not, the
             // second write would replace the first file.
             Write(src / "lib/A.txt", "x");
             Write(src / "lib/a.txt", "y");
         },
         "lib/A.txt and lib/a.txt: Windows takes the two names for one"},
        {"case twins beyond ASCII",
         [](const fs::path& src) {
             Write(src / "\xce\xa9.cfg", "x");
             Write(src / "\xcf\x89.cfg", "y");
         },
         "\xce\xa9.cfg and \xcf\x89.cfg: Windows takes the two names for one"},
        {"a folder and a file as twins",
         [](const fs::path& src) {
             Write(src / "conf/x", "x");
             Write(src / "CONF", "y");
         },
         "CONF and conf: Windows takes the two names for one"},
        {"a Latin-1 name", [](const fs::path& src) { Write(src / "lib/caf\xe9.txt", "x"); },
         "lib/caf\\xE9.txt: the name is not UTF-8"},
        {"an encoded surrogate", [](const fs::path& src) { Write(src / "\xed\xa0\x80.txt", "x"); },
         "\\xED\\xA0\\x80.txt: the name is not UTF-8"},
        {"a trailing dot", [](const fs::path& src) { Write(src / "notes.", "x"); },
         "notes.: the name cannot be unpacked on Windows"},
    };
    for (const auto& c : cases) {
        // Each case starts from a clean source, so a bad entry of the case before cannot give the
        // error.
        fs::remove_all(m_root / "src");
        fs::create_directories(m_root / "src");
        Write(m_root / "src/release", "x");
        c.make(m_root / "src");
        const PackResult result = PackSource(m_root / "jre.exe");
        EXPECT_EQ(result.error.rfind(c.error, 0), 0u) << c.what << ": " << result.error;
        // No package and no temporary file beside it: a failed run must not leave something that
        // could be taken for a package.
        EXPECT_FALSE(fs::exists(m_root / "jre.exe")) << c.what;
        EXPECT_FALSE(LeftBeside(m_root / "jre.exe")) << c.what;
    }
}

TEST_F(PackerTest, TheStubMustBeABareProgramForTheMachine)
{
    Write(m_root / "src/release", "x");
    PackOptions options;
    options.source = m_root / "src";
    options.output = m_root / "jre.exe";
    options.stub = m_root / "stub.exe";
    // The stub's machine field says x86-64, so asking for i686 must fail before anything is
    // written.
    options.arch = Arch::I686;
    EXPECT_EQ(MakePackage(options).error, "the stub " + (m_root / "stub.exe").string() + " is not an i686 program");

    options.arch = Arch::X86_64;
    options.level = 1;
    ASSERT_EQ(MakePackage(options).error, "");
    // The package just made is a valid x86-64 program too, so the machine check passes; it is
    // refused for the payload it carries already.
    options.stub = m_root / "jre.exe";
    options.output = m_root / "again.exe";
    EXPECT_EQ(MakePackage(options).error,
              "the stub " + (m_root / "jre.exe").string() + " is a package already, not the bare stub");

    options.stub = m_root / "src/release";
    EXPECT_EQ(MakePackage(options).error,
              "the stub " + (m_root / "src/release").string() + " is not a Windows program");

    options.stub = m_root / "stub.exe";
    // An output inside the source would be among the files of the next walk. Only part of the
    // message is compared.
    options.output = m_root / "src/inside.exe";
    EXPECT_NE(MakePackage(options).error.find("would lie inside the folder"), std::string::npos);

    // The first and the last place lie beside the given folder, under /opt/build, the second
    // inside it. The order is compared as well.
    EXPECT_EQ(StubCandidates("/opt/build/native", Arch::I686),
              (std::vector<fs::path>{"/opt/build/lib/bootstrap-kit/i686/runtimestub.exe",
                                     "/opt/build/native/runtimestub-i686.exe", "/opt/build/i686/runtimestub.exe"}));
}

// The index is known from the walk, exactly: a tree whose index the readers
// would refuse (67,200 files on long paths make 67.8 MB) is refused before
// anything is written. The bound is lowered here to try it on a small tree.
TEST_F(PackerTest, AnIndexPastTheReadersBoundIsRefusedBeforeAnythingIsWritten)
{
    Write(m_root / "src/release", "JAVA_VERSION=17\n");
    // Nine MiB cut every four gives frames of 4, 4 and a little over 1. The index holds a record
    // for each frame, so the size predicted from the walk has to count them too.
    Write(m_root / "src/lib/modules", std::string(9u << 20, 'm')); // three frames
    fs::create_directories(m_root / "src/conf/empty");
    const SourceTree tree = WalkSource(m_root / "src", {});
    ASSERT_TRUE(tree.error.empty()) << tree.error;

    ASSERT_TRUE(PackSource(m_root / "jre.exe").error.empty());
    const std::string package = Read(m_root / "jre.exe");
    Layout layout;
    ASSERT_EQ(ReadLayout(reinterpret_cast<const unsigned char*>(package.data()) + package.size() - kTrailerSize,
                         package.size(), layout),
              Fault::None);
    // The prediction must match to the byte what the writer produced. If the index format changes
    // and IndexBytes does not, this line fails.
    EXPECT_EQ(IndexBytes(tree.entries, tree.totalSize), layout.indexLength);
    // Removed so that the checks below for a missing or present package speak of the run they
    // follow.
    fs::remove(m_root / "jre.exe");

    // One byte below the need is refused, exactly the need is accepted. The refusing run comes
    // first, while no package exists.
    for (const std::uint64_t bound : {layout.indexLength - 1, layout.indexLength}) {
        PackOptions options;
        options.source = m_root / "src";
        options.output = m_root / "jre.exe";
        options.stub = m_root / "stub.exe";
        options.arch = Arch::X86_64;
        options.level = 1;
        options.maxIndexBytes = bound;
        const PackResult result = MakePackage(options);
        if (bound < layout.indexLength) {
            EXPECT_EQ(result.error, "the index would take " + std::to_string(layout.indexLength) +
                                        " bytes, more than the " + std::to_string(bound) +
                                        " that a package's readers accept: pack fewer files or shorter paths");
            EXPECT_FALSE(fs::exists(m_root / "jre.exe"));
            EXPECT_FALSE(LeftBeside(m_root / "jre.exe"));
        } else {
            EXPECT_EQ(result.error, "");
            EXPECT_TRUE(fs::exists(m_root / "jre.exe"));
        }
    }
}

TEST_F(PackerTest, ExcludedEntriesAreLeftOutBeforeTheyAreLookedAt)
{
    Write(m_root / "src/release", "17\n");
    Write(m_root / "src/lib/modules", "m");
    Write(m_root / "src/demo/a/b.txt", "demo");
    Write(m_root / "src/lib/x.diz", "debug");
    // A link that leads nowhere stops the packer unless it is left out. Leaving it out helps only
    // if the exclusion is tested before the link is resolved.
    fs::create_symlink(m_root / "src/gone", m_root / "src/lib/src.zip");

    EXPECT_EQ(PackSource(m_root / "jre.exe").error,
              "cannot read lib/src.zip: a link that leads nowhere (leave it out with --exclude lib/src.zip)");

    PackOptions options;
    options.source = m_root / "src";
    options.output = m_root / "jre.exe";
    options.stub = m_root / "stub.exe";
    options.arch = Arch::X86_64;
    options.level = 1;
    // Three ways to name an entry: a path from the source folder, a folder with all that is in it,
    // and a pattern, which also matches further down, as with lib/x.diz.
    options.excludes = {"lib/src.zip", "demo", "*.diz"};
    // What was left out is counted whole: demo's two folders and its file,
    // the link and the .diz file.
    std::uint64_t leftFiles = 0, leftFolders = 0;
    // The last two numbers count what was left out. The callback writes to locals of this test,
    // which outlive the call to MakePackage.
    options.events.walked = [&](std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t files,
                                std::uint64_t folders) {
        leftFiles = files;
        leftFolders = folders;
    };
    const PackResult result = MakePackage(options);
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(leftFiles, 3u);
    EXPECT_EQ(leftFolders, 2u);
    MemoryTarget target;
    ASSERT_EQ(UnpackInto(Read(m_root / "jre.exe"), target).fault, Fault::None);
    Tree expected;
    expected.folders = {"lib"};
    expected.files = {{"lib/modules", "m"}, {"release", "17\n"}};
    EXPECT_EQ(target.tree, expected);
}

// --extract: the package unpacked into a folder of this host, whole; a
// folder that cannot be written is named with the system's reason.
TEST_F(PackerTest, ExtractWritesTheTreeIntoAFolder)
{
    const Tree tree = SampleTree();
    Write(m_root / "jre.exe", Pack(tree));
    std::string why;
    // Neither out nor out/rt exists yet, so the unpacking has to make the parent folder as well.
    const PackageInfo info = ExtractPackage(m_root / "jre.exe", m_root / "out/rt", 2, why);
    ASSERT_EQ(info.fault, Fault::None) << why;
    Tree unpacked;
    for (auto it = fs::recursive_directory_iterator(m_root / "out/rt"); it != fs::recursive_directory_iterator();
         ++it) {
        // Turned into a path relative to the target with forward slashes, the form in which the
        // package and the Tree hold it.
        const std::string path = fs::relative(it->path(), m_root / "out/rt").generic_string();
        if (it->is_directory())
            unpacked.folders.insert(path);
        else
            unpacked.files[path] = Read(it->path());
    }
    EXPECT_EQ(unpacked, tree);

    // A plain file stands where a folder is needed, so making the folder fails even for a user who
    // may write anywhere.
    Write(m_root / "blocked", "a file where the folder goes");
    const PackageInfo blocked = ExtractPackage(m_root / "jre.exe", m_root / "blocked/rt", 2, why);
    EXPECT_EQ(blocked.fault, Fault::WriteFailed);
    EXPECT_NE(why.find("blocked/rt: Not a directory"), std::string::npos) << why;
}

// The packer's --list and --test read packages of both formats from a file.
TEST_F(PackerTest, ListAndTestReadBothFormats)
{
    const Tree tree = SampleTree();
    Write(m_root / "v1.exe", PackV1(tree));
    Write(m_root / "v2.exe", Pack(tree));
    for (const char* name : {"v1.exe", "v2.exe"}) {
        Tree listed;
        // Listing yields no content, so the size is stored as text in its place and compared with
        // the packed file's size.
        const PackageInfo info = ListPackage(m_root / name, [&](const Entry& entry) {
            if (entry.kind == kKindFolder)
                listed.folders.insert(std::string(entry.path));
            else
                listed.files[std::string(entry.path)] = std::to_string(entry.size);
        });
        ASSERT_EQ(info.fault, Fault::None) << name;
        EXPECT_EQ(info.layout.version, name[1] == '1' ? kVersion1 : kVersion2);
        EXPECT_EQ(listed.folders, tree.folders);
        EXPECT_EQ(listed.files.size(), tree.files.size());
        EXPECT_EQ(listed.files["lib/modules"], std::to_string(tree.files.at("lib/modules").size()));
        EXPECT_EQ(TestPackage(m_root / name, 2).fault, Fault::None) << name;

        std::string damaged = Read(m_root / name);
        // Twenty bytes behind the stub lies data, not the index or the trailer, so the package is
        // still located and only the test of the content can find the damage.
        damaged[std::strlen(kStub) + 20] ^= 0x10;
        Write(m_root / "damaged.exe", damaged);
        EXPECT_NE(TestPackage(m_root / "damaged.exe", 2).fault, Fault::None) << name;
    }
    // A file that cannot be opened is told apart from one that is no package.
    EXPECT_EQ(TestPackage(m_root / "missing.exe", 2).fault, Fault::ReadFailed);
}

} // namespace
