// The runtime package's own program: the payload appended to this file is
// unpacked or sized on request (see Request.h for the command lines).
//   -z                  writes "size=<bytes>" and CRLF: the unpacked size of every file
//   -d "<folder>"       unpacks every file and folder into the folder
//   -t                  reads and checks every file, writes nothing
//   --version, --help   what it is, how to ask it
// It reads the current package format (Frames.h): the frames are decoded on
// a thread per processor (at least two, at most kMaxWorkers) while the main
// thread writes the files in order.
// Exit codes: 0 done; 1 unknown request; 2 the package is damaged or unsafe;
// 3 the package file cannot be read; 4 the target cannot be written (a full
// disk included) or memory ran out. A file that cannot be finished whole is
// removed. Reasons go to standard error.
//
// Every package carries this program, so it stays small: it is built without
// exceptions and run-time type information and uses no allocating type of the
// C++ library (that alone would triple its size); buffers come from the
// process heap and are owned by HeapBuffer. Of zstd it carries the decoder only.
//
// One room per job: Owners.h (heap and handle owners), OutputLine (the output
// line), FolderTarget and MakeFolders (the unpack target), DecodeThreads (the
// worker pool), FullTarget (the folder's full path); the package file is read
// and opened as the packer and the depot check read it (HandleSource,
// OpenPackage). This file holds the run and its command line.
#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <string_view>

#include "Format.h"
#include "Frames.h"
#include "HandleSource.h"
#include "Locate.h"
#include "OpenPackage.h"
#include "Request.h"
#include "stub/DecodeThreads.h"
#include "stub/FolderTarget.h"
#include "stub/FullTarget.h"
#include "stub/MakeFolders.h"
#include "stub/OutputLine.h"
#include "stub/Owners.h"

using namespace runtimepack;
using namespace runtimestub;

