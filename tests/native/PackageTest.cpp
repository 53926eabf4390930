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

#include "Format.h"
#include "PackWriter.h"
#include "Packer.h"
#include "Request.h"
#include "SourceTree.h"
#include "Unpack.h"

namespace fs = std::filesystem;
using namespace runtimepack;

namespace {

// A package in memory: a few stand-in stub bytes, then the payload.
constexpr char kStub[] = "MZ-not-really-a-program";

struct Tree {
    std::set<std::string> folders;
    std::map<std::string, std::string> files;
    bool operator==(const Tree&) const = default;
};

std::string Pack(const Tree& tree, int level = 6)
{
    std::string package = kStub;
    PayloadWriter writer(
        [&](const unsigned char* data, std::size_t length) {
            package.append(reinterpret_cast<const char*>(data), length);
            return true;
        },
        level);
    for (const auto& folder : tree.folders)
        writer.AddFolder(folder);
    for (const auto& [path, content] : tree.files) {
        writer.BeginFile(path);
        writer.AddData(reinterpret_cast<const unsigned char*>(content.data()), content.size());
        writer.EndFile();
    }
    EXPECT_TRUE(writer.Finish());
    return package;
}

// A package with a hand-made index over a real data stream.
std::string Craft(const std::vector<IndexEntry>& entries, const std::string& content)
{
    std::string data;
    {
        PayloadWriter writer([&](const unsigned char* bytes, std::size_t length) {
            data.append(reinterpret_cast<const char*>(bytes), length);
            return true;
        });
        writer.BeginFile("x");
        writer.AddData(reinterpret_cast<const unsigned char*>(content.data()), content.size());
        writer.Finish();
    }
    // Keep the data stream alone: drop the writer's own index and trailer.
    const std::string ownIndex = EncodeIndex({IndexEntry{kKindFile, "x", content.size(), 0}});
    data.resize(data.size() - ownIndex.size() - kTrailerSize);
    const std::string index = EncodeIndex(entries);
    return kStub + data + index + TrailerFor(data.size(), index);
}

class MemorySource : public Source {
public:
    explicit MemorySource(const std::string& bytes) : m_bytes(bytes) {}
    bool ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t length) override
    {
        if (offset > m_bytes.size() || length > m_bytes.size() - offset)
            return false;
        std::memcpy(buffer, m_bytes.data() + offset, length);
        return true;
    }

private:
    const std::string& m_bytes;
};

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
        tree.files[m_open].clear();
        return true;
    }
    bool Write(const unsigned char* data, std::size_t length) override
    {
        if (m_written + length > failWriteAfter)
            return false;
        m_written += length;
        tree.files[m_open].append(reinterpret_cast<const char*>(data), length);
        return true;
    }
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

struct Outcome {
    Fault fault = Fault::None;
    std::string path;
    std::uint64_t totalSize = 0;
};

Outcome UnpackInto(const std::string& package, MemoryTarget& target, std::size_t slice = 4096)
{
    Outcome outcome;
    Layout layout;
    const auto* bytes = reinterpret_cast<const unsigned char*>(package.data());
    MemorySource source(package);
    outcome.fault = LocateLayout(source, package.size(), layout);
    if (outcome.fault != Fault::None)
        return outcome;
    std::vector<unsigned char> in(slice), out(slice);
    const UnpackResult result =
        Unpack(source, layout, bytes + layout.indexOffset, static_cast<std::size_t>(layout.indexLength), target,
               Buffers{in.data(), in.size(), out.data(), out.size()});
    outcome.fault = result.fault;
    outcome.path = std::string(result.path);
    outcome.totalSize = result.summary.totalSize;
    return outcome;
}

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

std::size_t Directories(std::uint16_t magic)
{
    return kPeAt + 24 + (magic == kPe32 ? 96 : 112);
}

