#include "win/Application.h"

namespace win {

namespace {
Application* g_current = nullptr;
}

Application::Application()
{
    g_current = this;
}

Application::~Application()
{
    if (g_current == this)
        g_current = nullptr;
}

int Application::Run(const char* argumentText)
{
    m_argumentText = argumentText != nullptr ? argumentText : "";
    // The value of InitInstance decides nothing: the program goes on to
    // ExitInstance either way, and that value ends the process.
    InitInstance();
    return ExitInstance();
}

Application* Application::Current()
{
    return g_current;
}

} // namespace win
