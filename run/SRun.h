// The preparation that runs before the product's launcher may start: find the
// launch configuration, size and unpack the Java runtime package, stage the
// configured files, and compose the launcher command.
#pragma once

#include <string>

#include "run/RunFlags.h"

namespace Startup {

class SRun {
public:
    // Creates the staging directory and makes the program's folder current.
    explicit SRun(RunFlags* flags);
    virtual ~SRun();
    SRun(const SRun&) = delete;
    SRun& operator=(const SRun&) = delete;

    // Runs the sequence once; true only when the launcher command was handed over.
    bool Start();

    void MakeSetupDir();
    bool Decompress(const std::string& packagePath, const std::string& target);

    const std::string& SetupLoc() const { return m_setupLoc; }

private:
    std::string m_startupLocation;
    std::string m_setupLoc;
    RunFlags* m_flags = nullptr;
};

} // namespace Startup
