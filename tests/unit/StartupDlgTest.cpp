// The startup dialog in a real window, with the worker replaced through the
// thread-creation hook: the handshake over RunFlags, cancel, the closing boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "RunState.h"
#include "TestSupport.h"
#include "app/StartupDlg.h"
#include "log/MessageDisplay.h"
#include "res/resource.h"
#include "run/RunFlags.h"
#include "run/SRun.h"

using namespace testing_support;

namespace {

// What the stand-in worker does with the flags block it is given.
enum class WorkerPlay { Succeed, FailAtCancel, NoSpace, BoxThenFail };

struct WorkerState {
    WorkerPlay play = WorkerPlay::Succeed;
    std::atomic<int> created{0};
    std::atomic<bool> started{false};
    std::atomic<bool> sawCancel{false};
    std::atomic<bool> reported{false};
};
WorkerState g_worker;

DWORD WINAPI StandInWorker(LPVOID param)
{
    auto* flags = static_cast<RunFlags*>(param);
    g_worker.started = true;
    bool success = true;
    switch (g_worker.play) {
    case WorkerPlay::Succeed:
        ::Sleep(300);
        break;
    case WorkerPlay::FailAtCancel:
        // A long step: the cancel waits for the next check, like the sequence's.
        for (int i = 0; i < 200 && !FlagsLock::Read(*flags, &RunFlags::m_cancel); ++i)
            ::Sleep(50);
        g_worker.sawCancel = FlagsLock::Read(*flags, &RunFlags::m_cancel);
        ::Sleep(400);
        success = false;
        break;
    case WorkerPlay::NoSpace:
        FlagsLock::Write(*flags, &RunFlags::m_nospace, true);
        success = false;
        break;
    case WorkerPlay::BoxThenFail:
        // A failure box from the sequence, then a while before the end.
        MessageDisplay(kDisplayMessageBox, kMsgJavaMissing, "");
        ::Sleep(2000);
        success = false;
        break;
    }
    g_worker.reported = true;
    FlagsLock::Write(*flags, &RunFlags::m_success, success);
    FlagsLock::Write(*flags, &RunFlags::m_done, true);
    return 0;
}

HANDLE WINAPI CreateStandIn(LPSECURITY_ATTRIBUTES security, SIZE_T stack, LPTHREAD_START_ROUTINE, LPVOID param,
                            DWORD creation, LPDWORD id)
{
    ++g_worker.created;
    return ::CreateThread(security, stack, StandInWorker, param, creation, id);
}

// The worker created suspended, as the start handler asks, with a handle kept
// so that the test can see what became of it.
HANDLE g_keptWorker = nullptr;

HANDLE WINAPI CreateAndKeep(LPSECURITY_ATTRIBUTES security, SIZE_T stack, LPTHREAD_START_ROUTINE, LPVOID param,
                            DWORD creation, LPDWORD id)
{
    HANDLE thread = CreateStandIn(security, stack, nullptr, param, creation, id);
    if (thread != nullptr)
        ::DuplicateHandle(::GetCurrentProcess(), thread, ::GetCurrentProcess(), &g_keptWorker, 0, FALSE,
                          DUPLICATE_SAME_ACCESS);
    return thread;
}

UINT_PTR WINAPI SetNoTimer(HWND, UINT_PTR, UINT, TIMERPROC)
{
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
}

DWORD WINAPI ResumeNothing(HANDLE)
{
    ::SetLastError(ERROR_ACCESS_DENIED);
    return static_cast<DWORD>(-1);
}

// Memory runs out in the start handler, where it makes the worker's block.
HANDLE WINAPI CreateThrows(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD)
{
    throw std::bad_alloc();
}

HANDLE WINAPI CreateNothing(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD)
{
    ++g_worker.created;
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

std::string WindowText(HWND hwnd)
{
    char text[512] = {};
    ::GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

// Visible top-level windows of a thread.
std::vector<HWND> ThreadWindows(DWORD threadId)
{
    std::vector<HWND> windows;
    ::EnumThreadWindows(
        threadId,
        [](HWND hwnd, LPARAM list) {
            if (::IsWindowVisible(hwnd))
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// A visible window of the thread whose caption is (or, with match false, is
// not) the given one. Without a caption it is no box: a window that is going
// away as it is looked at answers with no text.
HWND FindThreadWindow(DWORD threadId, const std::string& caption, bool match = true)
{
    for (HWND hwnd : ThreadWindows(threadId)) {
        const std::string text = WindowText(hwnd);
        if (!text.empty() && (text == caption) == match)
            return hwnd;
    }
    return nullptr;
}

// The same, waiting up to ten seconds for it.
HWND WaitForWindow(DWORD threadId, const std::string& caption)
{
    for (int i = 0; i < 200; ++i) {
        if (HWND hwnd = FindThreadWindow(threadId, caption))
            return hwnd;
        ::Sleep(50);
    }
    return nullptr;
}

std::vector<std::string> ChildTexts(HWND hwnd)
{
    std::vector<std::string> texts;
    ::EnumChildWindows(
        hwnd,
        [](HWND child, LPARAM list) {
            reinterpret_cast<std::vector<std::string>*>(list)->push_back(WindowText(child));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&texts));
    return texts;
}

// The stand-in workers never hand a launcher command over.
class NoLaunchCmd : public LaunchCmdSink {
public:
    void SetLaunchCmd(const std::string&) override {}
};

// A message box seen from outside: its caption, owner and texts, then closed with OK.
struct SeenBox {
    bool found = false;
    std::string caption;
    HWND owner = nullptr;
    std::vector<std::string> texts;
    bool dialogStillUp = false; // the startup dialog was on screen behind it
};

class StartupDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetRunState(m_dir / "run.log");
        g_worker.play = WorkerPlay::Succeed;
        g_worker.created = 0;
        g_worker.started = false;
        g_worker.sawCancel = false;
        g_worker.reported = false;
        StartupDlg::s_createThread = CreateStandIn;
    }
    void TearDown() override
    {
        StartupDlg::s_createThread = ::CreateThread;
        StartupDlg::s_resumeThread = ::ResumeThread;
        StartupDlg::s_setTimer = ::SetTimer;
        Startup::SRun::s_onStart = nullptr;
        if (g_keptWorker != nullptr)
            ::CloseHandle(g_keptWorker);
        g_keptWorker = nullptr;
        ::SetCurrentDirectoryA(m_cwd.c_str());
        ResetRunState();
    }

    std::vector<std::string> Records() const { return RecordLines(ReadLogRecords(m_dir / "run.log")); }
    bool Logged(const std::string& line) const
    {
        const auto records = Records();
        return std::find(records.begin(), records.end(), line) != records.end();
    }

    // From a helper thread: finds the box that comes up on the dialog's thread
    // beside the dialog, notes what the first one shows, and confirms it. It
    // looks until DoModal has returned, which it cannot while a box is open,
    // and confirms a box again each round it is still there: one taken while
    // it was still being made may have missed the first OK.
    std::thread WatchForBox(SeenBox& seen)
    {
        return std::thread([this, &seen] {
            while (!m_modalEnded) {
                if (HWND box = FindThreadWindow(m_uiThread, "Vorn Teldar", false)) {
                    if (!seen.found) {
                        seen.found = true;
                        seen.caption = WindowText(box);
                        seen.owner = ::GetWindow(box, GW_OWNER);
                        seen.texts = ChildTexts(box);
                        HWND dialog = FindThreadWindow(m_uiThread, "Vorn Teldar");
                        seen.dialogStillUp = dialog != nullptr && dialog == seen.owner;
                    }
                    ::PostMessageA(box, WM_COMMAND, IDOK, 0);
                }
                ::Sleep(100);
            }
        });
    }

    // Runs the dialog on this thread; the box watcher stops once it returns.
    INT_PTR RunDialog()
    {
        StartupDlg dialog(nullptr, m_settings, m_sink);
        const INT_PTR result = dialog.DoModal();
        m_modalEnded = true;
        return result;
    }

    TempDir m_dir;
    const std::string m_cwd = CurrentDir(); // the real worker's sequence moves it
    RunSettings m_settings;
    NoLaunchCmd m_sink;
    DWORD m_uiThread = ::GetCurrentThreadId();
    std::atomic<bool> m_modalEnded{false};
};

TEST_F(StartupDlgTest, EndsWithOkWhenTheWorkerSucceeds)
{
    StartupDlg dialog(nullptr, m_settings, m_sink);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(g_worker.created, 1);
    EXPECT_TRUE(g_worker.reported);
}

TEST_F(StartupDlgTest, CancelWhileRunningWaitsForTheWorkerThenEndsWithCancel)
{
    g_worker.play = WorkerPlay::FailAtCancel;
    std::atomic<bool> keyPosted{false};
    std::atomic<bool> upAfterEnter{false};
    std::thread user([&] {
        HWND dialog = WaitForWindow(m_uiThread, "Vorn Teldar");
        while (dialog != nullptr && !g_worker.started)
            ::Sleep(20);
        // Enter first: the dialog has no OK button and must not end on it.
        ::PostMessageA(dialog, WM_KEYDOWN, VK_RETURN, 0);
        ::Sleep(300);
        upAfterEnter = ::IsWindowVisible(dialog) != FALSE;
        ::PostMessageA(dialog, WM_KEYDOWN, VK_ESCAPE, 0);
        keyPosted = true;
    });
    StartupDlg dialog(nullptr, m_settings, m_sink);
    const INT_PTR result = dialog.DoModal();
    user.join();
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_TRUE(keyPosted);
    EXPECT_TRUE(upAfterEnter) << "Enter took the splash away while the worker ran";
    EXPECT_TRUE(g_worker.sawCancel) << "the dialog did not pass the cancel on";
    EXPECT_TRUE(g_worker.reported) << "the dialog ended before the worker reported";
}

// The start message is posted only once the dialog is on screen; a cancel
// that comes first ends the dialog at once, and no worker is created.
TEST_F(StartupDlgTest, CancelBeforeTheStartEndsWithoutWorker)
{
    HHOOK hook = ::SetWindowsHookExA(
        WH_CALLWNDPROCRET,
        [](int code, WPARAM wParam, LPARAM lParam) -> LRESULT {
            const auto* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
            if (code == HC_ACTION && call->message == WM_INITDIALOG)
                ::PostMessageA(call->hwnd, WM_COMMAND, IDCANCEL, 0);
            return ::CallNextHookEx(nullptr, code, wParam, lParam);
        },
        nullptr, ::GetCurrentThreadId());
    ASSERT_NE(hook, nullptr);
    StartupDlg dialog(nullptr, m_settings, m_sink);
    const INT_PTR result = dialog.DoModal();
    ::UnhookWindowsHookEx(hook);
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(g_worker.created, 0);
}

TEST_F(StartupDlgTest, SecondStartMessageStartsNoSecondWorker)
{
    g_worker.play = WorkerPlay::FailAtCancel;
    std::thread user([&] {
        HWND dialog = WaitForWindow(m_uiThread, "Vorn Teldar");
        while (dialog != nullptr && !g_worker.started)
            ::Sleep(20);
        ::PostMessageA(dialog, WM_STARTRUN, 0, 0);
        ::ShowWindow(dialog, SW_HIDE);
        ::ShowWindow(dialog, SW_SHOW);
        ::Sleep(300);
        ::PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    StartupDlg dialog(nullptr, m_settings, m_sink);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    user.join();
    EXPECT_EQ(g_worker.created, 1);
}

// A worker that cannot be created prepared nothing: the box, then cancel (the
// driver turns it into -200) instead of OK and the launch of an empty command.
TEST_F(StartupDlgTest, WorkerThatCannotBeCreatedEndsWithCancelAfterTheBox)
{
    StartupDlg::s_createThread = CreateNothing;
    SeenBox seen;
    std::thread watcher = WatchForBox(seen);
    const INT_PTR result = RunDialog();
    watcher.join();
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.caption, "unit_tests");
    EXPECT_TRUE(seen.dialogStillUp);
    EXPECT_NE(std::find(seen.texts.begin(), seen.texts.end(), "Thread Creation Failed"), seen.texts.end());
    const auto records = RecordLines(ReadLogRecords(m_dir / "run.log"));
    EXPECT_NE(std::find(records.begin(), records.end(),
                        "ERROR: StartupDlg::OnStartRun::CreateThread=" + std::to_string(ERROR_NOT_ENOUGH_MEMORY)),
              records.end());
}

TEST_F(StartupDlgTest, NoSpaceShowsTheBoxOverTheDialogThenEndsWithCancel)
{
    g_worker.play = WorkerPlay::NoSpace;
    SeenBox seen;
    std::thread watcher = WatchForBox(seen);
    const INT_PTR result = RunDialog();
    watcher.join();
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.caption, "Vorn Halvek");
    EXPECT_TRUE(seen.dialogStillUp) << "the box is not owned by the dialog on screen";
    EXPECT_NE(std::find(seen.texts.begin(), seen.texts.end(), "System does not have enough space."), seen.texts.end());
}

// A worker that cannot be resumed is a worker that cannot be created: the
// record, the box, cancel. It never runs later: the handler has ended it.
TEST_F(StartupDlgTest, WorkerThatCannotBeResumedIsEndedAndTheRunFails)
{
    StartupDlg::s_createThread = CreateAndKeep;
    StartupDlg::s_resumeThread = ResumeNothing;
    SeenBox seen;
    std::thread watcher = WatchForBox(seen);
    const INT_PTR result = RunDialog();
    watcher.join();
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_TRUE(seen.found);
    EXPECT_NE(std::find(seen.texts.begin(), seen.texts.end(), "Thread Creation Failed"), seen.texts.end());
    EXPECT_TRUE(Logged("ERROR: StartupDlg::OnStartRun::ResumeThread=" + std::to_string(ERROR_ACCESS_DENIED)));

    ASSERT_NE(g_keptWorker, nullptr);
    EXPECT_EQ(::WaitForSingleObject(g_keptWorker, 0), WAIT_OBJECT_0) << "the suspended worker is still there";
    // Even resumed now, it has nothing left to run.
    ::ResumeThread(g_keptWorker);
    ::Sleep(200);
    EXPECT_FALSE(g_worker.started);
}

// "-nomessage" holds for the dialog's own boxes too; the records and the
// results stay.
TEST_F(StartupDlgTest, NoMessageSilencesTheDialogsBoxes)
{
    const struct {
        const char* name;
        StartupDlg::CreateThreadFn create;
        StartupDlg::ResumeThreadFn resume;
        WorkerPlay play;
        const char* record;
    } cases[] = {
        {"create fails", CreateNothing, ::ResumeThread, WorkerPlay::Succeed,
         "ERROR: StartupDlg::OnStartRun::CreateThread="},
        {"resume fails", CreateAndKeep, ResumeNothing, WorkerPlay::Succeed,
         "ERROR: StartupDlg::OnStartRun::ResumeThread="},
        {"no space", CreateStandIn, ::ResumeThread, WorkerPlay::NoSpace, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::DeleteFileA((m_dir / "run.log").c_str());
        g_noMessage = 1;
        g_worker.play = c.play;
        StartupDlg::s_createThread = c.create;
        StartupDlg::s_resumeThread = c.resume;
        m_modalEnded = false;
        SeenBox seen;
        std::thread watcher = WatchForBox(seen);
        const INT_PTR result = RunDialog();
        watcher.join();
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_FALSE(seen.found) << "caption \"" << seen.caption << "\", " << seen.texts.size() << " controls";
        if (c.record != nullptr) {
            const auto records = Records();
            EXPECT_TRUE(std::any_of(records.begin(), records.end(),
                                    [&](const std::string& r) { return r.rfind(c.record, 0) == 0; }));
        }
        if (g_keptWorker != nullptr)
            ::CloseHandle(g_keptWorker);
        g_keptWorker = nullptr;
    }
}

// Memory that runs out in the start handler or in the worker's sequence: one
// error record from the catcher of that thread, and the dialog ends with cancel.
TEST_F(StartupDlgTest, AllocationFailureEndsTheDialogWithCancelAndARecord)
{
    {
        SCOPED_TRACE("start handler");
        StartupDlg::s_createThread = CreateThrows;
        EXPECT_EQ(RunDialog(), IDCANCEL);
        EXPECT_TRUE(Logged("ERROR: StartupDlg::DoModal::exception=std::bad_alloc"));
    }
    {
        SCOPED_TRACE("worker");
        ::DeleteFileA((m_dir / "run.log").c_str());
        StartupDlg::s_createThread = ::CreateThread; // the real worker and its sequence
        Startup::SRun::s_onStart = [] { throw std::bad_alloc(); };
        m_settings.tempLocation = m_dir.Path();
        EXPECT_EQ(RunDialog(), IDCANCEL);
        EXPECT_TRUE(Logged("ERROR: StartupDlg::StartupThreadProc::exception=std::bad_alloc"));
    }
}

// The worker tells the dialog of its end with a message: without timers the
// start handler's pump would otherwise wait for input that never comes.
TEST_F(StartupDlgTest, WorkersEndIsNoticedWithoutTimers)
{
    StartupDlg::s_setTimer = SetNoTimer;
    StartupDlg::s_createThread = ::CreateThread; // the real worker: no staging folder, a quick failure
    g_noMessage = 1;                             // told without its box, which would wait for a user
    std::atomic<bool> wokenFromOutside{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 600 && !m_modalEnded; ++i)
            ::Sleep(50);
        // Still waiting after half a minute: wake it, so that the test ends.
        while (!m_modalEnded) {
            wokenFromOutside = true;
            ::PostThreadMessageA(m_uiThread, WM_NULL, 0, 0);
            ::Sleep(200);
        }
    });
    const INT_PTR result = RunDialog();
    watchdog.join();
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(wokenFromOutside) << "the dialog waited for input after the worker had ended";
}

// A WM_QUIT that the start handler's pump takes is not lost: it is in the
// queue again once the dialog has ended, and the run itself went on.
TEST_F(StartupDlgTest, QuitMessageSeenByThePumpIsPostedAgain)
{
    std::thread user([&] {
        while (!g_worker.started && !m_modalEnded)
            ::Sleep(10);
        ::PostThreadMessageA(m_uiThread, WM_QUIT, 42, 0);
    });
    const INT_PTR result = RunDialog();
    user.join();
    EXPECT_EQ(result, IDOK);
    MSG quit{};
    ASSERT_TRUE(::PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the WM_QUIT was swallowed";
    EXPECT_EQ(quit.wParam, 42u);
}

// The bar shows activity: it holds still while a failure box of the sequence
// waits for the user, and steps again once the box is closed.
TEST_F(StartupDlgTest, BarHoldsStillWhileAFailureBoxIsUp)
{
    g_worker.play = WorkerPlay::BoxThenFail;
    int whileUp[2] = {-1, -1};
    int afterBox[2] = {-1, -1};
    std::thread user([&] {
        HWND box = nullptr;
        for (int i = 0; i < 400 && box == nullptr && !m_modalEnded; ++i) {
            box = ::FindWindowA("#32770", "Error");
            ::Sleep(50);
        }
        HWND dialog = FindThreadWindow(m_uiThread, "Vorn Teldar");
        if (box == nullptr || dialog == nullptr)
            return;
        HWND bar = ::GetDlgItem(dialog, IDC_PROGRESS);
        const auto position = [bar] { return static_cast<int>(::SendMessageA(bar, PBM_GETPOS, 0, 0)); };
        ::Sleep(300);
        whileUp[0] = position();
        ::Sleep(1000); // five periods of the step timer
        whileUp[1] = position();
        // Under Wine a box of another thread than the dialog's takes seconds
        // to go once it is told to; the worker waits two more after it.
        ::PostMessageA(box, WM_COMMAND, IDOK, 0);
        for (int i = 0; i < 400 && ::IsWindow(box); ++i)
            ::Sleep(50);
        ::Sleep(100);
        afterBox[0] = position();
        ::Sleep(800);
        afterBox[1] = position();
    });
    const INT_PTR result = RunDialog();
    user.join();
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_NE(whileUp[0], -1) << "no failure box came up";
    EXPECT_EQ(whileUp[1], whileUp[0]) << "the bar stepped while the box was up";
    EXPECT_NE(afterBox[1], afterBox[0]) << "the bar did not step again after the box";
}

} // namespace
