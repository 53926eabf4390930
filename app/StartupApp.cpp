#include "app/StartupApp.h"

#include <windows.h>

#include "app/StartupDlg.h"
#include "config/RunSettings.h"
#include "core/HelpRequest.h"
#include "core/ParseOptions.h"
#include "log/Exceptions.h"
#include "log/Logger.h"
#include "log/MessageDisplay.h"
#include "res/resource.h"
#include "run/SRun.h"
#include "sys/StagingFolder.h"
#include "sys/ExeProc.h"

CStartupApp theApp;

int CStartupApp::InitInstance()
{
    // The main thread's one catch. Whatever raises an exception here (memory
    // that ran out included: the quiet run, the dialog's own failures as it
    // hands them on, the launch) ends the run as a failed one, never silently.
    try {
        return Drive();
    } catch (...) {
        LogCurrentException("CStartupApp::InitInstance::exception");
    }
    m_exitCode = kExitPreparationFailed;
    try {
        Logger::Info("CStartupApp::InitInstance", m_exitCode);
    } catch (...) {
    }
    return m_exitCode;
}

int CStartupApp::Drive()
{
    // The one parse of the run; everything below is given what it settled.
    const RunSettings settings = SettleRunSettings(core::ParseOptions(ArgumentText()));

    Logger::Init("Bootstrap");
    Logger::Info("CStartupApp::InitInstance::param", ArgumentText());

    // "/?" and its kin ask for the options, not for a run: nothing is staged,
    // unpacked or launched.
    if (core::IsHelpRequest(ArgumentText()))
        return ShowHelp();

    if (settings.tempLocation.empty()) {
        m_exitCode = kExitNoTempLocation;
        return m_exitCode;
    }
    Logger::Info("CStartupApp::InitInstance::log location", settings.dataLocation);

    bool launch = false;
    if (settings.quiet) {
        RunFlags flags;
        FlagsLockScope lock;
        Startup::SRun run(settings, &flags, *this);
        launch = run.Start();
        // Unattended installs read the exit code: a failed preparation gives the
        // same -200 that the dialog gives it, never the 0 of a success.
        m_exitCode = launch ? 1 : kExitPreparationFailed;
    } else {
        StartupDlg dialog(nullptr, settings, *this);
        const INT_PTR result = dialog.DoModal();
        if (result == IDOK) {
            Logger::Info("CStartupApp::InitInstance::cmd", m_launchCmd);
            launch = true;
        } else {
            // Cancelled, failed, or no dialog at all (-1, logged by the dialog):
            // nothing was prepared, and an unattended install must see it.
            m_exitCode = kExitPreparationFailed;
        }
    }

    // The staging folder and the launcher stay held until the launcher has
    // started; then they are the launcher's, which cleans the folder up.
    bool started = false;
    if (launch && settings.wait) {
        const auto release = [](void* hold) { static_cast<StagingHold*>(hold)->Release(); };
        m_exitCode = ExeProc::ExeandWait(m_launchCmd, started, release, &m_hold);
    } else if (launch) {
        m_exitCode = ExeProc::execute(m_launchCmd, started);
    }
    // A launcher that never started leaves a failed run: an elevated run's
    // folder goes back to the user, as after a failed preparation.
    if (launch && !started && m_hold.folder.IsValid()) {
        const win::TokenFacts token = EnvCalls::g_tokenFacts();
        if (token.elevated)
            EnvCalls::HandBackStagingFolder(m_hold.folder.Get(), win::FinalPathOf(m_hold.folder.Get()), token);
    }
    m_hold.Release();

    Logger::Info("CStartupApp::InitInstance", m_exitCode);
    return m_exitCode;
}

int CStartupApp::ShowHelp()
{
    // The box takes the caption a depot's branding gives its boxes.
    Logger::Info("CStartupApp::InitInstance::help",
                 ShowEntryBox(nullptr, IDS_HELP, IDS_CAPTION_NOSPACE, MB_OK | MB_ICONINFORMATION));
    m_exitCode = 0;
    Logger::Info("CStartupApp::InitInstance", m_exitCode);
    return m_exitCode;
}

int CStartupApp::ExitInstance()
{
    // The exit code stands even when memory is too short for its record.
    try {
        Logger::Info("CStartupApp::ExitInstance", m_exitCode);
    } catch (...) {
    }
    return m_exitCode;
}
