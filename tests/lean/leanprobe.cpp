// A console program linked with setup.exe's own runtime helpers
// (lean/LeanRuntime.cpp). "faults" prints the lines of the library-fault cases;
// "escape" lets an exception leave main, which must end the process with a
// non-zero exit code.
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "LibraryFaults.h"

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "escape") == 0)
        throw std::bad_alloc();
    if (argc > 1 && std::strcmp(argv[1], "faults") == 0) {
        for (const std::string& line : library_faults::Run(static_cast<std::size_t>(argc + 1)))
            std::fputs((line + "\n").c_str(), stdout);
        return 0;
    }
    return 2;
}
