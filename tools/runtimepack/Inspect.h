// Reading a package file from the packer's side (runtimepack --list and
// --test), in either version, without running its stub: what release
// pipelines and checks do on any host.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Format.h"
#include "Frames.h"
#include "PackageCheck.h"

namespace runtimepack {

// Checks the index whole and hands every entry to `each`, in index order;
// reads none of the data.
PackageInfo ListPackage(const std::filesystem::path& package, const std::function<void(const Entry&)>& each);

// Checks the index, then decodes every file and compares its checksum, on
// `threads` threads (version 2), writing nothing.
PackageInfo TestPackage(const std::filesystem::path& package, unsigned threads);

// Unpacks the package into `folder` (made with its parents) as its own stub
// would, without running it: the index checked whole before anything is
// written, each file checked as it is written, a file that cannot be
// finished removed. On a write failure, `why` holds the system's reason.
PackageInfo ExtractPackage(const std::filesystem::path& package, const std::filesystem::path& folder, unsigned threads,
                           std::string& why);

// Decoding jobs on threads of the C++ library: one per worker and Start.
class StdThreadWorkers : public Workers {
public:
    explicit StdThreadWorkers(unsigned count);
    ~StdThreadWorkers() override;
    unsigned Count() const override { return m_count; }
    void Start(Job job, void* context) override;
    void Wait() override;

private:
    unsigned m_count;
    std::vector<std::thread> m_threads;
};

} // namespace runtimepack
