// The preparation sequence.
#include "run/SRun.h"

#include <cstdlib>
#include <ctime>

#include <windows.h>

#include "app/StartupApp.h"
#include "core/SizeReply.h"
#include "log/Logger.h"
#include "log/MessageDisplay.h"
#include "run/LaunchCmd.h"
#include "staging/CopyFiles.h"
#include "sys/EnvCalls.h"
#include "sys/ExeProc.h"
#include "win/Handle.h"

namespace Startup {

namespace {

// A name that cannot be created now will not be created by retrying for ever:
// a missing or read-only temp location fails every attempt.
constexpr int kMaxSetupDirAttempts = 500;

bool OpensForReading(const std::string& path)
{
    win::Handle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return file.IsValid();
}

} // namespace

SRun::SRun(RunFlags* flags)
{
    MakeSetupDir();
    m_startupLocation = EnvCalls::GetModuleDir();
    ::SetCurrentDirectoryA(m_startupLocation.c_str());
    m_flags = flags;
}

SRun::~SRun() = default;

void SRun::MakeSetupDir()
{
    m_setupLoc.clear();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    const std::string temp = theApp.m_tempLocation;
    if (temp.empty())
        return;
    for (int attempt = 0; attempt < kMaxSetupDirAttempts; ++attempt) {
        const std::string dir = temp + "\\_setup" + std::to_string(std::rand());
        if (::CreateDirectoryA(dir.c_str(), nullptr)) {
            m_setupLoc = dir;
            return;
        }
    }
    Logger::Error("Startup::SRun::MakeSetupDir::no staging directory could be created under", temp);
}

bool SRun::Decompress(const std::string& packagePath, const std::string& target)
{
    const auto slash = target.rfind('\\');
    const std::string dir = slash == std::string::npos ? target : target.substr(0, slash);
    if (!EnvCalls::MakeFolderWithParents(dir))
        return false;
    bool started = false;
    ExeProc::ExeandWait("\"" + packagePath + "\" -d \"" + dir + "\"", started);
    // The package's exit code is its own affair; a package that never ran is not.
    return started;
}

bool SRun::Start()
{
    if (m_flags == nullptr)
        return false;

    CCopyFiles engine(m_startupLocation, m_setupLoc, theApp.m_cmdLine);
    const bool namesPackage = engine.HasText("jre") != 0;

    // Between steps: the dialog's cancel request, if there is a dialog.
    auto cancelled = [&](const char* tag, const char* message) {
        if (engine.IsQuiet() || !FlagsLock::Read(*m_flags, &RunFlags::m_cancel))
            return false;
        Logger::Warning(tag, message);
        return true;
    };
    // Every way out once the properties are loaded empties them.
    auto fail = [&] {
        engine.ClearProperties();
        return false;
    };

    Logger::Info("Startup::SRun::Start::setup_loc", m_setupLoc);
    if (m_setupLoc.empty())
        return false;

    const std::string platform = EnvCalls::GetOs();
    Logger::Info("Startup::SRun::Start::platform", platform);

    const std::string iniPath = EnvCalls::ToBackslashes(DataControl::GetSetupData(platform, m_startupLocation));
    if (iniPath.empty())
        return false;
    if (!OpensForReading(iniPath)) {
        Logger::Warning("Startup::SRun::Start::Teldar.ini file is missing or cannot be opened.", iniPath);
        MessageDisplay(kDisplayMessageBox, kMsgJavaMissing, "");
        return false;
    }
    Logger::Info("Startup::SRun::Start::inifile", iniPath);

    if (!engine.GetProperties(iniPath)) {
        MessageDisplay(kDisplayMessageBox, kMsgNoMemory, "");
        return fail();
    }

    const std::string jre = EnvCalls::ToBackslashes(engine.GetProperty(platform, "jre", iniPath));
    const std::string jreTarget = engine.GetProperty(platform, "jretarget", iniPath);
    const std::string packagePath = m_startupLocation + "\\" + jre;
    const std::string unpackTarget = jreTarget.empty() ? m_setupLoc + "\\" + jre : m_setupLoc + "\\" + jreTarget + "\\";

    Logger::Info("Startup::SRun::Start::jre-attribute", static_cast<long>(::GetFileAttributesA(packagePath.c_str())));
    if (!OpensForReading(packagePath)) {
        int code;
        if (namesPackage) {
            Logger::Warning("Startup::SRun::Start::Unable to execute " + packagePath +
                                ": jre.exe is missing or corrupt.",
                            packagePath);
            code = kMsgJavaMissing;
        } else {
            Logger::Warning("Startup::SRun::Start::Missing JAVARUNTIME property in the setup.dat for platform " +
                                platform + ".",
                            packagePath);
            code = kMsgJavaPropertyMissing;
        }
        MessageDisplay(kDisplayMessageBox, code, "");
        return fail();
    }
    Logger::Info("Startup::SRun::Start::jre-location", packagePath);

    // Quoted like the unpack command, so a depot under a folder with blanks works.
    core::SizeReply reply;
    std::int64_t size = ExeProc::JreSize("\"" + packagePath + "\" -z", reply);
    Logger::Info("Startup::SRun::Start::Jresize", size);
    // A negative number, or one beyond any count, says nothing of the room the
    // runtime needs: the package is not one that can be prepared.
    if (reply.status == core::SizeStatus::kNotASize) {
        Logger::Error("Startup::SRun::Start::JreSize::not a size", packagePath + " answered size=" + reply.numberText);
        MessageDisplay(kDisplayMessageBox, kMsgJavaMissing, "");
        return fail();
    }
    if (cancelled("Startup::SRun::Start::JreSize", "Process has been cancelled."))
        return fail();

    // Held at the largest count rather than wrapping: no volume has that much
    // free, so the space check below stops the run.
    size = core::AddSizes(size, engine.WalkThroughTree(iniPath));
    if (cancelled("Startup::SRun::Start::WalkThroughTree", "Process has been cancelled."))
        return fail();
    Logger::Info("Startup::SRun::Start::size", size);

    if (size >= EnvCalls::GetFreeSpace(m_setupLoc)) {
        FlagsLock::Write(*m_flags, &RunFlags::m_nospace, true);
        Logger::Error("Startup::SRun::Start::m_nospace", "Not enough space.");
        return fail();
    }

    if (!Decompress(packagePath, unpackTarget)) {
        Logger::Error("Startup::SRun::Start::Decompress", "Decompress JRE failed.");
        return fail();
    }
    if (cancelled("Startup::SRun::Start::Decompress", "Process has been cancelled while decompressing 1st JRE."))
        return fail();

    engine.CopyPaths();
    if (cancelled("Startup::SRun::Start::CopyPaths", "Process has been cancelled"))
        return fail();

    LaunchCmdParts parts;
    parts.setupLoc = m_setupLoc;
    parts.startupLocation = m_startupLocation;
    parts.launchValue = engine.GetProperty(platform, "launch", iniPath);
    parts.remaining = engine.GetCmdLine();
    parts.console = engine.IsConsole() != 0;
    parts.cleanup = engine.IsCleanup() != 0;
    const std::string cmd = ComposeLaunchCmd(parts);
    if (parts.console)
        Logger::Info("outputparam", "-console");
    else
        Logger::Info("nooutputparam", "-noconsole");
    theApp.SetLaunchCmd(cmd);

    engine.ClearProperties();
    return true;
}

} // namespace Startup
