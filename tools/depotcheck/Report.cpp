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
    case Level::kNotChecked:
        return "NOT CHECKED";
    default:
        return "INFO";
    }
}

// The length of the well-formed UTF-8 sequence at the start of text (its
// first byte 0x80 or above), or 0 when there is none: no overlong form, no
// surrogate, nothing beyond U+10FFFF.
std::size_t Utf8SequenceLength(std::string_view text)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xbf)
            return 0;
    return length;
}

std::string Plural(int count, const char* word)
{
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

} // namespace

std::string EscapeControls(std::string_view text)
{
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7f) {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += "\\x";
            out += kHex[u >> 4];
            out += kHex[u & 0xf];
        }
    }
    return out;
}

std::string FormatFinding(const Finding& finding)
{
    std::string line = LevelWord(finding.level);
    for (const std::string* part : {&finding.file, &finding.section, &finding.key})
        if (!part->empty())
            line += " " + *part;
    return EscapeControls(line + ": " + finding.text);
}

void Report::Add(Level level, const std::string& file, const std::string& section, const std::string& key,
                 const std::string& text)
{
    for (Finding& finding : m_findings) {
        if (finding.level != level || finding.file != file || finding.key != key || finding.text != text)
            continue;
        if (!section.empty() && (" " + finding.section + " ").find(" " + section + " ") == std::string::npos)
            finding.section += finding.section.empty() ? section : " " + section;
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
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    out += "\\u00";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xf];
                } else {
                    out += static_cast<char>(c);
                }
            }
            ++i;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text.substr(i));
        if (length == 0) {
            out += "\xEF\xBF\xBD"; // U+FFFD for the one byte
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    return out + "\"";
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
