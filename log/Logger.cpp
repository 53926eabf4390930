#include "log/Logger.h"

#include <cstdio>

#include <windows.h>
#include <shlobj.h>

#include "sys/EnvCalls.h"

namespace Logger {

std::string LogFile;

namespace {

// Opens the log for appending in text mode, so every line ends with CRLF on disk.
FILE* OpenForAppend(const std::string& path) { return std::fopen(path.c_str(), "a"); }

bool FolderIsReady(const std::string& folder)
{
    const int rc = ::SHCreateDirectoryExA(nullptr, folder.c_str(), nullptr);
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_EXISTS || rc == ERROR_ALREADY_EXISTS;
}

} // namespace

std::string FormatRecord(const std::string& level, const std::string& tag, const std::string& value)
{
    return level + " " + tag + "=" + value + "\n";
}

void Init(const std::string& name)
{
    std::string folder;
    if (!LogFile.empty() && LogFile != " ") {
        const auto slash = LogFile.rfind('\\');
        folder = slash == std::string::npos ? std::string() : LogFile.substr(0, slash);
    } else {
        folder = EnvCalls::GetAppDataDir();
        LogFile = folder + "\\" + EnvCalls::GetLogFileName();
    }

    if (!FolderIsReady(folder))
        return;

    const std::string timeLine = EnvCalls::GetTimeText();
    FILE* file = OpenForAppend(LogFile);
    if (file == nullptr)
        return;
    std::fputs(timeLine.c_str(), file);
    std::fputs((name + " started.... \n").c_str(), file);
    std::fputs(("path= " + folder + "\n").c_str(), file);
    std::fputs(("logfile= " + LogFile + "\n").c_str(), file);
    std::fclose(file);
}

void Write(const std::string& level, const std::string& tag, const std::string& value)
{
    if (LogFile.empty())
        return;
    const std::string timeLine = EnvCalls::GetTimeText();
    FILE* file = OpenForAppend(LogFile);
    if (file == nullptr)
        return;
    std::fputs(timeLine.c_str(), file);
    const std::string line = FormatRecord(level, tag, value);
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

void Error(const std::string& tag, const std::string& value) { Write("ERROR:", tag, value); }
void Error(const std::string& tag, int value) { Write("ERROR:", tag, std::to_string(value)); }
void Info(const std::string& tag, const std::string& value) { Write("INFO:", tag, value); }
void Info(const std::string& tag, int value) { Write("INFO:", tag, std::to_string(value)); }
void Info(const std::string& tag, long value) { Write("INFO:", tag, std::to_string(value)); }
void Info(const std::string& tag, std::int64_t value) { Write("INFO:", tag, std::to_string(value)); }
void Warning(const std::string& tag, const std::string& value) { Write("WARNING:", tag, value); }

} // namespace Logger