namespace {

constexpr int kExitUsage = 1;
constexpr int kExitDamaged = 2;
constexpr int kExitRead = 3;
constexpr int kExitWrite = 4;

int ExitFor(Fault fault)
{
    if (fault == Fault::ReadFailed)
        return kExitRead;
    return fault == Fault::WriteFailed || fault == Fault::NoMemory ? kExitWrite : kExitDamaged;
}

// The fault, and the entry it was found at when there is one.
int Fail(Fault fault, std::string_view at = {}, std::string_view twin = {})
{
    Line line = Problem();
    line.Add(Describe(fault));
    if (!at.empty())
        line.Add(" at ").AddName(at);
    if (!twin.empty())
        line.Add(" and ").AddName(twin);
    line.WriteTo(STD_ERROR_HANDLE);
    return ExitFor(fault);
}

int OutOfMemory()
{
    Problem().Add("not enough memory").WriteTo(STD_ERROR_HANDLE);
    return kExitWrite;
}

// The opened package's index and names, from the process heap.
class HeapMemory : public IndexMemory {
public:
    unsigned char* Take(std::size_t bytes) override
    {
        if (m_used == kBlocks)
            return nullptr;
        HeapBuffer& block = m_blocks[m_used++];
        block.Reset(bytes);
        return block.Bytes();
    }

private:
    static constexpr int kBlocks = 2; // the index and the twin finder's numbers
    HeapBuffer m_blocks[kBlocks];
    int m_used = 0;
};

int Run(const Request& request)
{
    HeapBuffer self(kPathChars * sizeof(wchar_t));
    if (!self)
        return OutOfMemory();
    const DWORD selfLength = ::GetModuleFileNameW(nullptr, self.Wide(), kPathChars);
    if (selfLength == 0 || selfLength >= kPathChars)
        return Fail(Fault::ReadFailed);
    FileHandle package(::CreateFileW(self.Wide(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    LARGE_INTEGER size{};
    if (!package.Valid() || !::GetFileSizeEx(package.Get(), &size))
        return Fail(Fault::ReadFailed);
    HandleSource source(package.Get());
    HeapMemory indexMemory;
    OpenedPackage open;
    if (const Fault fault =
            OpenPackage(source, static_cast<std::uint64_t>(size.QuadPart), kVersion2, indexMemory, open);
        fault != Fault::None)
        return fault == Fault::NoMemory ? OutOfMemory() : Fail(fault, open.summary.at, open.summary.twin);
    const Layout& layout = open.layout;
    const FrameIndex& frames = open.frames;
    const IndexSummary& summary = open.summary;
    if (request.kind == RequestKind::Size) {
        Line().Add("size=").Add(summary.totalSize).WriteTo(STD_OUTPUT_HANDLE);
        return 0;
    }

    // Two batches of frames in flight, a frame's buffers per worker in each:
    // fewer workers when the memory is not there.
    const std::size_t perSlot = std::size_t{frames.largestCompressed} + frames.largestContent;
    unsigned workerCount = DecodeThreadsFor(frames.frames);
    HeapBuffer memory(0);
    while (true) {
        memory.Reset(2 * workerCount * perSlot);
        if (memory || workerCount == 1)
            break;
        workerCount /= 2;
    }
    if (!memory)
        return OutOfMemory();
    FrameSlot slots[2 * kMaxWorkers];
    for (unsigned i = 0; i < 2 * workerCount; ++i)
        slots[i] = FrameSlot{memory.Bytes() + i * perSlot, memory.Bytes() + i * perSlot + frames.largestCompressed};
    Win32DecodeThreads workers(workerCount);

    if (request.kind == RequestKind::Verify) {
        NullTarget none;
        const UnpackResult result = UnpackFrames(source, layout, frames, summary, none, workers, slots);
        if (result.fault != Fault::None)
            return Fail(result.fault, result.path);
        Line()
            .Add("ok: ")
            .Add(result.summary.files)
            .Add(" files, ")
            .Add(result.summary.folders)
            .Add(" folders, ")
            .Add(result.summary.totalSize)
            .Add(" bytes")
            .WriteTo(STD_OUTPUT_HANDLE);
        return 0;
    }

    HeapBuffer target(kPathChars * sizeof(wchar_t));
    if (!target)
        return OutOfMemory();
    const FullPath full = FullTarget(request.folder, target.Wide());
    const std::size_t base = full.length;
    if (base == 0) {
        Problem().Add("cannot use the folder ").Add(request.folder).WriteTo(STD_ERROR_HANDLE);
        return kExitWrite;
    }
    DWORD error = 0;
    // The folders above the target are the caller's; the target itself and
    // everything below it must be no link. The target is held until the end.
    FileHandle held(MakeTarget(target.Wide(), full.rootEnd, base, error));
    if (!held.Valid()) {
        if (error == kLinkInTheWay) {
            Problem().Add("a link or junction is in the way: ").Add(request.folder).WriteTo(STD_ERROR_HANDLE);
            return kExitDamaged;
        }
        Problem()
            .Add("cannot make the folder ")
            .Add(request.folder)
            .Add(" (error ")
            .Add(error)
            .Add(")")
            .WriteTo(STD_ERROR_HANDLE);
        return kExitWrite;
    }
    FolderTarget folder(target.Wide(), base, held.Get());
    if (!folder) {
        Problem()
            .Add("cannot use the folder ")
            .Add(request.folder)
            .Add(" (error ")
            .Add(folder.Error())
            .Add(")")
            .WriteTo(STD_ERROR_HANDLE);
        return kExitWrite;
    }
    const UnpackResult result = UnpackFrames(source, layout, frames, summary, folder, workers, slots);
    if (result.fault == Fault::WriteFailed && folder.LinkInTheWay()) {
        Problem()
            .Add(folder.What())
            .Add(" ")
            .Add(request.folder)
            .Add("\\")
            .AddName(result.path)
            .WriteTo(STD_ERROR_HANDLE);
        return kExitDamaged; // unsafe: nothing is written through it
    }
    if (result.fault == Fault::WriteFailed) {
        Line line = Problem();
        line.Add(folder.What())
            .Add(" ")
            .Add(request.folder)
            .Add("\\")
            .AddName(result.path)
            .Add(" (error ")
            .Add(folder.Error())
            .Add(folder.Error() == ERROR_DISK_FULL ? ": the disk is full)" : ")");
        line.WriteTo(STD_ERROR_HANDLE);
        return kExitWrite;
    }
    return result.fault == Fault::None ? 0 : Fail(result.fault, result.path);
}

} // namespace

int main()
{
    // The command line as it was given (the wide one), read as UTF-8: a folder
    // named outside the ANSI code page reaches the file system unchanged.
    const wchar_t* wide = ::GetCommandLineW();
    const int wideLength = static_cast<int>(std::wcslen(wide));
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, wide, wideLength, nullptr, 0, nullptr, nullptr);
    HeapBuffer line(size > 0 ? static_cast<std::size_t>(size) : 0);
    if (!line)
        return OutOfMemory();
    const int length = size > 0 ? ::WideCharToMultiByte(CP_UTF8, 0, wide, wideLength,
                                                        reinterpret_cast<char*>(line.Bytes()), size, nullptr, nullptr)
                                : 0;
    const Request request = ParseRequest(std::string_view(reinterpret_cast<const char*>(line.Bytes()),
                                                          length > 0 ? static_cast<std::size_t>(length) : 0));
    if (request.kind == RequestKind::Invalid) {
        Problem()
            .Add("usage: <package> -z | \"<package>\" -d \"<folder>\" | <package> -t | --help")
            .WriteTo(STD_ERROR_HANDLE);
        return kExitUsage;
    }
    if (request.kind == RequestKind::Version) {
        Line()
            .Add("runtime package (runtimestub " BOOT_VERSION ", package format ")
            .Add(kVersion)
            .Add(")")
            .WriteTo(STD_OUTPUT_HANDLE);
        return 0;
    }
    if (request.kind == RequestKind::Help) {
        Line()
            .Add("A runtime package: a Java runtime that unpacks itself.\r\n"
                 "  <package> -z                     writes size=<bytes>, the unpacked size\r\n"
                 "  \"<package>\" -d \"<folder>\"       unpacks into the folder (made with its parents)\r\n"
                 "  <package> -t                     checks every file, writes nothing\r\n"
                 "  <package> --version | --help\r\n"
                 "Exit codes: 0 done; 1 unknown request; 2 the package is damaged or unsafe;\r\n"
                 "3 the package cannot be read; 4 the target cannot be written or memory ran out.")
            .WriteTo(STD_OUTPUT_HANDLE);
        return 0;
    }
    return Run(request);
}
