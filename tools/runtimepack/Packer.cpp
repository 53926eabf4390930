/*
 * Builds a package file: the stub's bytes first, then the payload that PayloadWriter makes from
 * the source folder. MakePackage checks the stub, the output's place, the tree and the expected
 * index size before it creates a file. The bytes then go into a PartFile, which takes the output's
 * name only after everything is written and closed. On every earlier return the PartFile's
 * destructor removes the unfinished file, and result.error says what went wrong.
 */
#include "Packer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "Format.h"
#include "HostSystem.h"
#include "Frames.h"
#include "Locate.h"
#include "PackWriter.h"
#include "SourceTree.h"

namespace fs = std::filesystem;

namespace runtimepack {

namespace {

const char* ArchName(Arch arch)
{
    return arch == Arch::I686 ? "i686" : "x86_64";
}

// Lets the readers in Locate.h work on bytes already in memory. It keeps a reference, so the
// string must outlive it.
class StringSource : public Source {
public:
    explicit StringSource(const std::string& bytes) : m_bytes(bytes) {}
    bool ReadAt(std::uint64_t offset, unsigned char* buffer, std::size_t length) override
    {
        // The length is compared with what is left, so no sum can overflow: in 100 bytes, offset
        // 90 with length 20 fails because only 10 remain.
        if (offset > m_bytes.size() || length > m_bytes.size() - offset)
            return false;
        m_bytes.copy(reinterpret_cast<char*>(buffer), length, static_cast<std::size_t>(offset));
        return true;
    }

private:
    const std::string& m_bytes;
};

// ": " and the system's words for an error number, or nothing without one.
std::string Reason(int code)
{
    return code == 0 ? std::string() : std::string(": ") + std::strerror(code);
}

bool ReadWhole(const fs::path& path, std::string& bytes, std::string& why)
{
    // Cleared first, so that an old error number is not reported when the failed open sets none;
    // Reason(0) is empty.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = Reason(errno);
        return false;
    }
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// True when path lies inside folder (both resolved).
bool IsInside(const fs::path& path, const fs::path& folder)
{
    std::error_code ec;
    // The output may not exist yet, which weakly_canonical allows; the folder has to exist, or the
    // answer is false.
    const fs::path full = fs::weakly_canonical(path, ec);
    const fs::path base = fs::canonical(folder, ec);
    if (ec)
        return false;
    auto b = base.begin();
    auto f = full.begin();
    // Compares whole path components, not characters: "/a/bc" does not lie in "/a/b", though the
    // text begins alike. The folder itself counts as inside.
    for (; b != base.end(); ++b, ++f)
        if (f == full.end() || *f != *b)
            return false;
    return true;
}

// The package as it is written: a new file of its own beside the output,
// renamed over it once complete, removed when not.
class PartFile {
public:
    explicit PartFile(const fs::path& output)
    {
        errno = 0;
        NewFile made = CreateBeside(output);
        m_file = made.stream;
        m_path = std::move(made.path);
        if (m_file == nullptr)
            m_why = Reason(errno);
    }
    // Closes before it removes, since Windows does not normally delete a file that is still open.
    ~PartFile()
    {
        if (m_file != nullptr)
            std::fclose(m_file);
        if (!m_kept && !m_path.empty()) {
            std::error_code ec;
            fs::remove(m_path, ec);
        }
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;
    bool Open() const { return m_file != nullptr; }
    bool Write(const char* data, std::size_t length)
    {
        errno = 0;
        // Failed() returns false in every case, so the right side only records the reason and the
        // result stays that of fwrite.
        return std::fwrite(data, 1, length, m_file) == length || Failed();
    }
    // Closes the file; false when the last bytes could not be written.
    bool Close()
    {
        errno = 0;
        // fclose writes out what is still buffered, so a full disk may show only here. The pointer
        // is cleared even on failure, as the destructor must not close the stream twice.
        const bool closed = std::fclose(m_file) == 0;
        m_file = nullptr;
        return closed || Failed();
    }
    // Why it could not be made or written, in the system's words.
    const std::string& Why() const { return m_why; }
    void Keep() { m_kept = true; }
    const fs::path& Path() const { return m_path; }

private:
    bool Failed()
    {
        // The first reason is kept; a later failure that follows from it does not replace it.
        if (m_why.empty())
            m_why = Reason(errno);
        return false;
    }

    std::FILE* m_file = nullptr;
    fs::path m_path;
    bool m_kept = false;
    std::string m_why;
};

} // namespace

StubCheck CheckStub(const std::string& bytes, Arch arch)
{
    StringSource source(bytes);
    ProgramHeader header;
    if (ReadProgramHeader(source, bytes.size(), header) != Fault::None || !header.program)
        return {false, "not a Windows program"};
    if (header.machine != (arch == Arch::I686 ? kMachineI386 : kMachineAmd64))
        return {false, std::string("not an ") + ArchName(arch) + " program"};
    // Signed or not.
    Layout layout;
    // NoTrailer is the answer wanted here. Any other one, a damaged package's fault included,
    // refuses the stub: a payload may only follow a program that carries none.
    if (LocateLayout(source, bytes.size(), layout) != Fault::NoTrailer)
        return {false, "a package already, not the bare stub"};
    return {true, ""};
}

// Gives places in order without looking whether they exist. For a packer in /x/bin and I686:
// /x/lib/bootstrap-kit/i686/runtimestub.exe, /x/bin/runtimestub-i686.exe, /x/i686/runtimestub.exe.
std::vector<fs::path> StubCandidates(const fs::path& packerDir, Arch arch)
{
    return {packerDir.parent_path() / "lib" / "bootstrap-kit" / ArchName(arch) / "runtimestub.exe",
            packerDir / (std::string("runtimestub-") + ArchName(arch) + ".exe"),
            packerDir.parent_path() / ArchName(arch) / "runtimestub.exe"};
}

// Foretells the size of EncodeFrameIndex's result without building it; the frame count is the
// content divided by kFrameContent, rounded up. A folder "a" and a file "a/b" whose content fits
// one frame give 4 + 8 + 4 + 5 + 19 = 40 bytes.
std::uint64_t IndexBytes(const std::vector<SourceEntry>& entries, std::uint64_t contentBytes)
{
    std::uint64_t bytes = 4 + 8 * ((contentBytes + kFrameContent - 1) / kFrameContent) + 4;
    for (const SourceEntry& entry : entries)
        bytes += 4 + entry.path.size() + (entry.folder ? 0 : 12);
    return bytes;
}

namespace {

std::string IndexTooLarge(std::uint64_t bytes, std::uint64_t bound)
{
    return "the index would take " + std::to_string(bytes) + " bytes, more than the " + std::to_string(bound) +
           " that a package's readers accept: pack fewer files or shorter paths";
}

} // namespace

PackResult MakePackage(const PackOptions& options)
{
    PackResult result;
    std::string stub;
    std::string why;
    if (!ReadWhole(options.stub, stub, why)) {
        result.error = "cannot read the stub " + Utf8(options.stub) + why;
        return result;
    }
    if (const StubCheck check = CheckStub(stub, options.arch); !check.ok) {
        result.error = "the stub " + Utf8(options.stub) + " is " + check.error;
        return result;
    }
    // An earlier package lying in the source folder would otherwise be walked and packed into the
    // new one.
    if (IsInside(options.output, options.source)) {
        result.error = "the package " + Utf8(options.output) + " would lie inside the folder it is made from";
        return result;
    }
    const SourceTree tree = WalkSource(options.source, options.excludes);
    if (!tree.error.empty()) {
        result.error = tree.error;
        return result;
    }
    if (options.events.walked) {
        const auto folders = static_cast<std::uint64_t>(
            std::count_if(tree.entries.begin(), tree.entries.end(), [](const SourceEntry& e) { return e.folder; }));
        options.events.walked(tree.entries.size() - folders, folders, tree.totalSize, tree.excludedFiles,
                              tree.excludedFolders);
    }
    // excludeMatches runs parallel to options.excludes; a pattern with count 0 is reported, which
    // does not stop the packing.
    for (std::size_t i = 0; i < options.excludes.size() && options.events.unmatched; ++i)
        if (tree.excludeMatches[i] == 0)
            options.events.unmatched(options.excludes[i]);

    // Refused before anything is written: the readers would refuse the package.
    if (const std::uint64_t indexBytes = IndexBytes(tree.entries, tree.totalSize); indexBytes > options.maxIndexBytes) {
        result.error = IndexTooLarge(indexBytes, options.maxIndexBytes);
        return result;
    }

    // The package is written only where it is named: a link there is not
    // followed, nor replaced.
    if (IsLink(options.output)) {
        result.error = "the package " + Utf8(options.output) + " is a link: name the file itself";
        return result;
    }
    PartFile part(options.output);
    if (!part.Open()) {
        result.error = "cannot create a file beside " + Utf8(options.output) + part.Why();
        return result;
    }
    // Captures by reference and is called only after a failure, so it picks up the reason that
    // `part` has recorded by then.
    const auto writeError = [&] { return "cannot write " + Utf8(part.Path()) + part.Why(); };
    if (!part.Write(stub.data(), stub.size())) {
        result.error = writeError();
        return result;
    }
    // The stub is written directly, past the writer, so the writer's counts cover the payload
    // alone.
    PayloadWriter writer([&](const unsigned char* data,
                             std::size_t length) { return part.Write(reinterpret_cast<const char*>(data), length); },
                         options.level, options.threads);
    if (options.events.packed)
        writer.OnProgress([&](const PackProgress& done) { options.events.packed(done, tree.totalSize); });

    std::vector<char> buffer(1 << 20);
    for (const SourceEntry& entry : tree.entries) {
        if (entry.folder) {
            writer.AddFolder(entry.path);
            ++result.folders;
            continue;
        }
        errno = 0;
        std::ifstream in(entry.source, std::ios::binary);
        if (!in) {
            result.error = "cannot read " + entry.path + Reason(errno);
            return result;
        }
        writer.BeginFile(entry.path);
        // The last read usually comes up short and sets the stream's fail state, yet its bytes
        // count, so gcount is used before the state is tested. A file of 2.5 MiB arrives as 1, 1
        // and 0.5 MiB.
        while (in) {
            in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            const auto got = static_cast<std::size_t>(in.gcount());
            if (got > 0 && !writer.AddData(reinterpret_cast<const unsigned char*>(buffer.data()), got)) {
                result.error = writeError();
                return result;
            }
        }
        // The end of the file also ends the loop; only bad() tells a real read error from it.
        if (in.bad()) {
            result.error = "cannot read " + entry.path + Reason(errno);
            return result;
        }
        writer.EndFile();
        ++result.files;
    }
    // Close runs only after Finish succeeded, and before the rename, so bytes that fail to reach
    // the disk are noticed while the output is still untouched.
    if (!writer.Finish() || !part.Close()) {
        // The content read may differ from what the walk saw.
        result.error = writer.IndexTooLarge()
                           ? IndexTooLarge(EncodeFrameIndex(writer.Frames(), writer.Entries()).size(), kMaxIndexBytes)
                           : writeError();
        return result;
    }
    // The remove's own result is not looked at, as there may be no old output. The rename sets ec
    // anew and alone decides.
    std::error_code ec;
    fs::remove(options.output, ec);
    fs::rename(part.Path(), options.output, ec);
    if (ec) {
        result.error = "cannot rename " + Utf8(part.Path()) + " to " + Utf8(options.output) + ": " + ec.message();
        return result;
    }
    // Only now does the file stop being temporary; after a failed rename the destructor still
    // removes it.
    part.Keep();
    // These figures come from the bytes really read and written, which may differ from the walk's.
    // A stub of 300 bytes and a payload of 5000 make a package of 5300.
    result.totalSize = writer.TotalSize();
    result.stubSize = stub.size();
    result.packageSize = stub.size() + writer.Written();
    result.frames = writer.Frames().size();
    return result;
}

} // namespace runtimepack
