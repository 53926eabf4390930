// Helpers shared by the unit and end-to-end tests: temporary folders, files,
// child processes with a chosen environment, and reading the log back.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// A fresh folder under the system temp folder, removed with its content.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // Path + "\" + relative.
    std::string operator/(const std::string& relative) const { return m_path + "\\" + relative; }

private:
    std::string m_path;
};

void RemoveTree(const std::string& path);
// Removes what a folder holds and keeps the folder.
void ClearFolder(const std::string& path);
void MakeDirs(const std::string& path);
bool Exists(const std::string& path);
std::string ReadFile(const std::string& path);
// Writes the bytes as given (binary), creating the folders on the way.
void WriteFile(const std::string& path, const std::string& content);
// The same for a path that may pass 259 characters (written and removed
// through the wide calls with the "\\?\" prefix; the path is ASCII).
void WriteLongFile(const std::string& path, const std::string& content);
void DeleteLongFile(const std::string& path);
// The folder that holds setup.exe and the stand-in programs of this build.
std::string BinDir();
std::string CurrentDir();

// Environment changes for a child: a value sets the variable, nullopt removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

struct ProcessResult {
    bool started = false;
    bool timedOut = false;
    DWORD exitCode = 0; // the full 32-bit value
    int Signed() const { return static_cast<int>(exitCode); }
};

// Runs the command line verbatim (CreateProcessA) with the current environment
// changed as given, in the given folder (empty: ours), and waits for it.
ProcessResult RunProcess(const std::string& cmdLine, const EnvChanges& env = {}, const std::string& cwd = "",
                         DWORD timeoutMs = 120000);

// The same, with the child's standard output and error gathered into `output`.
ProcessResult RunProcessWithOutput(const std::string& cmdLine, std::string& output, const EnvChanges& env = {},
                                   DWORD timeoutMs = 120000);

struct LogRecord {
    std::string level; // "ERROR:", "INFO:", "WARNING:"
    std::string tag;
    std::string value; // line feeds kept where a value spans lines
};

// The records of a log file in order; header lines are left out.
std::vector<LogRecord> ReadLogRecords(const std::string& path);
// "LEVEL tag=value" per record, for readable comparisons.
std::vector<std::string> RecordLines(const std::vector<LogRecord>& records);
bool IsTimeLine(const std::string& line);

} // namespace testing_support
