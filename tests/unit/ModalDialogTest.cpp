// The modal dialog layer: an exception in a handler never unwinds through the
// system's frames; it ends the dialog and is handed to the caller, whatever
// the dialog ends with, so that the caller fails the run instead of taking it
// for an ordinary end.
#include <gtest/gtest.h>

#include <stdexcept>

#include "res/resource.h"
#include "win/ModalDialog.h"
#include "win/ProgressBar.h"

namespace {

constexpr UINT WM_THROW = WM_APP + 1;
constexpr UINT WM_RUN = WM_APP + 2;

// Throws where it is told to. Its WM_RUN handler works like the startup
// dialog's start handler: while it runs, nested handlers throw, and it goes on
// to end the dialog with OK.
class ThrowingDialog : public win::ModalDialog {
public:
    enum class Where { InitDialog, LaterMessage };
    explicit ThrowingDialog(Where where) : win::ModalDialog(IDD_STARTUP_DIALOG, nullptr), m_where(where) {}

private:
    bool OnInitDialog() override
    {
        if (m_where == Where::InitDialog)
            throw std::runtime_error("in init");
        ::PostMessageA(Hwnd(), WM_RUN, 0, 0);
        return true;
    }
    bool OnMessage(UINT message, WPARAM wParam, LPARAM, INT_PTR&) override
    {
        if (message == WM_THROW)
            throw std::runtime_error(wParam == 0 ? "first" : "second");
        if (message == WM_RUN) {
            ::SendMessageA(Hwnd(), WM_THROW, 0, 0);
            ::SendMessageA(Hwnd(), WM_THROW, 1, 0);
            EndDialog(IDOK);
        }
        return false;
    }

    Where m_where;
};

std::string What(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST(ModalDialog, AnExceptionInAHandlerEndsTheDialogAndIsHandedOn)
{
    win::ProgressBar::RegisterControlClass();
    const struct {
        ThrowingDialog::Where where;
        const char* what;
    } cases[] = {
        {ThrowingDialog::Where::InitDialog, "in init"},
        // The first one counts, and an OK that follows does not hide it.
        {ThrowingDialog::Where::LaterMessage, "first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ThrowingDialog dialog(c.where);
        const INT_PTR result = dialog.DoModal();
        if (c.where == ThrowingDialog::Where::InitDialog) {
            EXPECT_EQ(result, IDCANCEL);
        }
        ASSERT_TRUE(dialog.Failure());
        EXPECT_EQ(What(dialog.Failure()), c.what);
    }
}

} // namespace
