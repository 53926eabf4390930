// The runtime package unpacked once, for the check, into a scratch folder
// under the temp folder that is removed again: what it brings, and whether
// the launcher is among it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace depotcheck {

struct UnpackedTree {
    bool started = false; // the package ran
    std::string folder;   // where it unpacked
    int files = 0;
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
    const UnpackedTree& Unpack(const std::string& packagePath);

private:
    std::map<std::string, UnpackedTree> m_trees;
    std::string m_root;
};

} // namespace depotcheck
