// The progress bar common control ("msctls_progress32"), bound to a control of
// a dialog: a few inline message wrappers, nothing more.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include "win/LateCall.h"

namespace win {

class ProgressBar {
public:
    // Registers the control's window class; must run before a dialog that holds
    // one is created. True when the class is available; otherwise the last
    // error says why. The common controls library is loaded here, from the
    // system folder only, rather than imported: an imported comctl32.dll is
    // looked for in the program's own folder before any code of ours runs.
    static bool RegisterControlClass();

    void Attach(HWND hwnd) { m_hwnd = hwnd; }
    HWND Hwnd() const { return m_hwnd; }
    bool IsAttached() const { return m_hwnd != nullptr; }

    void SetRange(int lower, int upper) { Send(PBM_SETRANGE32, static_cast<WPARAM>(lower), upper); }
    void SetBkColor(COLORREF color) { Send(PBM_SETBKCOLOR, 0, static_cast<LPARAM>(color)); }
    // Each returns the previous position.
    int SetPos(int position) { return static_cast<int>(Send(PBM_SETPOS, static_cast<WPARAM>(position), 0)); }
    int SetStep(int step) { return static_cast<int>(Send(PBM_SETSTEP, static_cast<WPARAM>(step), 0)); }
    // Advances by the step; past the upper end the bar starts again at the lower.
    int StepIt() { return static_cast<int>(Send(PBM_STEPIT, 0, 0)); }
    int GetPos() const { return static_cast<int>(Send(PBM_GETPOS, 0, 0)); }

private:
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) const
    {
        return m_hwnd != nullptr ? user32::SendMessageA(m_hwnd, message, wParam, lParam) : 0;
    }

    HWND m_hwnd = nullptr;
};

} // namespace win
