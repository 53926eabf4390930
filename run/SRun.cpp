// The preparation sequence.
#include "run/SRun.h"

#include <cstdint>
#include <vector>

#include <windows.h>

#include "config/ConfigKeys.h"
#include "config/DataControl.h"
#include "core/SizeReply.h"
#include "log/Logger.h"
#include "log/MessageDisplay.h"
#include "run/LaunchCmd.h"
#include "run/PackagePlace.h"
#include "staging/CopyFiles.h"
#include "sys/EnvCalls.h"
#include "sys/ExeProc.h"
#include "sys/StagingFolder.h"
#include "win/FolderRelative.h"
#include "win/HeldFolder.h"
#include "win/SystemRandom.h"
#include "win/Utf.h"

namespace Startup {

namespace {

// A name that cannot be created now will not be created by retrying for ever:
// a missing or read-only temp location fails every attempt. Names are drawn
// from 2^32, so others' folders (anyone may make folders in a shared temp
// folder such as C:\Windows\Temp) cannot use them up.
constexpr int kMaxSetupDirAttempts = 500;

// The package's exit code when it could not write the runtime: a full disk,
// or memory ran out.
constexpr int kPackageCannotWrite = 4;

// A file the run cannot do without is missing: a warning, the message (shown
// unless "-nomessage"), and the run stops. The caller has written the error
// record that says what to mend: a failed run's reason is its ERROR record.
bool MissingFile(const std::string& tag, const std::string& path, MessageCode code)
{
    Logger::Warning(tag, path);
    MessageDisplay(kDisplayMessageBox, code, "");
    return false;
}

} // namespace

SRun::StartHook SRun::s_onStart = nullptr;

SRun::SRun(const RunSettings& settings, RunFlags* flags, LaunchCmdSink& sink)
    : m_settings(settings), m_flags(flags), m_sink(sink)
{
    MakeSetupDir();
    m_startupLocation = EnvCalls::GetModuleDir();
    m_inStartupLocation = ::SetCurrentDirectoryW(win::ToWide(m_startupLocation).c_str()) != FALSE;
}

SRun::~SRun()
{
    // The folder is still held only when the run did not hand it to the
    // launcher: the run failed (or threw). An elevated run's folder belongs to
    // Administrators, and the Bootstrap never removes it; the user is given it
    // back to look inside and remove. Nothing elevated uses it afterwards.
    LetPackageGo();
    if (!m_setupHold.IsValid() || !m_token.elevated)
        return;
    try {
        EnvCalls::HandBackStagingFolder(m_setupHold.Get(), m_setupLoc, m_token);
    } catch (...) {
        // Memory ran out for a record: the run's own failure is logged already.
    }
}

void SRun::MakeSetupDir()
{
    m_setupLoc.clear();
    const std::string& temp = m_settings.tempLocation;
    if (temp.empty())
        return;
    m_setupUnusable = temp;
    // Made and opened in one call, with security of its own, and held: what
    // stands at the name afterwards is this folder, and no other process can
    // move it away. A name already taken is never used.
    m_token = EnvCalls::g_tokenFacts();
    for (int attempt = 0; attempt < kMaxSetupDirAttempts; ++attempt) {
        std::uint32_t number = 0;
        unsigned long error = ERROR_SUCCESS;
        if (!win::SystemRandom32(number, error)) {
            Logger::Error("Startup::SRun::MakeSetupDir::no random number for the staging folder's name",
                          static_cast<int>(error));
            return;
        }
        const std::string dir = temp + "\\_setup" + std::to_string(number);
        if (EnvCalls::MakeStagingFolder(dir, m_token, m_setupHold) != ERROR_SUCCESS)
            continue;
        // From here on the run names the folder as its handle reaches it: a
        // link above it can no longer lead the run elsewhere.
        const std::string reached = win::FinalPathOf(m_setupHold.Get());
        const std::string folder = reached.empty() ? dir : reached;
        // FAT and exFAT keep no security: any program of the user could
        // replace what the elevated product will load from there.
        if (m_token.elevated && !EnvCalls::g_volumeKeepsSecurity(m_setupHold.Get())) {
            Logger::Error("Startup::SRun::MakeSetupDir::an elevated run does not stage on a volume that keeps no "
                          "security (FAT, exFAT); give -templocation on a local NTFS volume",
                          folder);
            m_setupHold.Close();
            m_setupUnusable = folder;
            return;
        }
        m_setupLoc = folder;
        return;
    }
    Logger::Error("Startup::SRun::MakeSetupDir::no staging directory could be created under", temp);
}

bool SRun::Decompress(const std::string& packagePath, const std::string& target, staging::HeldFolders& folders)
{
    m_unpackDiskFull = false;
    const std::string dir = UnpackDir(target);
    // The folder is made (or, there already, checked) relative to the held
    // staging folder, level by level, and held until the package has ended:
    // a link or junction would have the package write elsewhere.
    std::vector<std::string> names;
    if (staging::NamesBelow(m_setupLoc, dir, names)) {
        const staging::ReachedFolder made = folders.Reach(names, win::FolderMaking::kAll);
        if (made.error == win::kLinkInTheWay) {
            Logger::Error("Startup::SRun::Decompress::link or junction in the way", made.path);
            MessageDisplay(kDisplayMessageBox, kMsgJavaMissing, "");
            return false;
        }
        if (made.error != ERROR_SUCCESS) {
            Logger::Error("Startup::SRun::Decompress::cannot make the folder " + made.path,
                          static_cast<int>(made.error));
            m_unpackDiskFull = made.error == ERROR_DISK_FULL;
            return false;
        }
    } else if (!win::SamePath(win::FullPathName(dir), win::FullPathName(m_setupLoc))) {
        Logger::Error("Startup::SRun::Decompress::a name Windows would change", dir);
        return false;
    }
    bool started = false;
    const int exitCode = ExeProc::ExeandWait(UnpackCommand(packagePath, dir), started);
    if (!started)
        return false;
    // A package that ends with any other code than 0 has not unpacked the
    // whole runtime (ours: 2 damaged or unsafe, 4 the disk), whatever it wrote.
    if (exitCode != 0) {
        Logger::Error("Startup::SRun::Decompress::exit code", exitCode);
        m_unpackDiskFull = exitCode == kPackageCannotWrite;
        return false;
    }
    return true;
}

void SRun::ShowNoSpace() const
{
    // A volume that filled up ends a quiet run without a box, as the space
    // check's own failure does there.
    MessageDisplay(m_settings.quiet ? kDisplayLogOnly : kDisplayMessageBox, kMsgNoSpace, "");
}

bool SRun::Start()
{
    if (m_flags == nullptr)
        return false;

    // The system temp folder is looked up once more as the copy engine is
    // built: the driver's look-up came before the log was open (unless
    // "-applogloc" led), and the run's log shows the folder here.
    EnvCalls::GetTemp();
    CCopyFiles engine(m_startupLocation, m_setupLoc, m_settings);
    // Every folder below the staging folder is made relative to its handle.
    engine.Folders().UseRoot(m_setupHold.Get());
    // The walk and the copy pass look at the cancel request for every entry.
    engine.SetCancelCheck([this] { return !m_settings.quiet && FlagsLock::Read(*m_flags, &RunFlags::m_cancel); });
    if (s_onStart != nullptr)
        s_onStart();

    // The steps of a run, in order; the first that fails ends it. The engine
    // lists the copies and holds the properties; both go with it.
    return HasStagingFolder() && FindConfiguration() && LoadProperties(engine) && LookUpPackage(engine) &&
           QueryPackageSize() && ListCopies(engine) && CheckSpace() && Unpack(engine) && Copy(engine) &&
           ComposeLaunchCommand(engine);
}

bool SRun::HoldSealed(const std::string& path, bool box)
{
    if (m_seal.Hold(m_startupLocation, path))
        return true;
    if (box)
        MessageDisplay(kDisplayMessageBox, kMsgJavaMissing, "");
    return false;
}

bool SRun::HasStagingFolder() const
{
    Logger::Info("Startup::SRun::Start::setup_loc", m_setupLoc);
    if (!m_setupLoc.empty())
        return true;
    // Why is logged already; the box names the folder that could not be used.
    MessageDisplay(kDisplayMessageBox, kMsgFileMissing, m_setupUnusable);
    return false;
}

// The launch configuration that the setup data file names for this platform.
bool SRun::FindConfiguration()
{
    // The depot is read relative to the program's folder, starting with its
    // setup data file: a folder that cannot be made current, or whose setup
    // data file is beyond the path limit, is no depot the run can read.
    if (!m_inStartupLocation ||
        !staging::FitsPathField(DataControl::SetupDataPath(m_startupLocation, EnvCalls::GetAppName()))) {
        Logger::Error("Startup::SRun::Start::the program's folder cannot be used", m_startupLocation);
        return false;
    }
    m_platform = EnvCalls::GetOs();
    Logger::Info("Startup::SRun::Start::platform", m_platform);

    // A sealed program reads its setup data file only once it is held as sealed.
    const std::string appName = EnvCalls::GetAppName();
    if (!m_seal.Load(appName) || !HoldSealed(DataControl::SetupDataPath(m_startupLocation, appName), false))
        return false;
    m_iniPath = EnvCalls::ToBackslashes(DataControl::GetSetupData(m_platform, m_startupLocation));
    if (m_iniPath.empty())
        return false; // the setup data file was unusable, and logged
    if (!EnvCalls::OpensForReading(m_iniPath)) {
        // A path that ends in the folder's backslash: the setup data file
        // names no launch configuration for this platform (nor in [default]).
        if (m_iniPath.back() == '\\')
            Logger::Error("Startup::SRun::Start::no inifile key for the platform in the setup data file",
                          DataControl::SetupDataPath(m_startupLocation, EnvCalls::GetAppName()) + " [" + m_platform +
                              "]");
        else
            Logger::Error("Startup::SRun::Start::launch configuration is missing or cannot be opened", m_iniPath);
        return MissingFile("Startup::SRun::Start::Teldar.ini file is missing or cannot be opened.", m_iniPath,
                           kMsgJavaMissing);
    }
    if (!HoldSealed(m_iniPath, true))
        return false;
    Logger::Info("Startup::SRun::Start::inifile", m_iniPath);
    return true;
}

bool SRun::LoadProperties(CCopyFiles& engine)
{
    // The master properties file, where the configuration names one that is
    // there or sealed, is held before the properties are read from it.
    if (m_seal.Sealed() &&
        DataControl::IniKeyExists(ConfigKey::kPropertiesSection, ConfigKey::kMasterProp, m_iniPath)) {
        const std::string master =
            DataControl::LocateMaster(EnvCalls::ToBackslashes(DataControl::ReadIniValue(
                                          ConfigKey::kPropertiesSection, ConfigKey::kMasterProp, m_iniPath)),
                                      DataControl::ConfigDir(m_iniPath));
        if ((EnvCalls::OpensForReading(master) || m_seal.Names(m_startupLocation, master)) && !HoldSealed(master, true))
            return false;
    }
    if (engine.GetProperties(m_iniPath))
        return true;
    MessageDisplay(kDisplayMessageBox, kMsgNoMemory, "");
    return false;
}

// The runtime package and where it unpacks to.
bool SRun::LookUpPackage(CCopyFiles& engine)
{
    const std::string jre = EnvCalls::ToBackslashes(engine.GetProperty(m_platform, ConfigKey::kJre, m_iniPath));
    const std::string jreTarget = engine.GetProperty(m_platform, ConfigKey::kJreTarget, m_iniPath);
    if (!KeysWithinBound(engine))
        return false;
    const PackagePlace place = PlacePackage(m_startupLocation, m_setupLoc, jre, jreTarget);
    m_packagePath = place.packagePath;
    m_unpackTarget = place.unpackTarget;

    // The runtime is unpacked into the staging folder, never beside it.
    if (!engine.TargetInsideStaging(place.unpackDir)) {
        Logger::Error("Startup::SRun::Start::unpack target outside the staging folder", place.unpackDir);
        return false;
    }

    Logger::Info("Startup::SRun::Start::jre-attribute",
                 static_cast<long>(::GetFileAttributesW(win::ToWide(m_packagePath).c_str())));
    if (!EnvCalls::OpensForReading(m_packagePath)) {
        // The warnings below speak of a missing package or property; the
        // error says which: the file named is not there, or no "jre" key
        // names one.
        if (jre.empty())
            Logger::Error("Startup::SRun::Start::no jre key for the platform", m_iniPath + " [" + m_platform + "]");
        else
            Logger::Error("Startup::SRun::Start::jre file is missing or cannot be opened.", m_packagePath);
        // The text "jre" anywhere in the arguments counts as naming the package there.
        if (m_settings.cmdLine.find("jre") != std::string::npos)
            return MissingFile("Startup::SRun::Start::Unable to execute " + m_packagePath +
                                   ": jre.exe is missing or corrupt.",
                               m_packagePath, kMsgJavaMissing);
        return MissingFile("Startup::SRun::Start::Missing JAVARUNTIME property in the setup.dat for platform " +
                               m_platform + ".",
                           m_packagePath, kMsgJavaPropertyMissing);
    }
    m_packageRun = m_packagePath;
    if (m_seal.Sealed() && !StagePackage())
        return false;
    Logger::Info("Startup::SRun::Start::jre-location", m_packagePath);
    return true;
}

bool SRun::StagePackage()
{
    // A share may hand the loader other bytes than it handed the reader: a
    // sealed program starts only the copy it hashed, which nobody can change
    // while it is held. Its name is the package's own, marked.
    const std::string name = "~" + m_packagePath.substr(m_packagePath.rfind('\\') + 1);
    if (!m_seal.StageCopy(m_startupLocation, m_packagePath, m_setupHold.Get(), name, m_packageHeld)) {
        MessageDisplay(kDisplayMessageBox, kMsgJavaMissing, "");
        return false;
    }
    m_packageRun = m_setupLoc + "\\" + name;
    Logger::Info("Startup::SRun::Start::jre-copy", m_packageRun);
    return true;
}

void SRun::LetPackageGo()
{
    if (m_packageRun == m_packagePath)
        return; // the depot's own
    // The name in the held staging folder: a link put there since is deleted
    // itself, never what it leads to.
    m_packageHeld.Close();
    ::DeleteFileW(win::ToWide(m_packageRun).c_str());
    m_packageRun = m_packagePath;
}

bool SRun::QueryPackageSize()
{
    core::SizeReply reply;
    long exitCode = 0;
    m_size = ExeProc::JreSize(SizeQueryCommand(m_packageRun), reply, exitCode);
    Logger::Info("Startup::SRun::Start::Jresize", m_size);
    // A package that ran and failed its size query is damaged: its unpack
    // would fail too, after writing part of the runtime. Nothing is unpacked.
    // (One that cannot be run at all answers -1 and goes on to the space check.)
    if (exitCode != 0) {
        Logger::Error("Startup::SRun::Start::JreSize::exit code", static_cast<int>(exitCode));
        MessageDisplay(kDisplayMessageBox, kMsgJavaMissing, "");
        return false;
    }
    // A negative number, or one beyond any count, says nothing of the room the
    // runtime needs: the package is not one that can be prepared.
    if (reply.status == core::SizeStatus::kNotASize) {
        Logger::Error("Startup::SRun::Start::JreSize::not a size",
                      m_packagePath + " answered size=" + reply.numberText);
        MessageDisplay(kDisplayMessageBox, kMsgJavaMissing, "");
        return false;
    }
    return !Cancelled("Startup::SRun::Start::JreSize", "Process has been cancelled.");
}

bool SRun::ListCopies(CCopyFiles& engine)
{
    // Held at the largest count rather than wrapping: no volume has that much
    // free, so the space check stops the run.
    engine.SetSeal(m_seal.Manifest(), m_startupLocation);
    m_size = core::AddSizes(m_size, engine.WalkThroughTree(m_iniPath));
    if (Cancelled("Startup::SRun::Start::WalkThroughTree", "Process has been cancelled.") || !KeysWithinBound(engine))
        return false;
    // The engine has logged each target that would leave the staging folder,
    // and each pair of names in a tree that Windows takes for one file.
    if (engine.TargetOutsideStaging() || engine.NameTwins())
        return false;
    // A link or junction the walk met below the staging folder (logged with
    // its path) leaves part of a tree unlisted: the run must not go on.
    if (!engine.LinkInTheWay().empty())
        return false;
    // A sealed program copies only files its seal names: a copy entry given
    // on the command line, a name added to or missing from a copied folder,
    // or a sealed file that is gone ends the run. What the files hold is
    // compared as they are copied.
    if (!engine.NotAsSealed().empty()) {
        MessageDisplay(kDisplayMessageBox, kMsgFileMissing, engine.NotAsSealed());
        return false;
    }
    for (const CopyNode* node = &engine.Head(); node != nullptr && node != engine.Tail(); node = node->next)
        if (!m_seal.Covers(m_startupLocation, node->source)) {
            MessageDisplay(kDisplayMessageBox, kMsgFileMissing, node->source);
            return false;
        }
    // A tree it could not list whole is told as a file the copy pass could
    // not copy: the launcher must not start with part of it.
    if (!engine.NotListed().empty()) {
        MessageDisplay(kDisplayMessageBox, kMsgFileMissing, engine.NotListed());
        return false;
    }
    Logger::Info("Startup::SRun::Start::size", m_size);
    return true;
}

// The package's unpacked size and the listed files must stay below the free
// space of the staging volume.
bool SRun::CheckSpace()
{
    const std::int64_t free = EnvCalls::GetFreeSpace(m_setupLoc);
    if (m_size < free)
        return true;
    Logger::Info("Startup::SRun::Start::free space", std::to_string(free) + " bytes on the volume of " + m_setupLoc);
    FlagsLock::Write(*m_flags, &RunFlags::m_nospace, true);
    Logger::Error("Startup::SRun::Start::m_nospace", "Not enough space.");
    return false;
}

bool SRun::Unpack(CCopyFiles& engine)
{
    const bool unpacked = Decompress(m_packageRun, m_unpackTarget, engine.Folders());
    // The runtime is there: the staged package is no longer needed.
    LetPackageGo();
    if (!unpacked) {
        Logger::Error("Startup::SRun::Start::Decompress", "Decompress JRE failed.");
        // Told as the copy pass tells the same fault: a full disk as such,
        // anything else as a runtime that is missing or incomplete.
        if (m_unpackDiskFull)
            ShowNoSpace();
        else
            MessageDisplay(kDisplayMessageBox, kMsgJavaMissing, "");
        return false;
    }
    return !Cancelled("Startup::SRun::Start::Decompress", "Process has been cancelled while decompressing 1st JRE.");
}

bool SRun::Copy(CCopyFiles& engine)
{
    const staging::CopyPassResult copied = engine.CopyPaths();
    if (Cancelled("Startup::SRun::Start::CopyPaths", "Process has been cancelled"))
        return false;
    if (copied.Succeeded())
        return true;
    // The pass has logged every pair it could not copy; the launcher must not
    // start with files missing.
    if (copied.diskFull)
        ShowNoSpace();
    else
        MessageDisplay(kDisplayMessageBox, kMsgFileMissing,
                       engine.NotAsSealed().empty() ? copied.firstFailed : engine.NotAsSealed());
    return false;
}

bool SRun::ComposeLaunchCommand(CCopyFiles& engine)
{
    LaunchCmdParts parts;
    parts.setupLoc = m_setupLoc;
    parts.startupLocation = m_startupLocation;
    parts.launchValue = engine.GetProperty(m_platform, ConfigKey::kLaunch, m_iniPath);
    if (!KeysWithinBound(engine))
        return false;
    // The engine's text less the launch keys its look-ups consumed.
    parts.remaining = engine.GetCmdLine();
    parts.console = m_settings.console;
    parts.cleanup = m_settings.cleanup;
    StagingHold hold;
    if (!HoldLauncher(engine, LauncherPath(m_setupLoc, parts.launchValue), hold.launcher))
        return false;
    if (parts.console)
        Logger::Info("outputparam", "-console");
    else
        Logger::Info("nooutputparam", "-noconsole");
    m_sink.SetLaunchCmd(ComposeLaunchCmd(parts));
    hold.folder = std::move(m_setupHold);
    m_sink.KeepStaging(std::move(hold));
    return true;
}

bool SRun::HoldLauncher(CCopyFiles& engine, const std::string& launcher, win::Handle& held) const
{
    const auto refuse = [&launcher](const char* why) {
        Logger::Error(std::string("Startup::SRun::Start::launcher ") + why, launcher);
        MessageDisplay(kDisplayMessageBox, kMsgFileMissing, launcher);
        return false;
    };
    if (!engine.TargetInsideStaging(launcher))
        return refuse("outside the staging folder");
    // Its folders, where they are there, are checked and held as the copy
    // pass holds them.
    std::vector<std::string> names;
    if (staging::NamesBelow(m_setupLoc, staging::DirectoryPart(launcher), names)) {
        const staging::ReachedFolder folders = engine.Folders().Reach(names, win::FolderMaking::kNone);
        if (folders.error == win::kLinkInTheWay) {
            Logger::Error("Startup::SRun::Start::link or junction in the way", folders.path);
            MessageDisplay(kDisplayMessageBox, kMsgFileMissing, folders.path);
            return false;
        }
    }
    const staging::HeldFile file = staging::HoldStagedFile(launcher, held);
    switch (file) {
    case staging::HeldFile::kHeld:
        break;
    case staging::HeldFile::kMissing:
        return true; // the launch reports it, as for any launcher that is not there
    case staging::HeldFile::kInUse:
        return refuse("cannot be held");
    case staging::HeldFile::kLinked:
        return refuse("is a link or has other names");
    case staging::HeldFile::kElsewhere:
        return refuse("is reached elsewhere");
    }
    // A launcher the copy pass staged must still be the depot's, byte for byte.
    if (!engine.SameAsCopied(launcher, held.Get()))
        return refuse("is not the file the run staged");
    return true;
}

bool SRun::KeysWithinBound(const CCopyFiles& engine) const
{
    if (engine.KeyBeyondBound().empty())
        return true;
    MessageDisplay(kDisplayMessageBox, kMsgNoMemory, "");
    return false;
}

bool SRun::Cancelled(const char* tag, const char* message) const
{
    if (m_settings.quiet || !FlagsLock::Read(*m_flags, &RunFlags::m_cancel))
        return false;
    Logger::Warning(tag, message);
    return true;
}

} // namespace Startup
