// The application object: parses the command line, starts the log, runs the
// preparation quietly or behind the startup dialog, and starts the launcher.
#pragma once

#include <string>
#include <utility>

#include "run/LaunchCmdSink.h"
#include "win/Application.h"

class CStartupApp : public win::Application, public LaunchCmdSink {
public:
    CStartupApp() = default;
    ~CStartupApp() override = default;

    int InitInstance() override;
    int ExitInstance() override;

    // The sequence hands over the launcher command at its successful end.
    void SetLaunchCmd(const std::string& cmd) override { m_launchCmd = cmd; }
    // Held until the launcher has started (or the run ends without it).
    void KeepStaging(StagingHold&& hold) override { m_hold = std::move(hold); }

private:
    // The life of the program: parse, log, prepare, launch. The exit code.
    int Drive();
    // The options in a box (none with "-nomessage") and in the log; exit code 0.
    int ShowHelp();

    std::string m_launchCmd;
    StagingHold m_hold;
    int m_exitCode = 0;
};

// The program's one application object.
extern CStartupApp theApp;

// Exit codes of the program besides the launcher's own.
inline constexpr int kExitNoTempLocation = -107;
inline constexpr int kExitPreparationFailed = -200;
