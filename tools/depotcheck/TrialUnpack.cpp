/*
 * Runs packages in a scratch folder under the temp folder and records what they unpack or print.
 * Unpack and SizeQuery each remember their result by package path and share one scratch root,
 * which is made on first need and removed by the destructor. Both start their child through
 * RunTimed, which waits up to a limit, ends a child that exceeds it and reads back its output.
 * WhyNotStarted stands apart: it repeats a start that failed to learn the system's reason.
 */
#include "TrialUnpack.h"

#include "CheckFiles.h"

#include "Locate.h"

#include <windows.h>

#include "run/PackagePlace.h"
#include "sys/EnvCalls.h"
#include "sys/ExeProc.h"
#include "win/Handle.h"
#include "win/Utf.h"

namespace depotcheck {

namespace {

// Every file under a folder, by its path below the tree's folder, and its bytes.
void Measure(const std::string& folder, UnpackedTree& tree)
{
    ListBelow(folder, '/', [&](const FoundEntry& found) {
        // Folders are not recorded, so an empty one leaves no trace in the tree.
        if (found.folder)
            return;
        tree.files[found.path] = found.size;
        tree.bytes += found.size;
    });
}

// Empties the folder depth first, since RemoveDirectoryW takes only an empty one. Failures are
// passed over; the destructor looks afterwards whether the root is gone.
void RemoveTree(const std::string& folder)
{
    {
        WIN32_FIND_DATAW entry;
        // The search handle lives in this inner block so that it is closed before the folder
        // itself is removed; an open search would keep the folder in use.
        win::FindHandle find(::FindFirstFileW(win::ToWide(folder + "\\*").c_str(), &entry));
        if (find.IsValid()) {
            do {
                const std::string name = win::ToUtf8(entry.cFileName);
                // Following these two would recurse into the same folder again or climb out into
                // its parent and delete there.
                if (name == "." || name == "..")
                    continue;
                // The attributes are reset first because DeleteFileW refuses a read-only file.
                // `entry` still holds the old attributes, and the branches below decide by those.
                const std::string path = folder + "\\" + name;
                ::SetFileAttributesW(win::ToWide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
                // A link to a folder goes alone, never what it leads to.
                if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                    RemoveTree(path);
                else if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    ::RemoveDirectoryW(win::ToWide(path).c_str());
                else
                    ::DeleteFileW(win::ToWide(path).c_str());
            } while (::FindNextFileW(find.Get(), &entry));
        }
    }
    ::RemoveDirectoryW(win::ToWide(folder).c_str());
}

std::string MakeScratchRoot()
{
    wchar_t temp[MAX_PATH + 1] = {};
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
    // When the buffer is too small the call returns the size it needs, so a length above MAX_PATH
    // means that `temp` holds no path.
    if (length == 0 || length > MAX_PATH)
        return std::string();
    const std::string base =
        win::ToUtf8(std::wstring_view(temp, length)) + "depotcheck_" + std::to_string(::GetCurrentProcessId());
    // CreateDirectoryW fails on an existing name, so the folder returned is one this call made,
    // never a leftover of an earlier process with the same id. If depotcheck_1234_0 exists,
    // depotcheck_1234_1 is tried next; after 100 names the result is empty.
    for (int n = 0; n < 100; ++n) {
        const std::string candidate = base + "_" + std::to_string(n);
        if (::CreateDirectoryW(win::ToWide(candidate).c_str(), nullptr))
            return candidate;
    }
    return std::string();
}

} // namespace

std::string WhyNotStarted(const std::string& commandLine, std::uint16_t machine)
{
    // CreateProcessW may write into the command line, so it gets a buffer of its own.
    std::wstring line = win::ToWide(commandLine);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // Started suspended, the program runs none of its code before it is ended, so this second try
    // unpacks nothing.
    if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr,
                         nullptr, &startup, &info)) {
        win::Handle process(info.hProcess);
        win::Handle thread(info.hThread);
        ::TerminateProcess(process.Get(), 1);
        return "it started when tried once more";
    }
    // Read at once, before another system call can replace it.
    const DWORD error = ::GetLastError();
    std::string reason = "error " + std::to_string(error);
    wchar_t text[512] = {};
    DWORD length = ::FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                                    sizeof text / sizeof text[0], nullptr);
    while (length > 0 && (text[length - 1] == L'\r' || text[length - 1] == L'\n' || text[length - 1] == L' '))
        --length;
    if (length > 0)
        reason += ": " + win::ToUtf8(std::wstring_view(text, length));
    if (machine == runtimepack::kMachineI386)
        reason += "; the package is a 32-bit program and this system starts none (Wine without its 32-bit part)";
    return reason;
}

