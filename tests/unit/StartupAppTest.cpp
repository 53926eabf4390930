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
#include "sys/StagingFolder.h"
#include "win/ModalDialog.h"
#include "win/TreeSecurity.h"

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

// The run's token and the staging volume as the seams answer them.
win::TokenFacts Elevated()
{
    return {true, "S-1-5-21-1000-2000-3000-1001"};
}
win::TokenFacts NotElevated()
{
    return {false, "S-1-5-21-1000-2000-3000-1001"};
}
bool NoSecurity(HANDLE)
{
    return false; // FAT, exFAT
}
bool KeepsSecurity(HANDLE)
{
    return true;
}

std::vector<std::string> g_handedBack; // the objects whose DACL was set, as their handles reach them
DWORD WINAPI RecordingSet(HANDLE object, SE_OBJECT_TYPE, SECURITY_INFORMATION, PSID, PSID, PACL, PACL)
{
    g_handedBack.push_back(win::FinalPathOf(object));
    return ERROR_SUCCESS;
}

class StartupAppTest : public ::testing::Test {
protected:
    void SetUp() override { ResetRunState(); }
    void TearDown() override
    {
        win::ModalDialog::s_dialogBoxParam = ::DialogBoxParamW;
        StartupDlg::s_createThread = ::CreateThread;
        Startup::SRun::s_onStart = nullptr;
        EnvCalls::g_tokenFacts = win::CurrentTokenFacts;
        EnvCalls::g_volumeKeepsSecurity = win::VolumeKeepsSecurity;
        win::g_setSecurityInfo = ::SetSecurityInfo;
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

// An elevated run stages only where the volume keeps security; a run that is
// not elevated stages as before. (This test program is no depot: every run
// that goes on fails at the setup data file, and says so after "platform".)
TEST_F(StartupAppTest, ElevatedRunRefusesAStagingVolumeWithoutSecurity)
{
    const struct {
        const char* name;
        EnvCalls::TokenFactsFn token;
        EnvCalls::VolumeKeepsSecurityFn volume;
        bool refused;
    } cases[] = {
        {"elevated on FAT", Elevated, NoSecurity, true},
        {"not elevated on FAT", NotElevated, NoSecurity, false},
        {"elevated on NTFS", Elevated, KeepsSecurity, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::DeleteFileA(m_log.c_str());
        ResetRunState();
        EnvCalls::g_tokenFacts = c.token;
        EnvCalls::g_volumeKeepsSecurity = c.volume;
        win::g_setSecurityInfo = RecordingSet;
        EXPECT_EQ(Run("-quiet"), -200);
        const auto records = Records();
        const std::string refusal = "ERROR: Startup::SRun::MakeSetupDir::an elevated run does not stage on a volume "
                                    "that keeps no security (FAT, exFAT); give -templocation on a local NTFS volume=";
        const auto refused = std::find_if(records.begin(), records.end(),
                                          [&](const std::string& r) { return r.rfind(refusal, 0) == 0; });
        EXPECT_EQ(refused != records.end(), c.refused);
        EXPECT_EQ(Logged("INFO: Startup::SRun::Start::setup_loc="), c.refused);
        EXPECT_EQ(Logged("INFO: Startup::SRun::Start::platform=win") ||
                      Logged("INFO: Startup::SRun::Start::platform=wx6"),
                  !c.refused);
        if (refused != records.end()) {
            // The box of a failed staging folder names the folder refused.
            EXPECT_TRUE(Logged("INFO: MessageDisplay=This file is missing:  " + refused->substr(refusal.size())));
        }
        ExpectEndsWith(-200);
    }
}

// A failed elevated run gives its staging folder back before it ends; one
// that is not elevated made it the user's own already.
TEST_F(StartupAppTest, FailedElevatedRunHandsItsFolderBack)
{
    for (const bool elevated : {true, false}) {
        SCOPED_TRACE(elevated);
        ::DeleteFileA(m_log.c_str());
        ResetRunState();
        g_handedBack.clear();
        EnvCalls::g_tokenFacts = elevated ? Elevated : NotElevated;
        EnvCalls::g_volumeKeepsSecurity = KeepsSecurity;
        win::g_setSecurityInfo = RecordingSet;
        EXPECT_EQ(Run("-quiet"), -200);
        const auto records = Records();
        const std::string tag = "INFO: Startup::SRun::Start::setup_loc=";
        const auto staged =
            std::find_if(records.begin(), records.end(), [&](const std::string& r) { return r.rfind(tag, 0) == 0; });
        ASSERT_NE(staged, records.end());
        const std::string folder = staged->substr(tag.size());
        ASSERT_FALSE(folder.empty());
        if (elevated) {
            EXPECT_EQ(g_handedBack, std::vector<std::string>{folder});
            EXPECT_TRUE(
                Logged("INFO: EnvCalls::HandBackStagingFolder::the user's full control of " + folder + "=1 objects"));
        } else {
            EXPECT_TRUE(g_handedBack.empty());
        }
        ExpectEndsWith(-200);
    }
}

} // namespace
