// Drives the copy engine as the run does (list, then copy) over one tree and
// reports what it listed, how long each step took and the process's peak memory.
// Usage: stage_bench <startup folder> <staging folder> <launch configuration>
#include <windows.h>
#include <psapi.h>

#include <cstdio>

#include "staging/CopyFiles.h"

namespace {

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to, const LARGE_INTEGER& frequency)
{
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(frequency.QuadPart);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: stage_bench <startup folder> <staging folder> <launch configuration>\n");
        return 2;
    }

    LARGE_INTEGER frequency, start, listed, copied;
    ::QueryPerformanceFrequency(&frequency);

    PROCESS_MEMORY_COUNTERS before{};
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &before, sizeof before);

    long long files = 0;
    long long total = 0;
    {
        CCopyFiles copier(argv[1], argv[2], "");
        ::QueryPerformanceCounter(&start);
        total = copier.WalkThroughTree(argv[3]);
        ::QueryPerformanceCounter(&listed);
        copier.CopyPaths();
        ::QueryPerformanceCounter(&copied);
        for (const CopyNode* node = &copier.Head(); node != copier.Tail(); node = node->next)
            ++files;
    }

    PROCESS_MEMORY_COUNTERS after{};
    after.cb = sizeof after;
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), &after, sizeof after)) {
        std::fprintf(stderr, "GetProcessMemoryInfo failed: %lu\n", ::GetLastError());
        return 1;
    }

    std::printf("files=%lld bytes=%lld list_s=%.3f copy_s=%.3f start_ws=%llu peak_ws=%llu\n", files,
                total, Seconds(start, listed, frequency), Seconds(listed, copied, frequency),
                static_cast<unsigned long long>(before.WorkingSetSize),
                static_cast<unsigned long long>(after.PeakWorkingSetSize));
    return 0;
}
