#include "log/Logger.h"

#include <fcntl.h>
#include <io.h>

#include <cstdint>
#include <cstdio>

#include "core/FolderLevel.h"
#include "core/LogFormat.h"
#include "log/LogFolder.h"
#include "log/LogLocation.h"
#include "win/FolderAt.h"
#include "win/Handle.h"
#include "win/HeldFolder.h"
#include "win/Utf.h"

namespace Logger {

std::string LogFile;
RecordListener Listener = nullptr;

namespace {

// The log's folder, held from the first record or the header on.
LogFolder& Folder()
{
    static LogFolder folder;
    return folder;
}

// The folder and the file name of the log path as the system reads it (a
// relative path against the current directory); the folder keeps its last
// backslash, so that a drive root stays one.
bool SplitLogPath(std::string& folder, std::string& name)
{
    const std::string full = win::FullPathName(LogFile);
    const auto slash = full.rfind('\\');
    if (slash == std::string::npos || slash + 1 == full.size())
        return false;
    folder = full.substr(0, slash + 1);
    name = full.substr(slash + 1);
    return true;
}

// A drive or share path (C:\x, \\server\share, \x), as the folder maker
// takes them.
bool IsRooted(const std::string& path)
{
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    return (!path.empty() && separator(path[0])) || (path.size() >= 3 && path[1] == ':' && separator(path[2]));
}

// Opens the log for appending through the held folder, holding it first when
// it is not yet (without making it: only the header makes the folder), and
// checks the file through its own handle before anything is written: no link,
// no second name of another file (a hard link), and where the system can tell,
// the file is in the held folder. Null when the file does not open or fails the
// check; a file that fails it was there before, and is left as it was.
FILE* OpenChecked()
{
    std::string folderPath;
    std::string name;
    if (!SplitLogPath(folderPath, name))
        return nullptr;
    LogFolder& folder = Folder();
    if (!folder.Holds(folderPath) && folder.Hold(folderPath, false) != ERROR_SUCCESS)
        return nullptr;
    win::Handle file;
    if (win::OpenFileToAppendAt(folder.Get(), name, file) != ERROR_SUCCESS)
        return nullptr;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file.Get(), &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        info.nNumberOfLinks != 1)
        return nullptr;
    // Wine shows a Linux link as the file it leads to: where the handle
    // reaches tells. A folder moved away on the Linux side may not be told.
    const std::string folderReached = win::FinalPathOf(folder.Get());
    const std::string fileReached = win::FinalPathOf(file.Get());
    if (!folderReached.empty() && !fileReached.empty() &&
        !core::SamePlace(fileReached, folderReached + (folderReached.back() == '\\' ? "" : "\\") + name))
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
    FILE* file = OpenChecked();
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
    // Made only for a drive or share path (a relative one gets no header), and
    // held from here on; a record before the header may have held it already.
    std::string folderPath;
    std::string file;
    if (!IsRooted(folder) || !SplitLogPath(folderPath, file))
        return;
    if (!Folder().Holds(folderPath) && Folder().Hold(folderPath, true) != ERROR_SUCCESS)
        return;
    Append(name + " started.... \n" + "path= " + folder + "\n" + "logfile= " + LogFile + "\n");
}

void ReleaseFolder()
{
    Folder().Release();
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
