#include "Report.h"

namespace depotcheck {

namespace {

const char* LevelWord(Level level)
{
    switch (level) {
    case Level::kError:
        return "ERROR";
    case Level::kWarning:
        return "WARNING";
    default:
        return "INFO";
    }
}

std::string Plural(int count, const char* word)
{
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

} // namespace

std::string FormatFinding(const Finding& finding)
{
    std::string line = LevelWord(finding.level);
    for (const std::string* part : {&finding.file, &finding.section, &finding.key})
        if (!part->empty())
            line += " " + *part;
    return line + ": " + finding.text;
}

void Report::Add(Level level, const std::string& file, const std::string& section, const std::string& key,
                 const std::string& text)
{
    m_findings.push_back({level, file, section, key, text});
    if (level == Level::kError)
        ++m_errors;
    else if (level == Level::kWarning)
        ++m_warnings;
}

std::string Report::Summary() const
{
    return "SUMMARY " + Plural(m_errors, "error") + ", " + Plural(m_warnings, "warning") + ": " +
           (m_errors > 0 ? "a run would fail" : "a run would succeed on a volume with room");
}

std::vector<std::string> LeftPlaceholders(const std::string& text)
{
    std::vector<std::string> found;
    std::string::size_type at = 0;
    while ((at = text.find('<', at)) != std::string::npos) {
        const auto end = text.find_first_of("<>", at + 1);
        if (end == std::string::npos)
            break;
        if (text[end] == '>' && end > at + 1) {
            found.push_back(text.substr(at, end - at + 1));
            at = end + 1;
        } else {
            at = end; // "<>" or a second "<": start again there
        }
    }
    return found;
}

} // namespace depotcheck
