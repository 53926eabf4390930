// racer.exe: plays a hostile program of the same user against a run of
// setup.exe, and writes what it tried to a report file ("key=value" lines).
//
// racer rename <temp folder> <trigger file> <trigger text> <report>
//   Waits for the run's "_setup<n>" folder in the temp folder, then for the
//   trigger file to hold the trigger text; then renames the folder away (and,
//   when that works, makes a folder of its own under the old name). Reports
//   folder=, error= (0: renamed), ms= (the time from trigger to attempt).
//
// racer launcher <temp folder> <launcher below the staging folder> <genuine exe>
//                <planted exe> <log file> <log text> <report>
//   Waits for the log to hold the text (written once the launcher is held);
//   then tries to overwrite the launcher with the planted program and to
//   rename a copy of the planted program over it. Reports overwrite_error=,
//   replace_error= (0: it worked).
//
// racer source <temp folder> <file below the staging folder> <source file>
//              <planted file> <report>
//   Waits for the file to appear below the run's staging folder (the run is
//   copying or has copied it), then tries to overwrite the source file with
//   the planted one and to rename a copy of the planted one over it.
//   Reports overwrite_error=, replace_error= (0: it worked).
//
// Gives up after five minutes: error=timeout. Exit code 0, or 2 for bad usage.
#include <windows.h>

#include <string>

#include "win/Utf.h"

namespace {

constexpr DWORD kLimitMs = 300000; // an emulated guest starts programs slowly
constexpr DWORD kPollMs = 5;

std::wstring W(const std::string& text)
{
    return win::ToWide(text);
}

void Report(const std::string& path, const std::string& text)
{
    const HANDLE file = ::CreateFileW(W(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
}

std::string ReadShared(const std::string& path)
{
    const HANDLE file =
        ::CreateFileW(W(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::string();
    std::string text;
    char chunk[4096];
    DWORD got = 0;
    while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0)
        text.append(chunk, got);
    ::CloseHandle(file);
    return text;
}

// The first "_setup*" folder in the temp folder; empty when none came in time.
std::string WaitForStaging(const std::string& temp, DWORD start)
{
    while (::GetTickCount() - start < kLimitMs) {
        WIN32_FIND_DATAW entry;
        const HANDLE find = ::FindFirstFileW(W(temp + "\\_setup*").c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            ::FindClose(find);
            return temp + "\\" + win::ToUtf8(entry.cFileName);
        }
        ::Sleep(kPollMs);
    }
    return std::string();
}

bool WaitForText(const std::string& file, const std::string& text, DWORD start)
{
    while (::GetTickCount() - start < kLimitMs) {
        if (ReadShared(file).find(text) != std::string::npos)
            return true;
        ::Sleep(kPollMs);
    }
    return false;
}

int Rename(char** argv)
{
    const std::string temp = argv[2], trigger = argv[3], text = argv[4], report = argv[5];
    const DWORD start = ::GetTickCount();
    const std::string staging = WaitForStaging(temp, start);
    if (staging.empty() || !WaitForText(trigger, text, start)) {
        Report(report, "error=timeout\n");
        return 0;
    }
    const DWORD seen = ::GetTickCount();
    DWORD error = 0;
    if (::MoveFileExW(W(staging).c_str(), W(staging + ".moved").c_str(), 0))
        ::CreateDirectoryW(W(staging).c_str(), nullptr); // the hostile program's own folder of that name
    else
        error = ::GetLastError();
    Report(report, "folder=" + staging + "\nerror=" + std::to_string(error) +
                       "\nms=" + std::to_string(::GetTickCount() - seen) + "\n");
    return 0;
}

bool WaitForFile(const std::string& path, DWORD start)
{
    while (::GetTickCount() - start < kLimitMs) {
        if (::GetFileAttributesW(W(path).c_str()) != INVALID_FILE_ATTRIBUTES)
            return true;
        ::Sleep(kPollMs);
    }
    return false;
}

// Overwrites the target with the planted file, then renames a copy of the
// planted file (made as `spare`) over it: what each attempt gave.
std::string Replace(const std::string& target, const std::string& planted, const std::string& spare)
{
    DWORD overwrite = 0;
    if (!::CopyFileW(W(planted).c_str(), W(target).c_str(), FALSE))
        overwrite = ::GetLastError();
    DWORD replace = 0;
    if (!::CopyFileW(W(planted).c_str(), W(spare).c_str(), FALSE))
        replace = ::GetLastError() + 100000;
    else if (!::MoveFileExW(W(spare).c_str(), W(target).c_str(), MOVEFILE_REPLACE_EXISTING))
        replace = ::GetLastError();
    return "overwrite_error=" + std::to_string(overwrite) + "\nreplace_error=" + std::to_string(replace) + "\n";
}

int Source(char** argv)
{
    const std::string temp = argv[2], below = argv[3], source = argv[4], planted = argv[5], report = argv[6];
    const DWORD start = ::GetTickCount();
    const std::string staging = WaitForStaging(temp, start);
    if (staging.empty() || !WaitForFile(staging + "\\" + below, start)) {
        Report(report, "error=timeout\n");
        return 0;
    }
    Report(report,
           Replace(source, planted, source + ".planted") + "ms=" + std::to_string(::GetTickCount() - start) + "\n");
    return 0;
}

int Launcher(char** argv)
{
    const std::string temp = argv[2], below = argv[3], genuine = argv[4], planted = argv[5], log = argv[6],
                      text = argv[7], report = argv[8];
    static_cast<void>(genuine);
    const DWORD start = ::GetTickCount();
    const std::string staging = WaitForStaging(temp, start);
    if (staging.empty() || !WaitForText(log, text, start)) {
        Report(report, "error=timeout\n");
        return 0;
    }
    // The spare: a copy on the same volume, outside the staging folder.
    Report(report, Replace(staging + "\\" + below, planted, temp + "\\planted.spare") +
                       "ms=" + std::to_string(::GetTickCount() - start) + "\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "rename" && argc == 6)
        return Rename(argv);
    if (mode == "launcher" && argc == 9)
        return Launcher(argv);
    if (mode == "source" && argc == 7)
        return Source(argv);
    return 2;
}
