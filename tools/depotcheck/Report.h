// What the check found: one line per finding, naming the file, the section
// and the key, then a summary line; or the same as one JSON document for
// scripts. Errors are what would make a run fail.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace depotcheck {

// kNotChecked: a check that this machine could not make (no 32-bit side, a
// package past the time limit); neither a fault of the depot nor a pass.
enum class Level { kInfo, kWarning, kError, kNotChecked };

struct Finding {
    Level level = Level::kInfo;
    std::string file;    // the depot's file the finding is about, as the depot names it
    std::string section; // "[win]", "[properties]", "[win] [wx6]" for a finding of both; may be empty
    std::string key;     // may be empty
    std::string text;
};

// "LEVEL file [section] key: text"; the parts that are empty are left out.
// Control characters are shown escaped (\n, \r, \t, \xHH), so that a name
// from a depot can never start a line of its own.
std::string FormatFinding(const Finding& finding);

class Report {
public:
    // A finding that is already there for another section is not added
    // again: the section joins the first one's ("[win] [wx6]").
    void Add(Level level, const std::string& file, const std::string& section, const std::string& key,
             const std::string& text);
    const std::vector<Finding>& Findings() const { return m_findings; }
    int Errors() const { return m_errors; }
    int Warnings() const { return m_warnings; }
    int NotChecked() const { return m_notChecked; }
    // Strict: a warning fails the check as an error does (for CI).
    void SetStrict(bool strict) { m_strict = strict; }
    bool Strict() const { return m_strict; }
    // "SUMMARY " and the verdict.
    std::string Summary() const;
    // The counts and what a run would do: "1 error, 0 warnings: a run would fail".
    std::string Verdict() const;
    // 0 when a run would succeed on a volume with room, 1 when it would fail
    // (strict: or a warning was found), 3 when nothing failed but a check
    // could not be made here.
    int ExitCode() const { return Failed() ? 1 : (m_notChecked > 0 ? 3 : 0); }

private:
    bool Failed() const { return m_errors > 0 || (m_strict && m_warnings > 0); }

    std::vector<Finding> m_findings;
    int m_errors = 0;
    int m_warnings = 0;
    int m_notChecked = 0;
    bool m_strict = false;
};

// The report as one JSON object: "findings", an array of objects with
// "level", "file", "section" (the names without brackets, blank between), "key" and
// "message", each a string ("" for a part the line leaves out), and
// "summary": "errors", "warnings", "not_checked", "strict" (true or false),
// "exit_code" and "verdict".
std::string FormatJson(const Report& report);

// A JSON string literal of UTF-8 text: quotes, backslashes and control
// characters escaped; a byte that is not part of well-formed UTF-8 becomes
// U+FFFD, so that the document stays valid whatever a depot's files hold.
std::string JsonString(std::string_view text);

// Every "<NAME>" left in a text, in order: a "<", at least one character that
// is neither "<" nor ">", and a ">". What the expansion leaves of a
// placeholder whose property is defined nowhere.
std::vector<std::string> LeftPlaceholders(const std::string& text);

} // namespace depotcheck
