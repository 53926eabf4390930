#include "win/ModalDialog.h"

namespace win {

namespace {

// The system's own call, looked up when the first dialog is made.
INT_PTR WINAPI SystemDialogBoxParam(HINSTANCE instance, LPCWSTR templateName, HWND parent, DLGPROC procedure,
                                    LPARAM param)
{
    return user32::DialogBoxParamW(instance, templateName, parent, procedure, param);
}

} // namespace

ModalDialog::DialogBoxParamFn ModalDialog::s_dialogBoxParam = SystemDialogBoxParam;

INT_PTR ModalDialog::DoModal()
{
    m_failure = nullptr;
    return s_dialogBoxParam(::GetModuleHandleA(nullptr), MAKEINTRESOURCEW(m_templateId), m_parent, DialogProc,
                            reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK ModalDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    ModalDialog* self = nullptr;
    if (message == WM_INITDIALOG) {
        self = reinterpret_cast<ModalDialog*>(lParam);
        user32::SetWindowLongPtrW(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
        self->m_hwnd = hwnd;
    } else {
        self = reinterpret_cast<ModalDialog*>(user32::GetWindowLongPtrW(hwnd, DWLP_USER));
    }
    // Messages that come before WM_INITDIALOG (WM_SETFONT) have no object yet.
    if (self == nullptr)
        return FALSE;

    INT_PTR result = FALSE;
    // An exception must never unwind through the system's frames. It is kept
    // for the caller of DoModal and ends the dialog: a handler that did not
    // finish leaves the dialog in no state to go on. The first one counts.
    try {
        result = self->Dispatch(message, wParam, lParam);
    } catch (...) {
        if (!self->m_failure)
            self->m_failure = std::current_exception();
        user32::EndDialog(hwnd, IDCANCEL);
        result = FALSE;
    }
    if (message == WM_NCDESTROY) {
        user32::SetWindowLongPtrW(hwnd, DWLP_USER, 0);
        self->m_hwnd = nullptr;
    }
    return result;
}

INT_PTR ModalDialog::Dispatch(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog() ? TRUE : FALSE;
    case WM_COMMAND:
        // Only the commands themselves (keys and buttons), not notifications
        // that a control sends under the same identifier.
        if (HIWORD(wParam) == BN_CLICKED) {
            if (LOWORD(wParam) == IDOK) {
                OnOK();
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                OnCancel();
                return TRUE;
            }
        }
        break;
    default:
        break;
    }
    INT_PTR result = FALSE;
    if (OnMessage(message, wParam, lParam, result))
        return result;
    return FALSE;
}

} // namespace win