std::string ProgramPackage(const Tree& tree, std::uint16_t magic)
{
    std::string header(Directories(magic) + 16 * 8, '\0');
    auto* p = reinterpret_cast<unsigned char*>(header.data());
    p[0] = 'M';
    p[1] = 'Z';
    PutU32(p + 0x3c, kPeAt);
    std::memcpy(p + kPeAt, "PE\0\0", 4);
    PutU16(p + kPeAt + 4 + 16, static_cast<std::uint16_t>(header.size() - kPeAt - 24));
    PutU16(p + kPeAt + 24, magic);
    PutU32(p + Directories(magic) - 4, 16);
    return header + Pack(tree).substr(sizeof kStub - 1);
}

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
    SetSecurityEntry(package, package.size(), table.size());
    return package + table;
}

// Small enough to be cut and damaged at every byte.
Tree SmallTree()
{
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
        {"a\nb", false},
        {"a*b", false},
        {"a?b", false},
        {"a|b", false},
        {"a\"b", false},
        {"a<b>", false},
        {std::string(1025, 'a'), false},
    };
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
    const std::vector<Case> cases = {
        {"C:\\depot\\jre\\win\\jre.exe -z", RequestKind::Size, ""},
        {"C:\\my depot\\jre.exe -z  ", RequestKind::Size, ""}, // unquoted path with a blank
        {"\"C:\\depot\\jre.exe\" -z", RequestKind::Size, ""},
        {"\"C:\\d\\jre.exe\" -d \"C:\\Temp\\_setup12\\jre\\win\"", RequestKind::Unpack, "C:\\Temp\\_setup12\\jre\\win"},
        {"\"C:\\d e\\jre.exe\" -d \"C:\\a b\\rt\"  ", RequestKind::Unpack, "C:\\a b\\rt"},
        {"jre.exe -d C:\\rt", RequestKind::Unpack, "C:\\rt"},
        {"jre.exe -t", RequestKind::Verify, ""},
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
        EXPECT_EQ(std::string(request.folder), c.folder) << c.line;
    }
}

TEST(Package, RoundTripKeepsEveryFileAndFolder)
{
    const Tree tree = SampleTree();
    for (const int level : {0, 9}) {
        const std::string package = Pack(tree, level);
        for (const std::size_t slice : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 16}) {
            MemoryTarget target;
            const Outcome outcome = UnpackInto(package, target, slice);
            ASSERT_EQ(outcome.fault, Fault::None) << Describe(outcome.fault);
            EXPECT_EQ(target.tree, tree);
            std::uint64_t total = 0;
            for (const auto& file : tree.files)
                total += file.second.size();
            EXPECT_EQ(outcome.totalSize, total);
        }
    }
}

TEST(Package, AnEmptyFolderMakesAValidPackage)
{
    MemoryTarget target;
    EXPECT_EQ(UnpackInto(Pack(Tree{}), target).fault, Fault::None);
    EXPECT_EQ(target.tree, Tree{});
}

TEST(Package, ASignedPackageIsFoundBeforeItsCertificateTable)
{
    const Tree tree = SmallTree();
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
        return reinterpret_cast<unsigned char*>(package.data()) + Directories(kPe32Plus) + 4 * 8;
    };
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
             SetSecurityEntry(p, kPeAt + 24, Directories(kPe32Plus) - kPeAt - 24);
         },
         Fault::None},
    };
    for (const auto& c : cases) {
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
        const Fault expected = length == unsignedPackage.size() ? Fault::None : Fault::NoTrailer;
        EXPECT_EQ(UnpackInto(signedPackage.substr(0, length), target).fault, expected) << length;
    }
}

TEST(Package, EveryCutIsRefused)
{
    const std::string package = Pack(SmallTree());
    for (std::size_t length = 0; length < package.size(); ++length) {
        MemoryTarget target;
        EXPECT_NE(UnpackInto(package.substr(0, length), target).fault, Fault::None) << length;
    }
}

