// The parse of the Bootstrap's command line.
#include <windows.h>

#include "config/Constants.h"
#include "config/DataControl.h"
#include "log/Logger.h"
#include "log/MessageDisplay.h"
#include "sys/EnvCalls.h"

RunOptions g_runOptions;

namespace {

constexpr char kWhiteSpace[] = " \t\r\n\v\f";

void Trim(std::string& text, const char* chars)
{
    const auto first = text.find_first_not_of(chars);
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(text.find_last_not_of(chars) + 1);
    text.erase(0, first);
}

// Lower case by the ANSI code page; the length never changes.
std::string LowerCopy(const std::string& text)
{
    std::string lower = text;
    if (!lower.empty())
        ::CharLowerBuffA(lower.data(), static_cast<DWORD>(lower.size()));
    return lower;
}

} // namespace

DataControl::DataControl(std::string cmdLine) : m_cmdLine(std::move(cmdLine)) { Parse(); }

DataControl::~DataControl() { ClearProperties(); }

int DataControl::HasText(const std::string& text) const
{
    return m_cmdLine.find(text) != std::string::npos ? 1 : 0;
}

int DataControl::FindOption(const std::string& text, int consume)
{
    // Only the copy is lower-cased: names match in any case, values keep theirs.
    // There is no word-boundary check; an option may stand inside any word.
    const auto pos = LowerCopy(m_cmdLine).find(text);
    if (pos == std::string::npos)
        return -1;
    if (consume) {
        m_cmdLine.erase(pos, text.size());
        Trim(m_cmdLine, kWhiteSpace);
    }
    return static_cast<int>(pos);
}

std::string DataControl::GetOptionValue(const std::string& text, int consume)
{
    const int found = FindOption(text, 0);
    if (found < 0)
        return std::string();
    const auto start = static_cast<std::string::size_type>(found);

    auto begin = start + text.size();
    while (begin < m_cmdLine.size() && m_cmdLine[begin] == ' ')
        ++begin;

    // A quoted value runs to its closing quote, any other to the next blank;
    // both include that closing character. Without one the value runs to the end.
    auto end = begin;
    if (begin < m_cmdLine.size()) {
        const char closing = m_cmdLine[begin] == '"' ? '"' : ' ';
        const auto close = m_cmdLine.find(closing, begin + 1);
        end = close == std::string::npos ? m_cmdLine.size() : close + 1;
    }

    std::string value = m_cmdLine.substr(begin, end - begin);
    if (consume) {
        m_cmdLine.erase(start, end - start);
        Trim(m_cmdLine, kWhiteSpace);
    }
    Trim(value, "\" ");
    return value;
}

void DataControl::Parse()
{
    m_wait = FindOption(Option::kWait, 1) >= 0 ? 1 : 0;
    FindOption(Option::kConsole, 1);
    m_console = FindOption(Option::kNoConsole, 1) >= 0 ? 0 : 1;
    m_quiet = FindOption(Option::kQuiet, 0) >= 0 ? 1 : 0;
    if (FindOption(Option::kNoMessage, 1) >= 0)
        g_noMessage = 1;

    const std::string logPath = GetOptionValue(std::string("-") + Option::kAppLogLocKey, 0);
    if (Logger::LogFile.empty())
        Logger::LogFile = logPath;

    GetOptionValue(Option::kJreHome, 1);
    GetOptionValue(Option::kJavaOptions, 0);

    m_tempLocation = GetOptionValue(Option::kTempLocation, 1);
    if (m_tempLocation.empty())
        m_tempLocation = EnvCalls::GetTemp();

    m_cleanup = FindOption(Option::kNoCleanup, 1) >= 0 ? 0 : 1;

    // Whether the temp location could be made is the driver's concern, not the parse's.
    EnvCalls::MakeFolderWithParents(m_tempLocation);

    GetOptionValue(Option::kCleanDir, 1);

    m_dataLocation = GetOptionValue(Option::kDataLocation, 0);
    if (m_dataLocation.empty())
        m_dataLocation = EnvCalls::GetAppDataDir();
    if (Logger::LogFile.empty())
        Logger::LogFile = m_dataLocation + "\\" + EnvCalls::GetLogFileName();

    m_autorun = FindOption(Option::kAutorun, 1) >= 0 ? 1 : 0;

    // The first parse of a run settles the run's console and clean-up settings;
    // a later one reads a text from which those options are already gone.
    if (!g_runOptions.parsed) {
        g_runOptions = RunOptions{true, m_console, m_cleanup};
    } else {
        m_console = m_console && g_runOptions.console ? 1 : 0;
        m_cleanup = m_cleanup && g_runOptions.cleanup ? 1 : 0;
    }
}
