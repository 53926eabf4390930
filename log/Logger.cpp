#include "log/Logger.h"

#include <cstdio>

#include "core/LogFormat.h"
#include "log/LogLocation.h"
#include "win/Folder.h"
#include "win/Utf.h"

namespace Logger {

std::string LogFile;
RecordListener Listener = nullptr;

namespace {

// Appends the time line and the text in one open-append-close, so the text is
// complete on disk when this returns. The file is opened in text mode: every
// line ends with CRLF on disk; every other byte is written as it is, so a text
// of other characters than ASCII lands as UTF-8. A file that does not open is
// skipped silently.
void Append(const std::string& text)
{
    const std::string timeLine = EnvCalls::GetTimeText();
    FILE* file = ::_wfopen(win::ToWide(LogFile).c_str(), L"a");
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
