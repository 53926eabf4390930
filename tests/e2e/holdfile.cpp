// holdfile.exe <file> <release file>
// Opens the file for reading and writing and shares it with nobody, as an
// editor or a virus scanner may hold a file that a depot lists; creates
// "<file>.held" once it holds it, and lets go when the release file exists
// (or after a minute). Exit code 0, or 1 when the file cannot be opened.
#include <windows.h>

#include <string>

#include "win/Handle.h"

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    win::Handle held(::CreateFileA(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!held.IsValid())
        return 1;
    win::Handle marker(::CreateFileA((std::string(argv[1]) + ".held").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    marker.Close();
    for (int i = 0; i < 1200 && ::GetFileAttributesA(argv[2]) == INVALID_FILE_ATTRIBUTES; ++i)
        ::Sleep(50);
    return 0;
}