// A flipped bit anywhere in the payload or the trailer is refused, or (in the
// unused bits after the stream's last code) changes nothing.
TEST(Package, EveryFlippedBitIsRefusedOrHarmless)
{
    const Tree tree = SmallTree();
    const std::string package = Pack(tree);
    for (std::size_t at = std::strlen(kStub); at < package.size(); ++at) {
        for (const int bit : {0, 5, 7}) {
            std::string damaged = package;
            damaged[at] = static_cast<char>(damaged[at] ^ (1 << bit));
            MemoryTarget target;
            const Outcome outcome = UnpackInto(damaged, target);
            if (outcome.fault == Fault::None)
                EXPECT_EQ(target.tree, tree) << "byte " << at;
            // What was written before the damage was found is whole.
            for (const auto& [path, content] : target.tree.files)
                EXPECT_EQ(content, tree.files.at(path)) << path;
        }
    }
}

TEST(Package, PathsThatLeaveTheTargetAreRefusedBeforeAnythingIsWritten)
{
    for (const std::string path : {"../evil", "/etc/evil", "C:/evil", "C:evil", "a/../../evil", "a\\..\\..\\evil",
                                   "\\\\host\\share\\evil", "lib/CON", "evil.", "a//b"}) {
        for (const std::uint8_t kind : {kKindFile, kKindFolder}) {
            const std::string content = "payload";
            std::vector<IndexEntry> entries = {{kKindFolder, "fine", 0, 0}};
            entries.push_back(
                IndexEntry{kind, path, kind == kKindFile ? content.size() : 0,
                           Crc32(0, reinterpret_cast<const unsigned char*>(content.data()), content.size())});
            MemoryTarget target;
            const Outcome outcome = UnpackInto(Craft(entries, kind == kKindFile ? content : ""), target);
            EXPECT_EQ(outcome.fault, Fault::UnsafePath) << path;
            EXPECT_EQ(outcome.path, path);
            EXPECT_EQ(target.tree, Tree{}) << path;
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
    std::string countLie = Craft({{kKindFile, "x", content.size(), crc}}, content);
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
    std::string longIndex = Pack(SampleTree());
    PutU64(reinterpret_cast<unsigned char*>(longIndex.data()) + longIndex.size() - kTrailerSize + 8, longIndex.size());
    cases.push_back({"an index longer than the file", longIndex, Fault::BadLayout});
    std::string longData = Pack(SampleTree());
    PutU64(reinterpret_cast<unsigned char*>(longData.data()) + longData.size() - kTrailerSize, ~std::uint64_t{0});
    cases.push_back({"data longer than the file", longData, Fault::BadLayout});
    // A count of four billion entries in a tiny index (checksum made to match).
    {
        const std::string index = std::string("\xff\xff\xff\xff", 4) + std::string(1, '\x01') + "\0\1\0x";
        cases.push_back(
            {"an entry count the index cannot hold", kStub + index + TrailerFor(0, index), Fault::BadIndex});
    }
    std::string version = Pack(SampleTree());
    version[version.size() - 12] = 2;
    cases.push_back({"another version", version, Fault::BadVersion});
    cases.push_back({"no trailer", std::string(100, 'x'), Fault::NoTrailer});

    for (const auto& c : cases) {
        MemoryTarget target;
        const Outcome outcome = UnpackInto(c.package, target);
        EXPECT_EQ(outcome.fault, c.fault) << c.what << ": " << Describe(outcome.fault);
        EXPECT_TRUE(target.tree.files.empty()) << c.what;
    }
}

TEST(Package, AFailedWriteOrCloseStopsAndRemovesTheFile)
{
    const std::string package = Pack(SampleTree());
    MemoryTarget full;
    full.failWriteAfter = 6000; // runs out inside bin/java.txt... or the next file
    const Outcome outcome = UnpackInto(package, full);
    EXPECT_EQ(outcome.fault, Fault::WriteFailed);
    ASSERT_EQ(full.abandoned.size(), 1u);
    EXPECT_EQ(outcome.path, full.abandoned.front());
    EXPECT_EQ(full.tree.files.count(outcome.path), 0u);

    MemoryTarget closing;
    closing.failClose = true;
    EXPECT_EQ(UnpackInto(package, closing).fault, Fault::WriteFailed);
}

// The packer natively, on folders on disk.
class PackerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/packtest-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        fs::create_directories(m_root / "src");
        // A stand-in stub: only the PE header's machine field is read.
        std::string stub(0x100, '\0');
        stub[0] = 'M';
        stub[1] = 'Z';
        stub[0x3c] = 0x40;
        std::memcpy(&stub[0x40], "PE\0\0\x64\x86", 6);
        Write(m_root / "stub.exe", stub);
    }
    void TearDown() override { fs::remove_all(m_root); }

    static void Write(const fs::path& path, const std::string& content)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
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
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path m_root;
};

