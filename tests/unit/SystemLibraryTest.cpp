// DLLs loaded from the system folder only, on Windows with and without the
// search flags, the progress bar's class registered through that load, and
// the window manager's calls looked up when first made.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <string>
#include <vector>

#include "win/LateCall.h"
#include "win/ProgressBar.h"
#include "win/SystemLibrary.h"
#include "win/Utf.h"

namespace {

// A stand-in loader: each call is recorded; it plays a Windows that has the
// search flags or one that refuses them.
struct LoadCall {
    // Kept as UTF-8, so that the expected names in the case table can be plain strings.
    std::string name;
    DWORD flags;
};
// These globals are how the test talks to the two fakes: they are passed as plain function
// pointers with the system's own signatures, which leave no room for a context argument.
std::vector<LoadCall> g_calls;
bool g_knowsSearchFlags = true;
bool g_fileExists = true;
UINT g_systemDirectoryError = 0;
// Any value but null will do: it is compared with what the loader returns, and this test neither
// frees it nor looks inside it.
HMODULE const kLoaded = reinterpret_cast<HMODULE>(static_cast<INT_PTR>(0x10000));

// Records the call before it decides the outcome, so refused and failed attempts show up in the
// expected lists too.
HMODULE WINAPI FakeLoadLibraryEx(LPCWSTR name, HANDLE, DWORD flags)
{
    g_calls.push_back({win::ToUtf8(name), flags});
    // The flag is judged before the file, so a system without the flags answers
    // ERROR_INVALID_PARAMETER even when the DLL is missing as well. The second attempt, made
    // without this flag, gets past here and then meets g_fileExists.
    if ((flags & LOAD_LIBRARY_SEARCH_SYSTEM32) != 0 && !g_knowsSearchFlags) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!g_fileExists) {
        ::SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    return kLoaded;
}

// Keeps the three answers of the real call: 0 with the last error set on failure, the size needed
// with the terminator when the buffer is too small, else the length without it. The folder here
// has 19 characters, so a buffer of 19 gets 20 back and one of 20 is filled and gets 19.
UINT WINAPI FakeGetSystemDirectory(LPWSTR buffer, UINT size)
{
    if (g_systemDirectoryError != 0) {
        ::SetLastError(g_systemDirectoryError);
        return 0;
    }
    const std::wstring directory = L"C:\\Windows\\system32";
    if (size <= directory.size())
        return static_cast<UINT>(directory.size() + 1);
    // wstring::copy writes no terminator, so the next line has to add it.
    directory.copy(buffer, directory.size());
    buffer[directory.size()] = L'\0';
    return static_cast<UINT>(directory.size());
}

TEST(SystemLibrary, LoadsFromTheSystemFolderOnly)
{
    // One row for each run: the first three values after the text set up the fakes, the rest is
    // what must come out. names and flags run side by side, one pair for each expected call, in
    // call order.
    const struct {
        const char* what;
        bool knowsSearchFlags;
        bool fileExists;
        UINT systemDirectoryError;
        bool loaded;
        DWORD error;
        std::vector<std::string> names;
        std::vector<DWORD> flags;
    } cases[] = {
        {"search flags known", true, true, 0, true, 0, {"comctl32.dll"}, {LOAD_LIBRARY_SEARCH_SYSTEM32}},
        {"search flags known, no such DLL",
         true,
         false,
         0,
         false,
         ERROR_MOD_NOT_FOUND,
         {"comctl32.dll"},
         {LOAD_LIBRARY_SEARCH_SYSTEM32}},
        // Never the bare name without the flag: that would search our folder.
        {"search flags refused",
         false,
         true,
         0,
         true,
         ERROR_INVALID_PARAMETER,
         {"comctl32.dll", "C:\\Windows\\system32\\comctl32.dll"},
         {LOAD_LIBRARY_SEARCH_SYSTEM32, LOAD_WITH_ALTERED_SEARCH_PATH}},
        {"search flags refused, no such DLL",
         false,
         false,
         0,
         false,
         ERROR_MOD_NOT_FOUND,
         {"comctl32.dll", "C:\\Windows\\system32\\comctl32.dll"},
         {LOAD_LIBRARY_SEARCH_SYSTEM32, LOAD_WITH_ALTERED_SEARCH_PATH}},
        {"search flags refused, no system folder",
         false,
         true,
         ERROR_ACCESS_DENIED,
         false,
         ERROR_ACCESS_DENIED,
         {"comctl32.dll"},
         {LOAD_LIBRARY_SEARCH_SYSTEM32}},
    };
    for (const auto& c : cases) {
        // The globals outlive a round, so each row sets every one of them again; calls left from
        // the row before would spoil the comparison.
        g_calls.clear();
        g_knowsSearchFlags = c.knowsSearchFlags;
        g_fileExists = c.fileExists;
        g_systemDirectoryError = c.systemDirectoryError;
        DWORD error = 0;
        const HMODULE module =
            win::LoadSystemLibraryWith("comctl32.dll", FakeLoadLibraryEx, FakeGetSystemDirectory, error);
        EXPECT_EQ(module, c.loaded ? kLoaded : nullptr) << c.what;
        // The error is compared for failed loads only. The row that succeeds on the second attempt
        // lists ERROR_INVALID_PARAMETER, left by the first, but that value is not checked.
        if (!c.loaded) {
            EXPECT_EQ(error, c.error) << c.what;
        }
        // Comparing whole lists also catches an extra, missing or reordered call.
        std::vector<std::string> names;
        std::vector<DWORD> flags;
        for (const auto& call : g_calls) {
            names.push_back(call.name);
            flags.push_back(call.flags);
        }
        EXPECT_EQ(names, c.names) << c.what;
        EXPECT_EQ(flags, c.flags) << c.what;
    }
}

TEST(SystemLibrary, RealLoadFindsTheCommonControlsAndNotAMissingDll)
{
    DWORD error = 0;
    const win::Module controls = win::LoadSystemLibrary("comctl32.dll", error);
    ASSERT_TRUE(controls.IsLoaded()) << error;
    // The pointers are only compared with null and never called, so the plain function type given
    // to Proc need not match the export.
    EXPECT_NE(controls.Proc<void (*)()>("InitCommonControlsEx"), nullptr);
    EXPECT_EQ(controls.Proc<void (*)()>("NoSuchExport"), nullptr);

    const win::Module missing = win::LoadSystemLibrary("nosuchlib-4711.dll", error);
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(SystemLibrary, ProgressBarClassIsRegisteredThroughTheRunTimeLoad)
{
    // ASSERT, since looking up the class means nothing when registering it failed.
    ASSERT_TRUE(win::ProgressBar::RegisterControlClass()) << ::GetLastError();
    WNDCLASSEXA info{};
    // GetClassInfoEx needs the structure's size filled in before the call.
    info.cbSize = sizeof info;
    EXPECT_TRUE(::GetClassInfoExA(nullptr, PROGRESS_CLASSA, &info));
}

// A late call answers as the function itself; a missing DLL or export fails
// as a failing call does, with zero and the last error, every time it is made.
TEST(SystemLibrary, LateCallsAnswerAsTheCallAndFailLikeItWhenMissing)
{
    EXPECT_EQ(win::user32::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CXICON));

    struct Case {
        const char* dll;
        const char* name;
        DWORD error;
    };
    for (const Case c : {Case{"nosuchlib-4711.dll", "GetSystemMetrics", ERROR_MOD_NOT_FOUND},
                         Case{"user32.dll", "NoSuchExport", ERROR_PROC_NOT_FOUND}}) {
        // Made once for each case, outside the loop, so the second round calls the same object
        // after a failed first call.
        win::LateCall<decltype(&::GetSystemMetrics)> missing{c.dll, c.name};
        for (int round = 0; round < 2; ++round) {
            ::SetLastError(0);
            // Zero alone could be a real answer, so the last error is checked too. It is cleared
            // before each round: an error left by the first could otherwise pass for one set by
            // the second.
            EXPECT_EQ(missing(SM_CXICON), 0) << c.dll << " " << c.name;
            EXPECT_EQ(::GetLastError(), c.error) << c.dll << " " << c.name;
        }
    }
}

} // namespace
