// The runtime package's verdicts: the file itself (a program of the right
// machine, read whole by the package reader), and with --run-package its size
// query and a trial unpack against its index.
#include "PlatformCheck.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/SizeReply.h"
#include "core/TargetPath.h"
#include "config/ConfigKeys.h"
#include "run/LaunchCmd.h"
#include "sys/EnvCalls.h"
#include "win/Utf.h"

namespace depotcheck {

void PlatformCheck::CheckPackage()
{
    const std::string jre = EnvCalls::ToBackslashes(LaunchKey(ConfigKey::kJre));
    const std::string jreTarget = LaunchKey(ConfigKey::kJreTarget);
    m_place = PlacePackage(m_depot, m_args.staging, jre, jreTarget);
    if (jre.empty()) {
        Add(Level::kError, "jre", "key missing in " + m_section + " and [default]: no runtime package");
        m_packageOk = false;
        return;
    }
    if (!staging::FitsPathField(m_place.packagePath))
        Add(Level::kError, "jre", "path too long (260 characters or more): " + m_place.packagePath);
    if (!EnvCalls::OpensForReading(m_place.packagePath)) {
        Add(Level::kError, "jre", "runtime package not found or cannot be opened: " + m_place.packagePath);
        m_packageOk = false;
        return;
    }
    // The run refuses an unpack folder outside the staging folder, and cannot
    // make one too long to hold files.
    if (!m_engine->TargetInsideStaging(m_place.unpackDir)) {
        Add(Level::kError, "jretarget", "unpack target outside the staging folder: " + m_place.unpackDir);
        m_packageOk = false;
        return;
    }
    if (!staging::FitsFolderPath(m_place.unpackDir))
        Add(Level::kError, "jretarget", "unpack folder too long (248 characters or more): " + m_place.unpackDir);
    Add(Level::kInfo, "jre", "runtime package " + m_place.packagePath + ", unpacked into " + m_place.unpackDir);
    CheckPackageFile();
    if (!m_args.runPackage)
        return;
    const unsigned limit = m_args.timeoutSeconds;
    const ChildRun& size = m_unpacks.SizeQuery(m_place.packagePath, limit);
    if (!NotRun(size, SizeQueryCommand(m_place.packagePath), "for its size query"))
        return;
    m_packageAsked = true;
    const core::SizeReply reply = core::ParseSizeReply(size.output);
    m_packageSize = reply.status == core::SizeStatus::kSize ? reply.value : 0;
    if (size.exitCode != 0)
        Add(Level::kError, "jre",
            "the package's size query exits " + std::to_string(size.exitCode) + ": " + ExitMeaning(size.exitCode));
    else if (reply.status == core::SizeStatus::kNotASize)
        Add(Level::kError, "jre", "the package answered size=" + reply.numberText + ", which is no size");
    else if (m_packageSize == 0)
        Add(Level::kWarning, "jre", "the package's reply holds no size; the space check counts none for it");
    else
        Add(Level::kInfo, "jre", "unpacked size " + std::to_string(m_packageSize) + " bytes");

    // The unpack request as the run makes it, into a scratch folder.
    m_unpacked = &m_unpacks.Unpack(m_place.packagePath, limit);
    if (!NotRun(m_unpacked->run, UnpackCommand(m_place.packagePath, m_place.unpackDir), "to unpack")) {
        m_unpacked = nullptr;
        return;
    }
    Add(Level::kInfo, "jre",
        "unpacks " + std::to_string(m_unpacked->files.size()) + " files, " + std::to_string(m_unpacked->bytes) +
            " bytes (tried in a scratch folder)");
    if (m_unpacked->run.exitCode != 0) {
        Add(Level::kError, "jre",
            "the package's unpack exits " + std::to_string(m_unpacked->run.exitCode) + ": " +
                ExitMeaning(m_unpacked->run.exitCode) + "; a run's unpack fails");
        return;
    }
    CompareWithIndex();
    // A package that unpacks nothing leaves the launcher without a runtime,
    // though the run itself goes on.
    if (m_unpacked->files.empty())
        Add(Level::kError, "jre", "the package unpacks no file: the product would find no runtime");
    else if (reply.status == core::SizeStatus::kSize && m_unpacked->bytes > m_packageSize)
        Add(Level::kWarning, "jre",
            "unpacks " + std::to_string(m_unpacked->bytes) + " bytes, more than the " + std::to_string(m_packageSize) +
                " its reply gives: the space check counts too little");
    // A Linux jlink image packed by mistake unpacks, but no product starts on it.
    if (!m_unpacked->files.empty() &&
        ::GetFileAttributesW(win::ToWide(m_unpacked->folder + "\\bin\\java.exe").c_str()) == INVALID_FILE_ATTRIBUTES)
        Add(Level::kWarning, "jre",
            "the package holds no Windows runtime (no bin\\java.exe): a runtime made by a jlink for another "
            "system? Make it with jlink --module-path <Windows JDK>/jmods");
}

std::string PlatformCheck::ExitMeaning(unsigned long code)
{
    switch (code) {
    case 1:
        return "the package did not take the request";
    case 2:
        return "the package is damaged or unsafe";
    case 3:
        return "the package cannot read itself";
    case 4:
        return "the target cannot be written or memory ran out";
    default:
        return "not one of the package's own exit codes";
    }
}

// False, with a finding, when the child did not run to its end: a package
// this machine cannot start because it lacks a 32-bit side, and one that
// outlasts the limit, are checks not made here, not faults of the depot.
bool PlatformCheck::NotRun(const ChildRun& run, const std::string& command, const std::string& purpose)
{
    if (run.timedOut) {
        Add(Level::kNotChecked, "jre",
            "the package did not end within " + std::to_string(m_args.timeoutSeconds) + " seconds (--timeout) " +
                purpose + " and was ended; a run waits for it without a limit");
        return false;
    }
    if (run.started)
        return true;
    const std::uint16_t machine = ReadFileFacts(m_place.packagePath).header.machine;
    const std::string why = WhyNotStarted(command, machine);
    if (machine == runtimepack::kMachineI386 && m_packageChecked && On64BitSystem())
        Add(Level::kNotChecked, "jre",
            "a 32-bit package, and this machine starts no 32-bit program (" + why + "): " + kCheckIn32Bit);
    else
        Add(Level::kError, "jre", "the package could not be started " + purpose + ": " + command + " (" + why + ")");
    return false;
}

// The unpacked tree against the package's index: every file there with its
// size, and nothing else.
void PlatformCheck::CompareWithIndex()
{
    std::map<std::string, std::int64_t> listed;
    const std::function<void(const runtimepack::Entry&)> each = [&](const runtimepack::Entry& entry) {
        if (entry.kind == runtimepack::kKindFile)
            listed[std::string(entry.path)] = static_cast<std::int64_t>(entry.size);
    };
    ReadPackage(m_place.packagePath, &each);
    std::vector<std::string> missing, extra, sized;
    for (const auto& [path, bytes] : listed) {
        const auto found = m_unpacked->files.find(path);
        if (found == m_unpacked->files.end())
            missing.push_back(path);
        else if (found->second != bytes)
            sized.push_back(path + " (" + std::to_string(found->second) + " of " + std::to_string(bytes) + " bytes)");
    }
    for (const auto& [path, bytes] : m_unpacked->files)
        if (listed.find(path) == listed.end())
            extra.push_back(path);
    const auto some = [](const std::vector<std::string>& names) {
        std::string text;
        for (std::size_t i = 0; i < names.size() && i < 3; ++i)
            text += (i ? ", " : "") + names[i];
        return names.size() > 3 ? text + " and " + std::to_string(names.size() - 3) + " more" : text;
    };
    if (!missing.empty())
        Add(Level::kError, "jre",
            std::to_string(missing.size()) + " files of the package's index not unpacked: " + some(missing));
    if (!sized.empty())
        Add(Level::kError, "jre",
            std::to_string(sized.size()) + " files unpacked with another size than the index gives: " + some(sized));
    if (!extra.empty())
        Add(Level::kError, "jre",
            std::to_string(extra.size()) + " files unpacked that the index does not list: " + some(extra));
}

// The package must be one, for a machine that runs wherever setup.exe does.
void PlatformCheck::CheckPackageFile()
{
    const std::string& path = m_place.packagePath;
    const FileFacts facts = ReadFileFacts(path);
    if (facts.readFailed) {
        Add(Level::kError, "jre", "the package cannot be read: " + path);
        return;
    }
    if (!facts.header.program)
        Add(Level::kError, "jre", "not a runtime package: not a Windows program: " + path);
    else
        CheckPackageWhole(path);
    if (facts.header.certificateTable != 0)
        m_signatures.Check(path, m_iniName, m_section, "jre");
    const runtimepack::ProgramHeader& package = facts.header;
    const runtimepack::ProgramHeader& setupHeader = m_setupFacts.header;
    if (!package.program || !setupHeader.program || package.machine == setupHeader.machine)
        return;
    const std::string packageMachine = MachineName(package.machine);
    const std::string setup = MachineName(setupHeader.machine);
    const bool on32 = setupHeader.machine == runtimepack::kMachineI386 && package.machine == runtimepack::kMachineAmd64;
    const bool packable =
        setupHeader.machine == runtimepack::kMachineI386 || setupHeader.machine == runtimepack::kMachineAmd64;
    // 64-bit Windows runs 32-bit programs: the run works, with a 32-bit
    // package where a 64-bit one was likely meant.
    if (package.machine == runtimepack::kMachineI386 && setupHeader.machine == runtimepack::kMachineAmd64) {
        Add(Level::kWarning, "jre",
            "the package is an i686 program and " + m_args.exeName +
                " an x86_64 one: it runs, as a 32-bit program on the 64-bit Windows that " + m_args.exeName +
                " needs; pack it with --arch x86_64 for a package of its machine: " + path);
        return;
    }
    Add(Level::kError, "jre",
        "the package is an " + packageMachine + " program and " + m_args.exeName + " an " + setup + " one" +
            (on32 ? ": it cannot run on 32-bit Windows, where " + m_args.exeName + " runs" : std::string()) +
            (packable ? "; pack it with --arch " + setup : std::string()) + ": " + path);
}

// The package read whole, as runtimepack --test reads it: the trailer,
// the index, the frame table, every frame decoded and every checksum.
// Once per package file, whichever platforms name it.
void PlatformCheck::CheckPackageWhole(const std::string& path)
{
    const runtimepack::PackageInfo info = ReadPackage(path, nullptr);
    using runtimepack::Fault;
    if (info.fault == Fault::NoTrailer) {
        Add(Level::kError, "jre",
            "not a runtime package: a program without a package trailer (make it with runtimepack): " + path);
    } else if (info.fault == Fault::BadVersion) {
        Add(Level::kError, "jre",
            "not a runtime package: its trailer gives a format version that no packer writes: " + path);
    } else if (info.fault != Fault::None) {
        Add(Level::kError, "jre",
            std::string("the package is damaged: ") + runtimepack::Describe(info.fault) +
                (info.at.empty() ? std::string() : " at " + info.at) +
                (info.twin.empty() ? std::string() : " and " + info.twin) + "; its unpack would fail: " + path);
    } else {
        m_packageChecked = true;
        Add(Level::kInfo, "jre",
            "the package holds " + std::to_string(info.summary.files) + " files, " +
                std::to_string(info.summary.folders) + " folders, " + std::to_string(info.summary.totalSize) +
                " bytes; every frame and checksum sound (format " + std::to_string(info.layout.version) + ")");
    }
}

} // namespace depotcheck
