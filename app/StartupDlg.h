// The splash dialog: a picture above a progress bar that steps while a worker
// thread runs the preparation. Ends with OK when the preparation succeeded.
#pragma once

#include <windows.h>

#include "config/RunSettings.h"
#include "run/LaunchCmdSink.h"
#include "win/ModalDialog.h"
#include "win/ProgressBar.h"

// Posted by the dialog to itself once it is on screen: start the worker.
inline constexpr UINT WM_STARTRUN = WM_APP + 200;
// Posted by the worker to the dialog once it has reported its end, so that the
// start handler's pump, which may be waiting for input, looks at the flags.
inline constexpr UINT WM_WORKERDONE = WM_APP + 201;

class StartupDlg : public win::ModalDialog {
public:
    // The worker runs the sequence with the run's settings and hands the
    // launcher command to the sink, which must outlive the dialog.
    StartupDlg(HWND parent, const RunSettings& settings, LaunchCmdSink& sink);
    ~StartupDlg() override;

    // IDOK when the worker's sequence succeeded, IDCANCEL otherwise (a handler
    // that raised an exception included, with an error record); -1 when the
    // dialog could not be created (with an error record).
    INT_PTR DoModal() override;

    // The worker thread: runs the sequence for the given RunFlags block (the
    // dialog's, which also carries the run's settings and sink), then reports
    // its result and completion through the block.
    static DWORD WINAPI StartupThreadProc(LPVOID flags);

    // How the start handler creates the worker; tests put a failing one here.
    using CreateThreadFn = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD,
                                           LPDWORD);
    static CreateThreadFn s_createThread;
    // How the start handler resumes it; tests put a failing one here.
    using ResumeThreadFn = DWORD(WINAPI*)(HANDLE);
    static ResumeThreadFn s_resumeThread;
    // How the dialog sets its timers; tests put a failing one here.
    using SetTimerFn = UINT_PTR(WINAPI*)(HWND, UINT_PTR, UINT, TIMERPROC);
    static SetTimerFn s_setTimer;

private:
    void DoDataExchange() override;
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, INT_PTR& result) override;

    void OnPaint();
    void OnTimer(UINT_PTR id);
    void OnStartRun();
    void LogLayoutAndPlace();
    void PumpMessages();

    const RunSettings m_settings;
    LaunchCmdSink& m_sink;
    win::ProgressBar m_progress;
    bool m_running = false;
    bool m_cancelRequested = false;
    HICON m_hIcon = nullptr;
    bool m_started = false; // the sequence runs at most once per dialog
    // A WM_QUIT that the start handler's pump took from the queue: posted
    // again once the worker has ended, for the loops after it to see.
    bool m_quitSeen = false;
    WPARAM m_quitCode = 0;
};
