// The application driver run whole in this process, with the system calls it
// cannot be made to fail for real replaced: a dialog that cannot be created,
// memory that runs out. Every such run ends with -200 and says why in the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "RunState.h"
#include "TestSupport.h"
#include "app/StartupApp.h"
#include "app/StartupDlg.h"
#include "run/SRun.h"
#include "win/ModalDialog.h"

using namespace testing_support;

namespace {

INT_PTR WINAPI NoDialog(HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM)
{
    ::SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return -1;
}

HANDLE WINAPI CreateThrows(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD)
{
    throw std::bad_alloc();
}

class StartupAppTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRunState(); }
    void TearDown() override
    {
        win::ModalDialog::s_dialogBoxParam = ::DialogBoxParamW;
        StartupDlg::s_createThread = ::CreateThread;
        Startup::SRun::s_onStart = nullptr;
        ::SetCurrentDirectoryA(m_cwd.c_str());
        ResetRunState();
    }

    // Runs a driver of its own with these options; its exit code.
    int Run(const std::string& options)
    {
        CStartupApp app;
        return app.Run(
            (options + " -nomessage -templocation \"" + m_dir.Path() + "\" -applogloc \"" + m_log + "\"").c_str());
    }

    std::vector<std::string> Records() const { return RecordLines(ReadLogRecords(m_log)); }
    bool Logged(const std::string& line) const
    {
        const auto records = Records();
        return std::find(records.begin(), records.end(), line) != records.end();
    }
    // The run's last two records.
    void ExpectEndsWith(int code) const
    {
        const auto records = Records();
        ASSERT_GE(records.size(), 2u);
        EXPECT_EQ(records[records.size() - 2], "INFO: CStartupApp::InitInstance=" + std::to_string(code));
        EXPECT_EQ(records.back(), "INFO: CStartupApp::ExitInstance=" + std::to_string(code));
    }

    TempDir m_dir;
    const std::string m_log = m_dir / "run.log";
    const std::string m_cwd = CurrentDir(); // the sequence moves it
};

TEST_F(StartupAppTest, DialogThatCannotBeCreatedFailsTheRun)
{
    win::ModalDialog::s_dialogBoxParam = NoDialog;
    EXPECT_EQ(Run(""), -200);
    EXPECT_TRUE(Logged("ERROR: StartupDlg::DoModal=" + std::to_string(ERROR_RESOURCE_TYPE_NOT_FOUND)));
    ExpectEndsWith(-200);
}

TEST_F(StartupAppTest, AllocationFailureEndsTheRunWithMinus200)
{
    const struct {
        const char* name;
        const char* options;
        bool throwInSequence;
        const char* record;
    } cases[] = {
        {"quiet sequence", "-quiet", true, "ERROR: CStartupApp::InitInstance::exception=std::bad_alloc"},
        {"dialog's worker", "", true, "ERROR: StartupDlg::StartupThreadProc::exception=std::bad_alloc"},
        {"dialog's start handler", "", false, "ERROR: StartupDlg::DoModal::exception=std::bad_alloc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::DeleteFileA(m_log.c_str());
        ResetRunState();
        Startup::SRun::s_onStart = nullptr;
        StartupDlg::s_createThread = ::CreateThread;
        if (c.throwInSequence)
            Startup::SRun::s_onStart = [] { throw std::bad_alloc(); };
        else
            StartupDlg::s_createThread = CreateThrows;
        EXPECT_EQ(Run(c.options), -200);
        EXPECT_TRUE(Logged(c.record));
        ExpectEndsWith(-200);
    }
}

} // namespace
