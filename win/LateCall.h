// The window manager's calls (user32.dll, gdi32.dll), looked up when first
// made rather than imported. An imported DLL is loaded before the program's
// first line runs, and a quiet run shows no window: it never needs them, and
// loading them costs its start and its end a measurable part of its time. Each
// DLL is loaded from the system folder only (win/SystemLibrary.h) and kept for
// the rest of the process.
//
// Every call of these DLLs in the program goes through win::user32 and
// win::gdi32 below; a direct call would bring the DLL back into the import
// table, and scripts/check-imports.sh fails the build then.
#pragma once

#include <windows.h>

#include <atomic>
#include <type_traits>
#include <utility>

namespace win {

// The export `name` of the system DLL `dll`, which is loaded on the first
// call for it; null when either is missing, with the last error saying why.
// Safe from any thread.
void* LateProc(const char* dll, const char* name);

// One call of a system DLL, called as the function itself. Looked up once;
// where the DLL or the export is missing it fails as a failing call does:
// zero (FALSE, null), with the last error set.
template <typename Fn> class LateCall {
public:
    constexpr LateCall(const char* dll, const char* name) : m_dll(dll), m_name(name) {}
    LateCall(const LateCall&) = delete;
    LateCall& operator=(const LateCall&) = delete;

    template <typename... Args> auto operator()(Args&&... args)
    {
        using Result = std::invoke_result_t<Fn, Args...>;
        const Fn fn = Get();
        if (fn == nullptr) {
            if constexpr (std::is_void_v<Result>)
                return;
            else
                return Result{};
        }
        return fn(std::forward<Args>(args)...);
    }

    // The function itself; null when missing.
    Fn Get()
    {
        Fn fn = m_fn.load(std::memory_order_acquire);
        if (fn == nullptr) {
            fn = reinterpret_cast<Fn>(LateProc(m_dll, m_name));
            m_fn.store(fn, std::memory_order_release);
        }
        return fn;
    }

private:
    const char* m_dll;
    const char* m_name;
    std::atomic<Fn> m_fn{nullptr};
};

} // namespace win

// Declares win::<dll>::<name> with the system header's own type of the call.
// Two levels, so that a name the header defines as a macro (32-bit Windows has
// GetWindowLongPtrW as GetWindowLongW) is declared and looked up as what it
// stands for.
#define BOOT_LATE_CALL(dll, name) BOOT_LATE_CALL_AS(dll, name)
#define BOOT_LATE_CALL_AS(dll, name) inline constinit LateCall<decltype(&::name)> name{dll, #name};

namespace win::user32 {
BOOT_LATE_CALL("user32.dll", BeginPaint)
BOOT_LATE_CALL("user32.dll", DialogBoxParamW)
BOOT_LATE_CALL("user32.dll", DispatchMessageW)
BOOT_LATE_CALL("user32.dll", DrawIcon)
BOOT_LATE_CALL("user32.dll", EndDialog)
BOOT_LATE_CALL("user32.dll", EndPaint)
BOOT_LATE_CALL("user32.dll", GetClientRect)
BOOT_LATE_CALL("user32.dll", GetDlgItem)
BOOT_LATE_CALL("user32.dll", GetMessageW)
BOOT_LATE_CALL("user32.dll", GetSystemMetrics)
BOOT_LATE_CALL("user32.dll", GetTitleBarInfo)
BOOT_LATE_CALL("user32.dll", GetWindowInfo)
BOOT_LATE_CALL("user32.dll", GetWindowLongPtrW)
BOOT_LATE_CALL("user32.dll", IsDialogMessageW)
BOOT_LATE_CALL("user32.dll", IsIconic)
BOOT_LATE_CALL("user32.dll", KillTimer)
BOOT_LATE_CALL("user32.dll", LoadIconA)
BOOT_LATE_CALL("user32.dll", LoadImageA)
BOOT_LATE_CALL("user32.dll", MessageBoxW)
BOOT_LATE_CALL("user32.dll", MoveWindow)
BOOT_LATE_CALL("user32.dll", PeekMessageW)
BOOT_LATE_CALL("user32.dll", PostMessageA)
BOOT_LATE_CALL("user32.dll", PostQuitMessage)
BOOT_LATE_CALL("user32.dll", SendMessageA)
BOOT_LATE_CALL("user32.dll", SetTimer)
BOOT_LATE_CALL("user32.dll", SetWindowLongPtrW)
BOOT_LATE_CALL("user32.dll", SetWindowPos)
BOOT_LATE_CALL("user32.dll", TranslateMessage)
} // namespace win::user32

namespace win::gdi32 {
BOOT_LATE_CALL("gdi32.dll", DeleteObject)
BOOT_LATE_CALL("gdi32.dll", GetObjectA)
} // namespace win::gdi32
