// The preparation that runs before the product's launcher may start: find the
// launch configuration, size and unpack the Java runtime package, stage the
// configured files, and compose the launcher command.
#pragma once

#include <cstdint>
#include <string>

#include "config/RunSettings.h"
#include "run/DepotSeal.h"
#include "run/LaunchCmdSink.h"
#include "run/RunFlags.h"
#include "run/StagingHold.h"
#include "win/Handle.h"
#include "win/HeldFolder.h"

class CCopyFiles;
namespace staging {
class HeldFolders;
}

namespace Startup {

class SRun {
public:
    // Creates the staging directory under the settings' temp location and makes
    // the program's folder current. The flags block and the sink outlive the run.
    SRun(const RunSettings& settings, RunFlags* flags, LaunchCmdSink& sink);
    // An elevated run that kept its staging folder (it failed) gives the user
    // full control of it first.
    virtual ~SRun();
    SRun(const SRun&) = delete;
    SRun& operator=(const SRun&) = delete;

    // Runs the sequence once; true only when the launcher command was handed over.
    bool Start();

    void MakeSetupDir();
    // Unpacks the package into the folder of `target`, made (or checked) and
    // held in `folders` before the package starts.
    bool Decompress(const std::string& packagePath, const std::string& target, staging::HeldFolders& folders);

    const std::string& SetupLoc() const { return m_setupLoc; }

    // Called by Start once its copy engine is built; tests put one here that
    // plays what no depot can make happen, such as memory running out.
    using StartHook = void (*)();
    static StartHook s_onStart;

private:
    // The steps of Start, in their order. Each writes its own records and
    // answers false when the run must stop there.
    bool HasStagingFolder() const;
    bool FindConfiguration();
    bool LoadProperties(CCopyFiles& engine);
    bool LookUpPackage(CCopyFiles& engine);
    bool QueryPackageSize();
    bool ListCopies(CCopyFiles& engine);
    bool CheckSpace();
    bool Unpack(CCopyFiles& engine);
    bool Copy(CCopyFiles& engine);
    bool ComposeLaunchCommand(CCopyFiles& engine);
    // The no-space message of a volume that filled up while the run wrote.
    void ShowNoSpace() const;
    // Opens the staged launcher without write or delete sharing and checks it
    // is the file this run staged; false (an error record, the box) when it
    // is not. A launcher that is not there is left to the launch to report.
    bool HoldLauncher(CCopyFiles& engine, const std::string& launcher, win::Handle& held) const;

    // The dialog's cancel request, looked at between steps: true (and a warning
    // record) when the run must stop. A quiet run has no dialog and no cancel.
    bool Cancelled(const char* tag, const char* message) const;
    // False, after the "not enough memory" message, when a launch key read so
    // far expanded beyond the bound (its record names it): read as empty it
    // would put the runtime or a copy elsewhere, or end the copy list early.
    bool KeysWithinBound(const CCopyFiles& engine) const;
    // The depot file as its seal has it, then held (the seal logs why not);
    // else the step's box, and false.
    bool HoldSealed(const std::string& path, bool box);
    // A sealed program's package: copied into the staging folder while it is
    // hashed, held, and started from there. False, logged, with the box.
    bool StagePackage();
    // Lets the staged copy of the package go and deletes it, where there is one.
    void LetPackageGo();

    const RunSettings m_settings;
    RunFlags* m_flags = nullptr;
    LaunchCmdSink& m_sink;
    std::string m_startupLocation;
    bool m_inStartupLocation = false; // the program's folder was made current
    std::string m_setupLoc;
    // What the box names when there is no staging folder: the temp location,
    // or the folder that was made and refused.
    std::string m_setupUnusable;
    // The staging folder, open without delete sharing from its making until
    // the driver has started the launcher.
    win::Handle m_setupHold;
    // A sealed program's seal, and the depot files checked with it, held
    // until the run ends.
    DepotSeal m_seal;
    win::TokenFacts m_token;

    // What the steps learn for the later ones.
    std::string m_platform;
    std::string m_iniPath;
    std::string m_packagePath;
    // The package the run starts: the depot's, or a sealed program's copy in
    // the staging folder, held (shared for reading only) until unpacked.
    std::string m_packageRun;
    win::Handle m_packageHeld;
    std::string m_unpackTarget;
    std::int64_t m_size = 0;
    bool m_unpackDiskFull = false; // the failed unpack found the disk full
};

} // namespace Startup
