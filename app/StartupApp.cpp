#include "app/StartupApp.h"

#include "app/StartupDlg.h"
#include "config/RunSettings.h"
#include "core/ParseOptions.h"
#include "log/Logger.h"
#include "run/SRun.h"
#include "sys/ExeProc.h"

CStartupApp theApp;

int CStartupApp::InitInstance()
{
    // The one parse of the run; everything below is given what it settled.
    const RunSettings settings = SettleRunSettings(core::ParseOptions(ArgumentText()));

    Logger::Init("Bootstrap");
    Logger::Info("CStartupApp::InitInstance::param", ArgumentText());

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
        } else if (result == IDCANCEL) {
            m_exitCode = kExitPreparationFailed;
        }
    }

    if (launch)
        m_exitCode = settings.wait ? ExeProc::ExeandWait(m_launchCmd) : ExeProc::execute(m_launchCmd);

    Logger::Info("CStartupApp::InitInstance", m_exitCode);
    return m_exitCode;
}

int CStartupApp::ExitInstance()
{
    Logger::Info("CStartupApp::ExitInstance", m_exitCode);
    return m_exitCode;
}
