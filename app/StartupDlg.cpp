#include "app/StartupDlg.h"

#include <atomic>
#include <exception>
#include <initializer_list>
#include <memory>
#include <string>

#include "log/Exceptions.h"
#include "log/LastError.h"
#include "log/Logger.h"
#include "log/MessageDisplay.h"
#include "res/resource.h"
#include "run/RunFlags.h"
#include "run/SRun.h"
#include "sys/EnvCalls.h"
#include "win/Handle.h"
#include "win/Utf.h"

namespace {

// Timer 12 steps the bar; timer 1 has no action and only wakes the start
// handler's message pump, so it looks at the flags even when nothing happens.
constexpr UINT_PTR kStepTimer = 12;
constexpr UINT kStepPeriodMs = 200;
constexpr UINT_PTR kWakeTimer = 1;
constexpr UINT kWakePeriodMs = 300;
// The pump hands control back to the flag checks after this much traffic.
constexpr DWORD kPumpSliceMs = 80;

const wchar_t* const kThreadFailedText = L"Thread Creation Failed";

// How long the start handler waits for a worker it has terminated to be gone.
constexpr DWORD kStopWaitMs = 5000;

// What the worker thread is given: the shared flags block, and what the
// sequence needs besides. Handed over as its RunFlags part.
struct WorkerBlock : RunFlags {
    WorkerBlock(const RunSettings& runSettings, LaunchCmdSink& launchSink, HWND dialogWindow)
        : settings(runSettings), sink(launchSink), dialog(dialogWindow)
    {
    }
    const RunSettings& settings;
    LaunchCmdSink& sink;
    HWND dialog; // told of the worker's end
    // Set when the start handler gave the worker up before it ran: should it
    // ever start, it returns at once and touches nothing else.
    std::atomic<bool> abandoned{false};
};

// Ends a worker that was created suspended and could not be resumed. It has run
// no code at all: it holds no lock, is in the middle of no allocation, and no
// DLL has been told of it, which makes it the one kind of thread that
// TerminateThread ends safely. Termination is asynchronous, so the thread is
// waited for before its block may go. False when it is not known to be gone;
// its block is marked first, so that a late start of it runs nothing.
bool StopUnstartedWorker(HANDLE worker, WorkerBlock& block)
{
    block.abandoned = true;
    if (!::TerminateThread(worker, static_cast<DWORD>(-1)))
        return false;
    return ::WaitForSingleObject(worker, kStopWaitMs) == WAIT_OBJECT_0;
}

// A bitmap loaded from the resources, deleted with its owner.
class Bitmap {
public:
    explicit Bitmap(HBITMAP bitmap) : m_bitmap(bitmap) {}
    ~Bitmap()
    {
        if (m_bitmap != nullptr)
            win::gdi32::DeleteObject(m_bitmap);
    }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    HBITMAP Get() const { return m_bitmap; }

private:
    HBITMAP m_bitmap;
};

// The format with each "%ld" replaced by the next value, as printf would write
// it; put together here so that printf's formatter stays out of the program.
std::string FormatLongs(const char* format, std::initializer_list<long> values)
{
    std::string text;
    auto value = values.begin();
    for (const char* p = format; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 'l' && p[2] == 'd' && value != values.end()) {
            text += std::to_string(*value++);
            p += 2;
        } else {
            text += *p;
        }
    }
    return text;
}

template <typename... Longs> std::string FormatLongs(const char* format, Longs... values)
{
    return FormatLongs(format, {values...});
}

} // namespace

StartupDlg::CreateThreadFn StartupDlg::s_createThread = ::CreateThread;
StartupDlg::ResumeThreadFn StartupDlg::s_resumeThread = ::ResumeThread;
namespace {

// The system's own call, looked up when the dialog first sets a timer.
UINT_PTR WINAPI SystemSetTimer(HWND window, UINT_PTR id, UINT period, TIMERPROC procedure)
{
    return win::user32::SetTimer(window, id, period, procedure);
}

} // namespace

