/*
 * Collects findings and turns them into text lines, a verdict or a JSON document. Add() counts a
 * finding once however many sections share it, and the verdict, the exit code and the JSON summary
 * all rest on those counts. Findings keep their text raw; it is escaped only on the way out, by
 * FormatFinding() for a line and by JsonString() for JSON.
 */
#include "Report.h"

#include "core/TextEscape.h"

namespace depotcheck {

namespace {

const char* LevelWord(Level level)
{
    switch (level) {
    case Level::kError:
        return "ERROR";
    case Level::kWarning:
        return "WARNING";
    case Level::kNotChecked:
        return "NOT CHECKED";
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
    // Escaping comes last, over the whole line, so that file, section and key are covered as well
    // as the text.
    return core::EscapedText(line + ": " + finding.text, core::EscapeStyle::kLine);
}

void Report::Add(Level level, const std::string& file, const std::string& section, const std::string& key,
                 const std::string& text)
{
    for (Finding& finding : m_findings) {
        if (finding.level != level || finding.file != file || finding.key != key || finding.text != text)
            continue;
        // The blanks around both strings make this a match of whole names. "[wx6]" joining "[win]"
        // gives "[win] [wx6]", and adding either again changes nothing.
        if (!section.empty() && (" " + finding.section + " ").find(" " + section + " ") == std::string::npos)
            finding.section += finding.section.empty() ? section : " " + section;
        // Returning here keeps the counts at one for a finding that several sections share.
        return;
    }
    m_findings.push_back({level, file, section, key, text});
    if (level == Level::kError)
        ++m_errors;
    else if (level == Level::kWarning)
        ++m_warnings;
    else if (level == Level::kNotChecked)
        ++m_notChecked;
}

std::string Report::Summary() const
{
    return "SUMMARY " + Verdict();
}

std::string Report::Verdict() const
{
    const std::string counts = Plural(m_errors, "error") + ", " + Plural(m_warnings, "warning");
    // The cases stand in the order ExitCode() uses: errors, then warnings under strict, then
    // checks not made. Change both together, or the words and the exit code disagree.
    if (m_errors > 0)
        return counts + ": a run would fail";
    if (m_strict && m_warnings > 0)
        return counts + ": the check fails (--strict: a warning fails it)";
    if (m_notChecked > 0)
        return counts + ", " + std::to_string(m_notChecked) +
               " not checked here: no fault found, but a part could not be checked on this machine";
    return counts + ": a run would succeed on a volume with room";
}

std::string FormatJson(const Report& report)
{
    // One finding a line, so that the document also reads well as text.
    std::string json = "{\n  \"findings\": [";
    const char* separator = "\n";
    for (const Finding& finding : report.Findings()) {
        std::string section;
        for (const char c : finding.section)
            if (c != '[' && c != ']')
                section += c;
        json += separator;
        json += "    {\"level\": " + JsonString(LevelWord(finding.level)) + ", \"file\": " + JsonString(finding.file) +
                ", \"section\": " + JsonString(section) + ", \"key\": " + JsonString(finding.key) +
                ", \"message\": " + JsonString(finding.text) + "}";
        separator = ",\n";
    }
    json += report.Findings().empty() ? "],\n" : "\n  ],\n";
    json += "  \"summary\": {\"errors\": " + std::to_string(report.Errors()) +
            ", \"warnings\": " + std::to_string(report.Warnings()) +
            ", \"not_checked\": " + std::to_string(report.NotChecked()) +
            ", \"strict\": " + (report.Strict() ? "true" : "false") +
            ", \"exit_code\": " + std::to_string(report.ExitCode()) + ", \"verdict\": " + JsonString(report.Verdict()) +
            "}\n}\n";
    return json;
}

std::string JsonString(std::string_view text)
{
    return "\"" + core::EscapedText(text, core::EscapeStyle::kJson) + "\"";
}

std::vector<std::string> LeftPlaceholders(const std::string& text)
{
    std::vector<std::string> found;
    std::string::size_type at = 0;
    while ((at = text.find('<', at)) != std::string::npos) {
        const auto end = text.find_first_of("<>", at + 1);
        if (end == std::string::npos)
            break;
        // In "<a<NAME>" the first "<" meets another "<" at index 2, so the search starts again
        // there and finds "<NAME>". Where no bracket follows a "<", nothing later can match and
        // the loop ends.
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
