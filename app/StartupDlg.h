// The splash dialog: a picture above a progress bar that steps while a worker
// thread runs the preparation. Ends with OK when the preparation succeeded.
#pragma once

#include <windows.h>

class StartupDlg {
public:
    explicit StartupDlg(HWND parent);
    ~StartupDlg();
    StartupDlg(const StartupDlg&) = delete;
    StartupDlg& operator=(const StartupDlg&) = delete;

    // IDOK when the worker's sequence succeeded, IDCANCEL otherwise.
    INT_PTR DoModal();

private:
    HWND m_parent;
};
