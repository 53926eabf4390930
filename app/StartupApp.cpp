#include "app/StartupApp.h"

#include "app/StartupDlg.h"
#include "config/DataControl.h"
#include "log/Logger.h"
#include "run/SRun.h"
#include "sys/ExeProc.h"

CStartupApp theApp;

int CStartupApp::InitInstance()
{
    m_cmdLine = ArgumentText();
    DataControl params(m_cmdLine);
    m_cmdLine = params.GetCmdLine();
    m_tempLocation = params.GetTempLocation();
    m_logLocation = params.GetDataLocation();

    Logger::Init("Bootstrap");
    Logger::Info("CStartupApp::InitInstance::param", ArgumentText());

    if (params.GetTempLocation().empty()) {
        m_exitCode = kExitNoTempLocation;
        return m_exitCode;
    }
    Logger::Info("CStartupApp::InitInstance::log location", m_logLocation);

    bool launch = false;
    if (params.IsQuiet()) {
        RunFlags flags;
        FlagsLockScope lock;
        Startup::SRun run(&flags);
        launch = run.Start();
        // Unattended installs read the exit code: a failed preparation gives the
        // same -200 that the dialog gives it, never the 0 of a success.
        m_exitCode = launch ? 1 : kExitPreparationFailed;
    } else {
        StartupDlg dialog(nullptr);
        const INT_PTR result = dialog.DoModal();
        if (result == IDOK) {
            Logger::Info("CStartupApp::InitInstance::cmd", m_launchCmd);
            launch = true;
        } else if (result == IDCANCEL) {
            m_exitCode = kExitPreparationFailed;
        }
    }

    if (launch)
        m_exitCode = params.IsWait() ? ExeProc::ExeandWait(m_launchCmd) : ExeProc::execute(m_launchCmd);

    Logger::Info("CStartupApp::InitInstance", m_exitCode);
    return m_exitCode;
}

int CStartupApp::ExitInstance()
{
    Logger::Info("CStartupApp::ExitInstance", m_exitCode);
    return m_exitCode;
}
