/*
 * Lays out a depot folder with its own temp and profile folders under one root, starts a setup
 * program in it, and reads back what the run left behind. A test fills the depot first, then runs
 * it, and only then asks for the log, the staging folders or the launcher's result, since these
 * lookups search the disk at the moment of the call. A separate watcher polls the desktop on its
 * own thread and shares its findings with the test under a mutex.
 */
#include "Depot.h"

#include <windows.h>

#include <algorithm>
#include <sstream>

using namespace testing_support;

namespace e2e {

Depot::Depot(const std::string& folderName)
    : m_dir(m_root / folderName), m_temp(m_root / "tmp"), m_profile(m_root / "profile")
{
    MakeDirs(m_dir);
    MakeDirs(m_temp);
    MakeDirs(m_profile);
}

void Depot::Write(const std::string& relative, const std::string& content) const
{
    WriteFile(*this / relative, content);
}

void Depot::CopyBin(const std::string& binName, const std::string& relative) const
{
    const std::string target = *this / relative;
    // The join in operator/ puts in a backslash, so rfind finds one even for a bare file name; the
    // parent must exist before CopyFileA, which replaces an existing target.
    MakeDirs(target.substr(0, target.rfind('\\')));
    ::CopyFileA((BinDir() + "\\" + binName).c_str(), target.c_str(), FALSE);
}

void Depot::AddStandard(const std::string& exeName) const
{
    CopyBin("setup.exe", exeName);
    // The data file takes the program's name up to its last dot: install.exe gives install.dat.
    const std::string dataFile = exeName.substr(0, exeName.rfind('.')) + ".dat";
    Write(dataFile, "[default]\r\ninifile=Teldar.ini\r\n");
    CopyBin("jrestub.exe", "jre\\win\\jre.exe");
    CopyBin("launcherstub.exe", "launcher\\launch.exe");
}

void Depot::WriteConfig(const std::string& defaultKeys, const std::string& properties) const
{
    Write("Teldar.ini", "[properties]\r\n" + properties + "\r\n[default]\r\n" + defaultKeys);
}

ProcessResult Depot::Run(const std::string& args, const EnvChanges& env, const std::string& exeName) const
{
    EnvChanges all = {{"TMP", m_temp}, {"TEMP", m_temp}, {"USERPROFILE", m_profile}};
    // The caller's values go in last, so they win over the three defaults.
    for (const auto& [name, value] : env)
        all[name] = value;
    // The slash binds tighter than the plus, so the quotes enclose the whole program path and a
    // blank in the folder name does not split it.
    return RunProcess("\"" + *this / exeName + "\" " + args, all);
}

std::string Depot::LogPath() const
{
    const std::string folder = m_profile + "\\AppData\\Local\\Vorn\\VornTeldar";
    WIN32_FIND_DATAA entry;
    HANDLE find = ::FindFirstFileA((folder + "\\*.log").c_str(), &entry);
    // Without a log the path is empty, and Log passes that on to ReadLogRecords.
    if (find == INVALID_HANDLE_VALUE)
        return std::string();
    ::FindClose(find);
    return folder + "\\" + entry.cFileName;
}

std::vector<LogRecord> Depot::Log() const
{
    return ReadLogRecords(LogPath());
}

std::vector<std::string> Depot::StagingDirs() const
{
    std::vector<std::string> dirs;
    WIN32_FIND_DATAA entry;
    HANDLE find = ::FindFirstFileA((m_temp + "\\_setup*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return dirs;
    do
        dirs.push_back(m_temp + "\\" + entry.cFileName);
    while (::FindNextFileA(find, &entry));
    ::FindClose(find);
    // FindFirstFile promises no order, so sorting keeps comparisons stable.
    std::sort(dirs.begin(), dirs.end());
    return dirs;
}

std::string Depot::StagingDir() const
{
    const auto dirs = StagingDirs();
    // Empty both when there is no staging folder and when there are several.
    return dirs.size() == 1 ? dirs.front() : std::string();
}

std::map<std::string, std::string> Depot::LauncherResult(const std::string& launcherDir)
{
    std::map<std::string, std::string> result;
    std::istringstream in(ReadFile(launcherDir + "\\launch.result.txt"));
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        // Splits at the first equals sign, so a=b=c gives key a with value b=c; a repeated key
        // keeps its first value.
        if (eq != std::string::npos && !result.count(line.substr(0, eq)))
            result[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return result;
}

namespace {

void SnapshotInto(const std::string& dir, const std::string& prefix, std::map<std::string, std::string>& out)
{
    WIN32_FIND_DATAA entry;
    HANDLE find = ::FindFirstFileA((dir + "\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::string name = entry.cFileName;
        // Following these two entries would recurse without end; continue still runs the
        // FindNextFileA condition.
        if (name == "." || name == "..")
            continue;
        // Folders show only through the files in them, under keys such as sub\b.txt, so an empty
        // folder leaves no entry.
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            SnapshotInto(dir + "\\" + name, prefix + name + "\\", out);
        else
            out[prefix + name] = ReadFile(dir + "\\" + name);
    } while (::FindNextFileA(find, &entry));
    ::FindClose(find);
}

} // namespace

std::map<std::string, std::string> Snapshot(const std::string& dir)
{
    std::map<std::string, std::string> files;
    SnapshotInto(dir, "", files);
    return files;
}

namespace {

// The full path of the program that made the window; empty when it cannot be read.
std::string ProgramOf(HWND hwnd)
{
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr)
        return std::string();
    char path[MAX_PATH] = {};
    // Holds the buffer's capacity going in and the path's length coming out.
    DWORD size = MAX_PATH;
    const bool read = ::QueryFullProcessImageNameA(process, 0, path, &size) != FALSE;
    ::CloseHandle(process);
    return read ? std::string(path, size) : std::string();
}

} // namespace

// The thread starts during construction and uses the other members at once, so m_thread must stay
// the last one declared.
BoxWatch::BoxWatch(std::string program)
    : m_program(std::move(program)), m_thread([this] {
          while (!m_stop) {
              Look();
              ::Sleep(50);
          }
      })
{
}

BoxWatch::~BoxWatch()
{
    m_stop = true;
    // The join must come before the members go, and destroying a thread still joinable would
    // terminate the program.
    m_thread.join();
}

std::string BoxWatch::Seen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_seen;
}

void BoxWatch::Look()
{
    std::vector<HWND> boxes;
    ::EnumWindows(
        [](HWND hwnd, LPARAM list) {
            char name[64] = {};
            // #32770 is the window class of system dialogs, message boxes among them.
            if (::IsWindowVisible(hwnd) && ::GetClassNameA(hwnd, name, sizeof name) > 0 &&
                std::string(name) == "#32770")
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&boxes));
    for (HWND box : boxes) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The posted OK is handled later, so the next look may meet the same box again; the noted
        // handle keeps its caption from being added twice.
        if (std::find(m_closed.begin(), m_closed.end(), box) != m_closed.end() ||
            ::lstrcmpiA(ProgramOf(box).c_str(), m_program.c_str()) != 0)
            continue;
        char caption[256] = {};
        ::GetWindowTextA(box, caption, sizeof caption);
        m_seen += std::string(caption) + "|";
        m_closed.push_back(box);
        ::PostMessageA(box, WM_COMMAND, IDOK, 0);
    }
}

} // namespace e2e
