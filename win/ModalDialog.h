// A modal dialog built from a dialog template resource. One dialog procedure
// serves every instance: it stores the object's address on WM_INITDIALOG and
// turns the messages into calls of the virtual handlers below. The window is a
// Unicode one, so that its caption shows every character the template holds.
#pragma once

#include <windows.h>

#include <exception>

#include "win/LateCall.h"

namespace win {

class ModalDialog {
public:
    ModalDialog(int templateId, HWND parent) : m_templateId(templateId), m_parent(parent) {}
    virtual ~ModalDialog() = default;
    ModalDialog(const ModalDialog&) = delete;
    ModalDialog& operator=(const ModalDialog&) = delete;

    // Runs the dialog's modal loop; the value given to EndDialog, or -1 when the
    // dialog could not be created (GetLastError tells why). The window is gone
    // when this returns. A handler that raised an exception ended the dialog:
    // Failure() then holds it, whatever the result.
    virtual INT_PTR DoModal();

    HWND Hwnd() const { return m_hwnd; }

    // The first exception that a handler raised during DoModal, caught at the
    // dialog procedure (it must never unwind through the system's frames);
    // null when none did.
    std::exception_ptr Failure() const { return m_failure; }

    // How DoModal creates the dialog; tests put a failing one here.
    using DialogBoxParamFn = INT_PTR(WINAPI*)(HINSTANCE, LPCWSTR, HWND, DLGPROC, LPARAM);
    static DialogBoxParamFn s_dialogBoxParam;

protected:
    // Binds the controls to their wrappers; UpdateData runs it.
    virtual void DoDataExchange() {}
    void UpdateData() { DoDataExchange(); }

    // WM_INITDIALOG: binds the controls; true lets the dialog manager set the focus.
    virtual bool OnInitDialog()
    {
        UpdateData();
        return true;
    }
    // The OK and cancel commands (Enter; Escape or a close request).
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }

    // Every other message. True when handled, with the procedure's value in
    // result; false leaves the message to the dialog manager's default processing.
    virtual bool OnMessage(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/, INT_PTR& /*result*/)
    {
        return false;
    }

    // Ends the modal loop with the result that DoModal returns.
    void EndDialog(INT_PTR result) { user32::EndDialog(m_hwnd, result); }

private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(UINT message, WPARAM wParam, LPARAM lParam);

    int m_templateId;
    HWND m_parent;
    HWND m_hwnd = nullptr;
    std::exception_ptr m_failure;
};

} // namespace win
