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

namespace runtimepack {

struct PackageInfo {
    Fault fault = Fault::None;
    std::string at; // the entry the fault was found at, if any
    Layout layout;
    IndexSummary summary;
    std::uint32_t frames = 0; // version 2
};

// Checks the index whole and hands every entry to `each`, in index order;
// reads none of the data.
PackageInfo ListPackage(const std::filesystem::path& package, const std::function<void(const Entry&)>& each);

// Checks the index, then decodes every file and compares its checksum, on
// `threads` threads (version 2), writing nothing.
PackageInfo TestPackage(const std::filesystem::path& package, unsigned threads);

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