StartupDlg::SetTimerFn StartupDlg::s_setTimer = SystemSetTimer;

StartupDlg::StartupDlg(HWND parent, const RunSettings& settings, LaunchCmdSink& sink)
    : win::ModalDialog(IDD_STARTUP_DIALOG, parent), m_settings(settings), m_sink(sink)
{
    // A shared icon from the resources: the system owns it, nothing to free.
    m_hIcon = win::user32::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAINFRAME));
}

StartupDlg::~StartupDlg() = default;

INT_PTR StartupDlg::DoModal()
{
    // The template holds a progress bar, whose class must exist first.
    win::ProgressBar::RegisterControlClass();
    const INT_PTR result = win::ModalDialog::DoModal();
    if (result == -1)
        LogLastError("StartupDlg::DoModal");
    if (const std::exception_ptr failure = Failure()) {
        // A handler stopped half-way: whatever the dialog ended with, the run failed.
        try {
            std::rethrow_exception(failure);
        } catch (...) {
            LogCurrentException("StartupDlg::DoModal::exception");
        }
        return IDCANCEL;
    }
    return result;
}

void StartupDlg::DoDataExchange()
{
    if (!m_progress.IsAttached())
        m_progress.Attach(win::user32::GetDlgItem(Hwnd(), IDC_PROGRESS));
}

