#include "log/Logger.h"

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>

#include "core/LogFormat.h"
#include "log/LogLocation.h"
#include "win/Folder.h"
#include "win/Handle.h"
#include "win/HeldFolder.h"
#include "win/Utf.h"

namespace Logger {

std::string LogFile;
RecordListener Listener = nullptr;

namespace {

// Opens the log for appending, creating it when missing, and checks it through
// its own handle before anything is written: an elevated run must not write
// through a link, a second name of another file (a hard link), or a folder
// link or junction above it to a place the path does not name. Null when the
// file does not open or fails the check.
FILE* OpenChecked(const std::string& path)
{
    // The folder first, so that no file is made through a link above it.
    const std::string full = win::FullPathName(path);
    const auto slash = full.rfind('\\');
    if (slash == std::string::npos)
        return nullptr;
    const std::string folderPath = full.substr(0, slash);
    {
        // Followed to wherever it leads: the path it reaches must be its own.
        win::Handle folder(::CreateFileW(win::ToWide(folderPath).c_str(), FILE_READ_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        // A drive root ("C:") is reached as "C:\".
        const std::string reached = folder.IsValid() ? win::FinalPathOf(folder.Get()) : std::string();
        if (reached.empty() || !(win::SamePath(reached, win::LongPathName(folderPath)) ||
                                 win::SamePath(reached, win::LongPathName(folderPath + "\\"))))
            return nullptr;
    }
    win::Handle file(::CreateFileW(win::ToWide(path).c_str(), FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.IsValid())
        return nullptr;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.Get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        info.nNumberOfLinks != 1)
        return nullptr;
    const std::string reached = win::FinalPathOf(file.Get());
    if (reached.empty() || !win::SamePath(reached, win::LongPathName(full)))
        return nullptr;
    // Text mode, as before: every line ends with CRLF on disk.
    const int descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(file.Get()), _O_APPEND | _O_TEXT);
    if (descriptor == -1)
        return nullptr;
    file.Detach();
    FILE* stream = ::_fdopen(descriptor, "a");
    if (stream == nullptr)
        ::_close(descriptor);
    return stream;
}

// Appends the time line and the text in one open-append-close, so the text is
// complete on disk when this returns. Every byte but the line ends is written
// as it is, so a text of other characters than ASCII lands as UTF-8. A file
// that does not open is skipped silently.
void Append(const std::string& text)
{
    const std::string timeLine = EnvCalls::GetTimeText();
    FILE* file = OpenChecked(LogFile);
    if (file == nullptr)
        return;
    std::fputs(timeLine.c_str(), file);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

} // namespace

std::string FormatRecord(const std::string& level, const std::string& tag, const std::string& value)
{
    return core::FormatRecord(level, tag, value);
}

void Init(const std::string& name)
{
    // The path is the run's (SettleRunSettings); without one there is no log.
    if (LogFile.empty())
        return;
    const auto slash = LogFile.rfind('\\');
    const std::string folder = slash == std::string::npos ? std::string() : LogFile.substr(0, slash);
    if (win::MakeFolderWithParents(folder))
        Append(name + " started.... \n" + "path= " + folder + "\n" + "logfile= " + LogFile + "\n");
}

void Write(const std::string& level, const std::string& tag, const std::string& value)
{
    if (Listener != nullptr)
        Listener(level, tag, value);
    if (!LogFile.empty())
        Append(FormatRecord(level, tag, value));
}

void Error(const std::string& tag, const std::string& value)
{
    Write("ERROR:", tag, value);
}
void Error(const std::string& tag, int value)
{
    Write("ERROR:", tag, std::to_string(value));
}
void Info(const std::string& tag, const std::string& value)
{
    Write("INFO:", tag, value);
}
void Info(const std::string& tag, int value)
{
    Write("INFO:", tag, std::to_string(value));
}
void Info(const std::string& tag, long value)
{
    Write("INFO:", tag, std::to_string(value));
}
void Info(const std::string& tag, std::int64_t value)
{
    Write("INFO:", tag, std::to_string(value));
}
void Warning(const std::string& tag, const std::string& value)
{
    Write("WARNING:", tag, value);
}

} // namespace Logger
