// The program's application object: one static instance per process whose
// InitInstance is the whole life of the program and whose ExitInstance gives
// the process exit code. WinMain constructs nothing; it runs the instance.
#pragma once

#include <string>

namespace win {

class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    virtual int InitInstance() = 0;
    virtual int ExitInstance() = 0;

    // The argument text: the command line without the program's own name.
    const std::string& ArgumentText() const { return m_argumentText; }

    // Runs InitInstance, then ExitInstance, whose value is returned.
    int Run(const char* argumentText);

    // The process's application object (the last one constructed).
    static Application* Current();

private:
    std::string m_argumentText;
};

} // namespace win
