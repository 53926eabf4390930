// Placeholder until the startup dialog exists: dialog mode fails honestly.
#include "app/StartupDlg.h"

#include "log/Logger.h"

StartupDlg::StartupDlg(HWND parent) : m_parent(parent) {}

StartupDlg::~StartupDlg() = default;

INT_PTR StartupDlg::DoModal()
{
    Logger::Error("StartupDlg::DoModal", "the startup dialog is not available in this build");
    return IDCANCEL;
}