TrialUnpacks::~TrialUnpacks()
{
    if (m_root.empty())
        return;
    // A child's output file goes when the last handle to it closes, and an
    // ended child's inherited handle (or that of the console host the system
    // gave it) may close a moment after the child has ended: the folder is
    // tried again for a few seconds before it is left.
    const std::wstring root = win::ToWide(m_root);
    // Fifty tries with a pause of 100 ms make about five seconds, besides the time the deleting
    // takes.
    for (int attempt = 0; attempt < 50; ++attempt) {
        RemoveTree(m_root);
        if (::GetFileAttributesW(root.c_str()) == INVALID_FILE_ATTRIBUTES)
            return;
        ::Sleep(100);
    }
}

bool TrialUnpacks::MakeRoot()
{
    // A failure leaves m_root empty, so the next call tries again.
    if (m_root.empty())
        m_root = MakeScratchRoot();
    return !m_root.empty();
}

const UnpackedTree& TrialUnpacks::Unpack(const std::string& packagePath, unsigned timeoutSeconds)
{
    // A failed or timed-out run is remembered as well: a second call for the same path returns it
    // and ignores its own timeout.
    auto known = m_trees.find(packagePath);
    if (known != m_trees.end())
        return known->second;

    // The entry is made before anything can fail, so that failures are kept. It also counts in the
    // size below: the first package unpacks into folder 1, the second into folder 2.
    UnpackedTree& tree = m_trees[packagePath];
    if (!MakeRoot())
        return tree;
    tree.folder = m_root + "\\" + std::to_string(m_trees.size());
    if (!EnvCalls::MakeFolderWithParents(tree.folder))
        return tree;
    tree.run = RunTimed(UnpackCommand(packagePath, tree.folder), timeoutSeconds, m_root);
    // A run cut short is not measured, since its tree would be partial. One that ended by itself
    // is measured whatever its exit code.
    if (tree.run.started && !tree.run.timedOut)
        Measure(tree.folder, tree);
    return tree;
}

const ChildRun& TrialUnpacks::SizeQuery(const std::string& packagePath, unsigned timeoutSeconds)
{
    auto known = m_sizes.find(packagePath);
    if (known != m_sizes.end())
        return known->second;
    // Without a scratch root this entry stays as it was made, and later calls return it unchanged.
    ChildRun& run = m_sizes[packagePath];
    if (MakeRoot())
        run = RunTimed(SizeQueryCommand(packagePath), timeoutSeconds, m_root);
    return run;
}

ChildRun RunTimed(const std::string& commandLine, unsigned timeoutSeconds, const std::string& scratchFolder)
{
    ChildRun result;
    // The child's standard output goes to a file of the scratch folder: no
    // pipe that a child which never ends could leave the check waiting on.
    static int outputs = 0;
    // A fresh number for each run keeps it off the file of an earlier child that may still be held
    // open.
    const std::wstring outputPath = win::ToWide(scratchFolder + "\\output" + std::to_string(++outputs) + ".txt");
    // TRUE makes the handle inheritable; the child gets it only because CreateProcessW below is
    // also told to pass handles on.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    win::Handle output(::CreateFileW(outputPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Without an output file the child still runs and its exit code still counts; only the text is
    // missing.
    if (output.IsValid()) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = output.Get();
        startup.hStdError = output.Get();
        startup.hStdInput = nullptr;
    }
    std::wstring line = win::ToWide(commandLine);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, output.IsValid(), CREATE_NO_WINDOW, nullptr, nullptr,
                          &startup, &info)) {
        result.startError = ::GetLastError();
        return result;
    }
    result.started = true;
    win::Handle process(info.hProcess);
    win::Handle thread(info.hThread);
    // Milliseconds have to fit in 32 bits: 30 gives 30000, and 3999999 still fits. Longer limits
    // become INFINITE - 1, about 49 days, because INFINITE itself would wait without end.
    const DWORD limit = timeoutSeconds >= 4000000 ? INFINITE - 1 : static_cast<DWORD>(timeoutSeconds) * 1000;
    if (::WaitForSingleObject(process.Get(), limit) != WAIT_OBJECT_0) {
        // A wait that fails counts as a timeout too. The second wait gives the ended child time to
        // go, so that its files are free for removal; exit code and output are not read.
        result.timedOut = true;
        ::TerminateProcess(process.Get(), 1);
        ::WaitForSingleObject(process.Get(), 10000);
        return result;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process.Get(), &code);
    result.exitCode = code;
    if (output.IsValid()) {
        char buffer[4096];
        DWORD read = 0;
        // The child wrote through the same open file, so the shared position stands at the end of
        // its text. The zeroed offset makes the read start at the beginning.
        OVERLAPPED at{};
        // One read keeps at most the first 4096 bytes. An empty file leaves the output empty.
        if (::ReadFile(output.Get(), buffer, sizeof buffer, &read, &at))
            result.output.assign(buffer, read);
    }
    return result;
}

} // namespace depotcheck
