// The runtime package unpacked once, for the check, into a scratch folder
// under the temp folder that is removed again: what it brings, and whether
// the launcher is among it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace depotcheck {

// A child the check started, with a time limit: a package that never ends
// cannot hang the check.
struct ChildRun {
    bool started = false;
    unsigned long startError = 0; // the system's error when it did not start
    bool timedOut = false;        // ended by the check at the limit
    unsigned long exitCode = 0;
    std::string output; // what it wrote to its standard output
};

// Starts the command line, waits at most timeoutSeconds, and ends the child
// (and reads nothing more of it) when it takes longer.
ChildRun RunTimed(const std::string& commandLine, unsigned timeoutSeconds, const std::string& scratchFolder);

struct UnpackedTree {
    ChildRun run;                              // the unpack request as the run makes it
    std::string folder;                        // where it unpacked
    std::map<std::string, std::int64_t> files; // every file found there ('/' between names) and its size
    std::int64_t bytes = 0;
};

// Why a package that did not start cannot be started, for the report: the
// system's error when it is created once more (suspended, and ended at once),
// and, for a 32-bit package (machine, from its header) that this system cannot
// start, that this is why.
std::string WhyNotStarted(const std::string& commandLine, std::uint16_t machine);

class TrialUnpacks {
public:
    TrialUnpacks() = default;
    ~TrialUnpacks();
    TrialUnpacks(const TrialUnpacks&) = delete;
    TrialUnpacks& operator=(const TrialUnpacks&) = delete;

    // The package unpacked with the run's own request; once per package.
    const UnpackedTree& Unpack(const std::string& packagePath, unsigned timeoutSeconds);
    // The size query as the run makes it, within the time limit; once per package.
    const ChildRun& SizeQuery(const std::string& packagePath, unsigned timeoutSeconds);

private:
    bool MakeRoot();

    std::map<std::string, UnpackedTree> m_trees;
    std::map<std::string, ChildRun> m_sizes;
    std::string m_root;
};

} // namespace depotcheck
