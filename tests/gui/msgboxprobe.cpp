// msgboxprobe.exe <log file> <kind> <code> <extra> [<command line to parse>...]
// Parses each given command line as a run would (the first parse settles
// "-nomessage"), then calls MessageDisplay once and exits with 0 when it returns.
// The GUI test drives it from Linux, where the box is found and closed.
#include <cstdlib>
#include <cstdio>

#include "config/DataControl.h"
#include "log/Logger.h"
#include "log/MessageDisplay.h"

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: msgboxprobe <log> <kind> <code> <extra> [<cmdline>...]\n");
        return 2;
    }
    Logger::LogFile = argv[1];
    for (int i = 5; i < argc; ++i)
        DataControl parse(argv[i]);
    MessageDisplay(std::atoi(argv[2]), std::atoi(argv[3]), argv[4]);
    return 0;
}