bool StartupDlg::OnInitDialog()
{
    win::ModalDialog::OnInitDialog();

    m_progress.SetRange(0, 100);
    m_progress.SetBkColor(RGB(255, 255, 255));
    m_progress.SetPos(0);
    m_progress.SetStep(1);

    win::user32::SendMessageA(Hwnd(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
    win::user32::SendMessageA(Hwnd(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

    s_setTimer(Hwnd(), kStepTimer, kStepPeriodMs, nullptr);

    LogLayoutAndPlace();
    return true;
}

// Sizes the window to the picture with the bar under it, as high as the title
// bar, whatever the dialog units come to on this system; logs what it measured.
void StartupDlg::LogLayoutAndPlace()
{
    WINDOWINFO window{};
    window.cbSize = sizeof window;
    win::user32::GetWindowInfo(Hwnd(), &window);
    const RECT& frame = window.rcWindow;
    const long borderX = static_cast<long>(window.cxWindowBorders);
    const long borderY = static_cast<long>(window.cyWindowBorders);
    Logger::Info("Dialog", FormatLongs("%ld,%ld,%ld,%ld, border=%ld,%ld", static_cast<long>(frame.top),
                                       static_cast<long>(frame.bottom), static_cast<long>(frame.left),
                                       static_cast<long>(frame.right), borderY, borderX));

    BITMAP picture{};
    const Bitmap splash(static_cast<HBITMAP>(win::user32::LoadImageA(
        ::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDB_SPLASH), IMAGE_BITMAP, 0, 0, LR_LOADMAP3DCOLORS)));
    if (splash.Get() != nullptr)
        win::gdi32::GetObjectA(splash.Get(), sizeof picture, &picture);
    const long bitmapHeight = static_cast<long>(picture.bmHeight);
    const long bitmapWidth = static_cast<long>(picture.bmWidth);
    Logger::Info("BITMAP", FormatLongs("%ld,%ld", bitmapHeight, bitmapWidth));

    TITLEBARINFO title{};
    title.cbSize = sizeof title;
    win::user32::GetTitleBarInfo(Hwnd(), &title);
    const RECT& bar = title.rcTitleBar;
    Logger::Info("Title", FormatLongs("%ld,%ld,%ld,%ld", static_cast<long>(bar.top), static_cast<long>(bar.bottom),
                                      static_cast<long>(bar.left), static_cast<long>(bar.right)));
    const long titleHeight = static_cast<long>(bar.bottom - bar.top);

    RECT progress{};
    win::user32::GetClientRect(m_progress.Hwnd(), &progress);
    Logger::Info("Progress",
                 FormatLongs("%ld,%ld,%ld,%ld", static_cast<long>(progress.top), static_cast<long>(progress.bottom),
                             static_cast<long>(progress.left), static_cast<long>(progress.right)));

    win::user32::MoveWindow(m_progress.Hwnd(), 0, bitmapHeight, bitmapWidth, titleHeight, TRUE);

    const long bottom = bitmapHeight + 2 * (titleHeight + borderX) + static_cast<long>(frame.top);
    const long right = bitmapWidth + 2 * borderY + static_cast<long>(frame.left);
    Logger::Info("Final Dialog", FormatLongs("%ld,%ld,%ld,%ld", static_cast<long>(frame.top), bottom,
                                             static_cast<long>(frame.left), right));
    // The template puts the dialog at the screen's corner, so right and bottom
    // are its width and height.
    win::user32::SetWindowPos(Hwnd(), nullptr, 0, 0, right, bottom, SWP_NOZORDER);
}

bool StartupDlg::OnMessage(UINT message, WPARAM wParam, LPARAM, INT_PTR& result)
{
    switch (message) {
    case WM_PAINT:
        OnPaint();
        result = TRUE;
        return true;
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        return false;
    case WM_SHOWWINDOW:
        // The modal loop shows the dialog once: start the worker when it is up.
        win::user32::PostMessageA(Hwnd(), WM_STARTRUN, 0, 0);
        return false;
    case WM_STARTRUN:
        OnStartRun();
        result = 0;
        return true;
    case WM_WORKERDONE:
        // Only wakes the start handler's pump; the flags say the rest.
        result = 0;
        return true;
    default:
        return false;
    }
}

void StartupDlg::OnPaint()
{
    PAINTSTRUCT paint{};
    HDC dc = win::user32::BeginPaint(Hwnd(), &paint);
    if (dc != nullptr && win::user32::IsIconic(Hwnd())) {
        win::user32::SendMessageA(Hwnd(), WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        RECT client{};
        win::user32::GetClientRect(Hwnd(), &client);
        const int x = (client.right - client.left - win::user32::GetSystemMetrics(SM_CXICON) + 1) / 2;
        const int y = (client.bottom - client.top - win::user32::GetSystemMetrics(SM_CYICON) + 1) / 2;
        win::user32::DrawIcon(dc, x, y, m_hIcon);
    }
    // Otherwise the controls paint themselves; the area only needs validating.
    win::user32::EndPaint(Hwnd(), &paint);
}

void StartupDlg::OnTimer(UINT_PTR id)
{
    // The bar shows activity: it holds still while a failure box waits for
    // the user, since nothing goes on meanwhile.
    if (id == kStepTimer && !MessageBoxOpen())
        m_progress.StepIt();
}

// The start handler. Runs the worker and keeps the dialog alive with its own
// message pump until the worker reports completion, then ends the dialog.
// Once the worker runs, nothing here may raise an exception: unwinding would
// take away the block and the lock that the worker still uses.
void StartupDlg::OnStartRun()
{
    // Every show notification posts a start; only the first one runs the
    // sequence, so a second worker never stages beside a busy one.
    if (m_started)
        return;
    m_started = true;

    s_setTimer(Hwnd(), kWakeTimer, kWakePeriodMs, nullptr);
    FlagsLockScope lock;
    // On the heap, so that a worker that could not be stopped for certain can be
    // left its block.
    auto block = std::make_unique<WorkerBlock>(m_settings, m_sink, Hwnd());
    RunFlags& flags = *block;

    DWORD threadId = 0;
    win::Handle worker(s_createThread(nullptr, 0, StartupThreadProc, &flags, CREATE_SUSPENDED, &threadId));
    bool workerFailed = true;
    if (!worker.IsValid()) {
        LogLastError("StartupDlg::OnStartRun::CreateThread");
    } else if (s_resumeThread(worker.Get()) == static_cast<DWORD>(-1)) {
        const DWORD error = ::GetLastError();
        // A suspended worker must not start later, when nobody waits for it.
        if (!StopUnstartedWorker(worker.Get(), *block))
            static_cast<void>(block.release());
        Logger::Error("StartupDlg::OnStartRun::ResumeThread", static_cast<int>(error));
    } else {
        workerFailed = false;
        m_running = true;
        while (!FlagsLock::Read(flags, &RunFlags::m_done)) {
            // A handler that failed has ended the dialog: the run stops at the
            // sequence's next check, like a cancel.
            if (m_cancelRequested || Failure())
                FlagsLock::Write(flags, &RunFlags::m_cancel, true);
            UpdateData();
            PumpMessages();
        }
        m_running = false;
        m_cancelRequested = false;
    }

    if (workerFailed) {
        // Nothing was prepared and there is no command to launch: this run failed.
        FlagsLock::Write(flags, &RunFlags::m_success, false);
        if (g_noMessage == 0)
            win::user32::MessageBoxW(Hwnd(), kThreadFailedText, win::ToWide(EnvCalls::GetAppName()).c_str(),
                                     MB_OK | MB_ICONWARNING);
    }

    // The worker has released the lock for the last time: it set m_done under it.
    FlagsLock::Delete();
    UpdateData();
    win::user32::KillTimer(Hwnd(), kWakeTimer);
    // Nothing goes on any more: the bar stands still under the closing boxes.
    win::user32::KillTimer(Hwnd(), kStepTimer);
    if (m_quitSeen)
        win::user32::PostQuitMessage(static_cast<int>(m_quitCode));

    if (FlagsLock::Read(flags, &RunFlags::m_nospace))
        ShowEntryBox(Hwnd(), IDS_NO_SPACE, IDS_CAPTION_NOSPACE, MB_OK);
    EndDialog(FlagsLock::Read(flags, &RunFlags::m_success) ? IDOK : IDCANCEL);
}

// Dispatches one message, waiting for it if none is queued, and goes on while
// more are queued, for at most one slice.
void StartupDlg::PumpMessages()
{
    const DWORD start = ::GetTickCount();
    MSG message{};
    do {
        const BOOL got = win::user32::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            // Posted again only after the worker has ended: at once, it would be
            // taken here again and again while the pump waits.
            m_quitSeen = true;
            m_quitCode = message.wParam;
            return;
        }
        if (got < 0)
            return;
        if (!win::user32::IsDialogMessageW(Hwnd(), &message)) {
            win::user32::TranslateMessage(&message);
            win::user32::DispatchMessageW(&message);
        }
    } while (win::user32::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE) &&
             ::GetTickCount() - start < kPumpSliceMs);
}

// The dialog has no OK button: it ends with OK only when the worker succeeded.
// Enter would otherwise end it (and hide the splash) while nothing is prepared.
void StartupDlg::OnOK() {}

void StartupDlg::OnCancel()
{
    if (!m_running)
        EndDialog(IDCANCEL);
    else
        m_cancelRequested = true; // the start handler passes it on to the sequence
}

DWORD WINAPI StartupDlg::StartupThreadProc(LPVOID param)
{
    auto* flags = static_cast<RunFlags*>(param);
    if (flags == nullptr)
        return 0;
    // The start handler hands over the flags part of its worker block.
    auto* block = static_cast<WorkerBlock*>(flags);
    if (block->abandoned)
        return 0;
    bool success = false;
    // Taken now: once m_done is set, the block may be gone.
    const HWND dialog = block->dialog;
    // The dialog waits for m_done: it must be set on every way out, and no
    // exception may leave the thread. The worker's one catch: the run failed.
    try {
        Startup::SRun run(block->settings, flags, block->sink);
        success = run.Start();
    } catch (...) {
        LogCurrentException("StartupDlg::StartupThreadProc::exception");
        success = false;
    }
    FlagsLock::Write(*flags, &RunFlags::m_success, success);
    FlagsLock::Write(*flags, &RunFlags::m_done, true);
    // The start handler's pump may be waiting for a message: the timers alone
    // would leave it there if they could not be set.
    win::user32::PostMessageA(dialog, WM_WORKERDONE, 0, 0);
    return 0;
}
