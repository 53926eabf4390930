// A pause between two entries, in the test build of the stub only
// (runtimestub_paused.exe, never packed into a release): before the file
// named by RUNTIMESTUB_PAUSE_AT is made, the stub makes the file named by
// RUNTIMESTUB_PAUSE_FLAG and waits until it is gone (at most a minute), so
// that a test can change the target between two entries. The shipped stub
// compiles it to nothing.
#pragma once

#include <windows.h>

#include <string_view>

namespace runtimestub {

#ifdef RUNTIMESTUB_PAUSE_SEAM
inline void PauseBefore(std::string_view entry)
{
    char at[1024];
    wchar_t flag[1024];
    const DWORD atLength = ::GetEnvironmentVariableA("RUNTIMESTUB_PAUSE_AT", at, sizeof at);
    const DWORD flagLength = ::GetEnvironmentVariableW(L"RUNTIMESTUB_PAUSE_FLAG", flag, 1024);
    if (atLength == 0 || atLength >= sizeof at || flagLength == 0 || flagLength >= 1024 ||
        entry != std::string_view(at, atLength))
        return;
    const HANDLE made = ::CreateFileW(flag, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made == INVALID_HANDLE_VALUE)
        return;
    ::CloseHandle(made);
    for (int i = 0; i < 3000 && ::GetFileAttributesW(flag) != INVALID_FILE_ATTRIBUTES; ++i)
        ::Sleep(20);
}
#else
inline void PauseBefore(std::string_view) {}
#endif

} // namespace runtimestub
