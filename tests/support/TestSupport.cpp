/*
 * Gives tests scratch folders, file access, child processes and parsed logs, all through Win32
 * calls and standard streams. A scratch folder lives as long as its TempDir object, and its
 * removal recurses through RemoveTree and ClearFolder calling each other. Both ways of running a
 * child end in Launch, which builds the environment, waits and reports; the capturing one sends
 * output to a file in a scratch folder and reads it back. Log text passes from ReadFile through
 * ReadLogRecords to RecordLines. Failed writes throw, while failed cleanup is silent and a child
 * that fails to start is reported in the result.
 */
#include "TestSupport.h"

#include <shlobj.h>

#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "win/Utf.h"

namespace testing_support {

TempDir::TempDir()
{
    char base[MAX_PATH] = {};
    ::GetTempPathA(MAX_PATH, base);
    // Shared by all objects of the process, so two folders alive at once get different names. A
    // name left over from an earlier process with the same id just moves the loop on to the next
    // number.
    static unsigned counter = 0;
    for (;;) {
        m_path =
            std::string(base) + "boottest_" + std::to_string(::GetCurrentProcessId()) + "_" + std::to_string(++counter);
        if (::CreateDirectoryA(m_path.c_str(), nullptr))
            break;
        // Only a name clash is worth another try; any other error would repeat forever.
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            throw std::runtime_error("cannot create " + m_path);
    }
}

TempDir::~TempDir()
{
    RemoveTree(m_path);
}

void RemoveTree(const std::string& path)
{
    ClearFolder(path);
    ::RemoveDirectoryW(win::ToWide(path).c_str());
}

// Wide calls, so that files named outside the code page go too.
void ClearFolder(const std::string& path)
{
    WIN32_FIND_DATAW entry;
    HANDLE find = ::FindFirstFileW(win::ToWide(path + "\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = win::ToUtf8(entry.cFileName);
            // Following these two entries would recurse into the folder itself and its parent. The
            // attributes are reset before deletion because DeleteFileW refuses a read-only file.
            if (name == "." || name == "..")
                continue;
            const std::string child = path + "\\" + name;
            ::SetFileAttributesW(win::ToWide(child).c_str(), FILE_ATTRIBUTE_NORMAL);
            // Tests the attributes read by the listing, which still hold the directory bit after
            // the reset above.
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(child);
            else
                ::DeleteFileW(win::ToWide(child).c_str());
        } while (::FindNextFileW(find, &entry));
        ::FindClose(find);
    }
}

void MakeDirs(const std::string& path)
{
    ::SHCreateDirectoryExA(nullptr, path.c_str(), nullptr);
}

bool Exists(const std::string& path)
{
    // True for folders too; a query that fails for any reason counts as absent.
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened yields an empty string, just as an empty file does. Binary mode
    // keeps carriage returns, so callers see the exact bytes.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& content)
{
    const auto slash = path.rfind('\\');
    // Only backslashes separate folders here. MakeDirs drops its result, so a folder that could
    // not be made shows up as the failed write below.
    if (slash != std::string::npos)
        MakeDirs(path.substr(0, slash));
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

namespace {

std::wstring LongWide(const std::string& path)
{
    // The prefix turns off path normalisation, so the path must be absolute, with backslashes and
    // no "..". Each char is widened by itself, which is right for ASCII only.
    return L"\\\\?\\" + std::wstring(path.begin(), path.end());
}

} // namespace

void WriteLongFile(const std::string& path, const std::string& content)
{
    // Every folder on the way, one at a time: the shell's creation stops at MAX_PATH.
    for (auto slash = path.find('\\', 3); slash != std::string::npos; slash = path.find('\\', slash + 1))
        ::CreateDirectoryW(LongWide(path.substr(0, slash)).c_str(), nullptr);
    HANDLE file =
        ::CreateFileW(LongWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot create " + path);
    DWORD written = 0;
    const BOOL ok = ::WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    ::CloseHandle(file);
    if (!ok || written != content.size())
        throw std::runtime_error("cannot write " + path);
}

void DeleteLongFile(const std::string& path)
{
    ::DeleteFileW(LongWide(path).c_str());
}

std::string BinDir()
{
    // The build passes its output folder as a Unix path; Wine shows "/" as Z:.
    std::string dir = "Z:" BOOT_BIN_DIR;
    // For example, "/out/bin" becomes "Z:\out\bin".
    for (char& c : dir)
        if (c == '/')
            c = '\\';
    return dir;
}

std::string CurrentDir()
{
    char dir[MAX_PATH] = {};
    ::GetCurrentDirectoryA(MAX_PATH, dir);
    return dir;
}

namespace {

// The environment block of this process with the changes applied.
std::string EnvironmentBlock(const EnvChanges& changes)
{
    std::map<std::string, std::string> vars; // upper-case name -> "Name=value"
    char* block = ::GetEnvironmentStringsA();
    for (const char* p = block; *p != '\0'; p += std::strlen(p) + 1) {
        const std::string entry = p;
        // The search starts at 1 because Windows keeps entries such as "=C:=C:\dir", whose names
        // begin with "=". That one gets the key "=C:".
        const auto eq = entry.find('=', 1);
        if (eq == std::string::npos)
            continue;
        std::string key = entry.substr(0, eq);
        for (char& c : key)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The upper-case key makes names match without regard to case: a change to "Path" replaces
        // an inherited "PATH=..." instead of adding a second one. The map also keeps the block
        // sorted by name.
        vars[key] = entry;
    }
    ::FreeEnvironmentStringsA(block);

    for (const auto& [name, value] : changes) {
        std::string key = name;
        for (char& c : key)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (value)
            vars[key] = name + "=" + *value;
        else
            vars.erase(key);
    }

    std::string result;
    for (const auto& [key, entry] : vars) {
        result += entry;
        result.push_back('\0');
    }
    // An empty string ends the block, after the terminator of the last entry.
    result.push_back('\0');
    return result;
}

// Runs the child; `output` (inheritable, or null) takes its standard output and error.
ProcessResult Launch(const std::string& cmdLine, const EnvChanges& env, const std::string& cwd, DWORD timeoutMs,
                     HANDLE output)
{
    ProcessResult result;
    // CreateProcessA takes a non-const command line, so it gets a copy of its own.
    std::string writable = cmdLine;
    std::string block = EnvironmentBlock(env);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (output != nullptr) {
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nullptr;
        startup.hStdOutput = output;
        startup.hStdError = output;
    }
    PROCESS_INFORMATION info{};
    // Handles are inherited only when there is an output to pass on. If the start fails, the exit
    // code stays 0, so callers must look at started first.
    if (!::CreateProcessA(nullptr, writable.data(), nullptr, nullptr, output != nullptr, 0, block.data(),
                          cwd.empty() ? nullptr : cwd.c_str(), &startup, &info))
        return result;
    result.started = true;
    if (::WaitForSingleObject(info.hProcess, timeoutMs) == WAIT_TIMEOUT) {
        // The second wait lets the termination finish before the exit code is read; until then the
        // code would be STILL_ACTIVE. As a child may also return 1 by itself, timedOut tells the
        // cases apart.
        result.timedOut = true;
        ::TerminateProcess(info.hProcess, 1);
        ::WaitForSingleObject(info.hProcess, 10000);
    }
    ::GetExitCodeProcess(info.hProcess, &result.exitCode);
    ::CloseHandle(info.hThread);
    ::CloseHandle(info.hProcess);
    return result;
}

} // namespace

ProcessResult RunProcess(const std::string& cmdLine, const EnvChanges& env, const std::string& cwd, DWORD timeoutMs)
{
    return Launch(cmdLine, env, cwd, timeoutMs, nullptr);
}

ProcessResult RunProcessWithOutput(const std::string& cmdLine, std::string& output, const EnvChanges& env,
                                   DWORD timeoutMs)
{
    output.clear();
    TempDir dir;
    const std::string path = dir / "output.txt";
    // The TRUE makes the handle inheritable, without which the child could not write to it. A
    // file, unlike a pipe, does not fill up and block the child while Launch waits.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE file = ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return ProcessResult{};
    const ProcessResult result = Launch(cmdLine, env, "", timeoutMs, file);
    ::CloseHandle(file);
    output = ReadFile(path);
    return result;
}

bool IsTimeLine(const std::string& line)
{
    // "Tue Mar 05 09:07:02 2024"
    if (line.size() != 24)
        return false;
    // Checks the shape only, so "Xyz Abc 99 99:99:99 0000" passes, while a day padded with a blank
    // does not.
    const char* shape = "Aaa Aaa 00 00:00:00 0000";
    for (size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        switch (shape[i]) {
        case 'A':
            if (!std::isupper(c))
                return false;
            break;
        case 'a':
            if (!std::islower(c))
                return false;
            break;
        case '0':
            if (!std::isdigit(c))
                return false;
            break;
        default:
            if (line[i] != shape[i])
                return false;
        }
    }
    return true;
}

std::vector<LogRecord> ReadLogRecords(const std::string& path)
{
    std::vector<LogRecord> records;
    std::istringstream in(ReadFile(path));
    std::string line;
    bool afterTime = false;
    bool inRecord = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A time line closes the record before it, and only the line right after it can open a new
        // one. A value line shaped like a time therefore ends its record.
        if (IsTimeLine(line)) {
            afterTime = true;
            inRecord = false;
            continue;
        }
        if (afterTime) {
            afterTime = false;
            const auto blank = line.find(' ');
            const std::string level = line.substr(0, blank);
            if (level == "ERROR:" || level == "INFO:" || level == "WARNING:") {
                const std::string rest = line.substr(blank + 1);
                // Splits at the first "=": "INFO: jre=a=b" gives the tag "jre" and the value
                // "a=b". Without "=", the whole rest is the tag and the value is empty.
                const auto eq = rest.find('=');
                records.push_back({level, rest.substr(0, eq), eq == std::string::npos ? "" : rest.substr(eq + 1)});
                inRecord = true;
            }
            continue;
        }
        // Lines after a record's first belong to its value, empty ones included; lines outside a
        // record are dropped.
        if (inRecord)
            records.back().value += "\n" + line;
    }
    return records;
}

std::vector<std::string> RecordLines(const std::vector<LogRecord>& records)
{
    std::vector<std::string> lines;
    // A value that spans lines stays one string, so there is one element per record.
    for (const auto& r : records)
        lines.push_back(r.level + " " + r.tag + "=" + r.value);
    return lines;
}

} // namespace testing_support
