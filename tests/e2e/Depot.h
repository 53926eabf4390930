// A setup depot on disk for end-to-end runs of the real setup.exe: the program,
// its setup data file, a launch configuration, the stand-in runtime package and
// launcher, and per-run TMP and USERPROFILE folders so that the staging folder
// and the log of a run are easy to find.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

namespace e2e {

class Depot {
public:
    // The depot folder's name may hold blanks.
    explicit Depot(const std::string& folderName = "depot");

    const std::string& Dir() const { return m_dir; }
    const std::string& Temp() const { return m_temp; }
    const std::string& Root() const { return m_root.Path(); }
    std::string operator/(const std::string& relative) const { return m_dir + "\\" + relative; }

    void Write(const std::string& relative, const std::string& content) const;
    // setup.exe (as name), a setup data file naming Teldar.ini, the package at
    // jre\win\jre.exe and the launcher at launcher\launch.exe.
    void AddStandard(const std::string& exeName = "setup.exe") const;
    // The launch configuration; "[default]" keys follow the properties.
    void WriteConfig(const std::string& defaultKeys, const std::string& properties = "") const;
    void CopyBin(const std::string& binName, const std::string& relative) const;

    // Runs the depot's setup.exe with these arguments; TMP/TEMP and USERPROFILE
    // point into the test's folder unless changed.
    testing_support::ProcessResult Run(const std::string& args, const testing_support::EnvChanges& env = {},
                                       const std::string& exeName = "setup.exe") const;

    // The run's log (the one file in the default log folder).
    std::string LogPath() const;
    std::vector<testing_support::LogRecord> Log() const;
    std::vector<std::string> LogLines() const { return testing_support::RecordLines(Log()); }
    // The staging folders made under TMP, sorted.
    std::vector<std::string> StagingDirs() const;
    std::string StagingDir() const;

    // key=value lines that the launcher stand-in wrote beside itself.
    static std::map<std::string, std::string> LauncherResult(const std::string& launcherDir);

private:
    testing_support::TempDir m_root;
    std::string m_dir;
    std::string m_temp;
    std::string m_profile;
};

// Watches the desktop for message boxes of one program while it lives, so
// that a run that must show none fails its test instead of hanging on one:
// each box found is noted and closed with OK. Windows of other programs (the
// dialogs of tests that run beside) are left alone.
class BoxWatch {
public:
    explicit BoxWatch(std::string program);
    ~BoxWatch();
    BoxWatch(const BoxWatch&) = delete;
    BoxWatch& operator=(const BoxWatch&) = delete;

    // The captions of the boxes seen so far, each followed by "|"; empty when none.
    std::string Seen() const;

private:
    void Look();

    const std::string m_program;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::string m_seen;
    std::vector<void*> m_closed; // the boxes already closed, noted once
    std::thread m_thread;
};

// Every file under a folder, relative path to content.
std::map<std::string, std::string> Snapshot(const std::string& dir);

} // namespace e2e