TEST_F(PackerTest, LinksAreResolvedAndEmptyFoldersKept)
{
    Write(m_root / "src/release", "JAVA_VERSION=17\n");
    Write(m_root / "src/lib/modules", Noise(3000, 2));
    Write(m_root / "outside/legal.txt", "license\n");
    fs::create_directories(m_root / "src/lib/empty");
    fs::create_symlink(m_root / "outside/legal.txt", m_root / "src/LICENSE");
    fs::create_directory_symlink(m_root / "outside", m_root / "src/legal");

    const PackResult result = PackSource(m_root / "jre.exe");
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.files, 4u);
    EXPECT_EQ(result.folders, 3u);
    EXPECT_FALSE(fs::exists(m_root / "jre.exe.part"));

    const std::string package = Read(m_root / "jre.exe");
    EXPECT_EQ(package.size(), result.packageSize);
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

TEST_F(PackerTest, BadSourcesFailWithAReasonAndLeaveNoPackage)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* error;
    };
    const std::vector<Case> cases = {
        {"a loop of folder links",
         [](const fs::path& src) {
             fs::create_directories(src / "a/b");
             fs::create_directory_symlink(src / "a", src / "a/b/up");
         },
         "a/b/up: a folder link loops back to a"},
        {"a link to the source folder itself",
         [](const fs::path& src) { fs::create_directory_symlink(src, src / "self"); },
         "self: a folder link loops back to the source folder"},
        {"two links that lead to each other",
         [](const fs::path& src) {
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
    };
    for (const auto& c : cases) {
        fs::remove_all(m_root / "src");
        fs::create_directories(m_root / "src");
        Write(m_root / "src/release", "x");
        c.make(m_root / "src");
        const PackResult result = PackSource(m_root / "jre.exe");
        EXPECT_EQ(result.error.rfind(c.error, 0), 0u) << c.what << ": " << result.error;
        EXPECT_FALSE(fs::exists(m_root / "jre.exe")) << c.what;
        EXPECT_FALSE(fs::exists(m_root / "jre.exe.part")) << c.what;
    }
}

TEST_F(PackerTest, TheStubMustBeABareProgramForTheMachine)
{
    Write(m_root / "src/release", "x");
    PackOptions options;
    options.source = m_root / "src";
    options.output = m_root / "jre.exe";
    options.stub = m_root / "stub.exe";
    options.arch = Arch::I686;
    EXPECT_EQ(MakePackage(options).error, "the stub " + (m_root / "stub.exe").string() + " is not an i686 program");

    options.arch = Arch::X86_64;
    options.level = 1;
    ASSERT_EQ(MakePackage(options).error, "");
    options.stub = m_root / "jre.exe";
    options.output = m_root / "again.exe";
    EXPECT_EQ(MakePackage(options).error,
              "the stub " + (m_root / "jre.exe").string() + " is a package already, not the bare stub");

    options.stub = m_root / "src/release";
    EXPECT_EQ(MakePackage(options).error,
              "the stub " + (m_root / "src/release").string() + " is not a Windows program");

    options.stub = m_root / "stub.exe";
    options.output = m_root / "src/inside.exe";
    EXPECT_NE(MakePackage(options).error.find("would lie inside the folder"), std::string::npos);

    EXPECT_EQ(StubCandidates("/opt/build/native", Arch::I686),
              (std::vector<fs::path>{"/opt/build/native/runtimestub-i686.exe", "/opt/build/i686/runtimestub.exe"}));
}

} // namespace
