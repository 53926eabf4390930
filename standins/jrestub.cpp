// jrestub.exe: stands in for the depot's self-extracting Java runtime package.
// Copy it into a depot under the package's name (e.g. jre.exe). It speaks the
// package protocol:
//   <path> -z                  prints a line "size=<bytes>" and exits
//   "<path>" -d "<folder>"     unpacks its payload (see StubPayload.h) into the folder
// Every call appends its exact command line to <name>.calls.txt beside it.
// The build packs it as a package's stub (see CMakeLists.txt), so that it also
// ends with a package trailer (of an empty runtime); it unpacks StubPayload.h as before.
//
// Settings: <name>.stub.ini beside it (jre.exe reads jre.stub.ini), section [stub].
// Values take the escapes \n \r \t \\ \xHH.
//   size=<text>          reported size (default: the payload's real size)
//   reply=<text>         the size reply, {size} standing for the size
//                        (default: size={size}\r\n); e.g. size={size} for no line feed
//   before=<text>        written before the reply, before_repeat times (default 1)
//   after=<text>         written after the reply, after_repeat times (default 1)
//   stream=stderr        write to standard error instead of standard output
//   delay_ms=<n>         sleep first (size query and unpack)
//   exit_code=<n>        exit code of both requests (default 0; 4294967295 works)
//   size_exit_code=<n>   exit code of the size query (default: exit_code)
//   unpack_exit_code=<n> exit code of the unpack (default: exit_code)
//   unpack=0             the unpack writes nothing
//   unpack_delay_ms=<n>  the unpack sleeps this long before it writes
//   unpack_files=<n>     the unpack writes the payload's first n files only
//                        (with unpack_exit_code, a package that fails halfway)
//   holder_ms=<n>        the size query first starts a copy of itself that
//                        inherits its handles, its output's included, and
//                        lives on after it: until <name>.release appears
//                        beside it, or n ms at most. The copy writes "started"
//                        and then "ended" to <name>.holder.txt.
// An unknown request exits with 87; a failed write while unpacking with 5.
#include "StubCommon.h"
#include "StubPayload.h"
#include "win/Folder.h"

namespace {

std::string Repeated(const char* textKey, const char* countKey)
{
    const std::string text = stub::Unescape(stub::Setting(textKey));
    const unsigned long count = stub::SettingNumber(countKey, 1);
    std::string out;
    out.reserve(text.size() * count);
    for (unsigned long i = 0; i < count; ++i)
        out += text;
    return out;
}

std::string Replace(std::string text, const std::string& what, const std::string& with)
{
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

std::string TrimRight(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return text;
}

// Where the program's own name ends: after its closing quote when quoted.
size_t AfterProgram(const std::string& cmd)
{
    if (!cmd.empty() && cmd[0] == '"') {
        const auto close = cmd.find('"', 1);
        return close == std::string::npos ? cmd.size() : close + 1;
    }
    return 0;
}

int SizeQuery(unsigned long exitCode)
{
    const std::string size = stub::Setting("size", std::to_string(stub::JrePayloadSize()));
    const std::string reply = Replace(stub::Unescape(stub::Setting("reply", "size={size}\\r\\n")), "{size}", size);
    const HANDLE out = ::GetStdHandle(stub::Setting("stream") == "stderr" ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    stub::WriteAll(out, Repeated("before", "before_repeat") + reply + Repeated("after", "after_repeat"));
    return static_cast<int>(stub::SettingNumber("size_exit_code", exitCode));
}

// A process that holds the package's output open after the package has
// ended, as one that inherited it would.
void StartHolder()
{
    const unsigned long ms = stub::SettingNumber("holder_ms", 0);
    if (ms == 0)
        return;
    std::string cmd = "\"" + stub::SelfPath() + "\" -hold " + std::to_string(ms);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (::CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
        ::CloseHandle(info.hThread);
        ::CloseHandle(info.hProcess);
    }
    // Its first words, so that the package surely ends after it has started.
    const std::string notes = stub::SelfStem() + ".holder.txt";
    for (int i = 0; i < 500 && ::GetFileAttributesA(notes.c_str()) == INVALID_FILE_ATTRIBUTES; ++i)
        ::Sleep(10);
}

int Hold(unsigned long ms)
{
    const std::string notes = stub::SelfStem() + ".holder.txt";
    stub::AppendLine(notes, "started");
    const std::string release = stub::SelfStem() + ".release";
    for (unsigned long waited = 0; waited < ms && ::GetFileAttributesA(release.c_str()) == INVALID_FILE_ATTRIBUTES;
         waited += 20)
        ::Sleep(20);
    stub::AppendLine(notes, "ended");
    return 0;
}

int Unpack(std::string folder, unsigned long exitCode)
{
    folder = TrimRight(folder);
    if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"')
        folder = folder.substr(1, folder.size() - 2);
    if (const unsigned long delay = stub::SettingNumber("unpack_delay_ms", 0))
        ::Sleep(delay);
    if (stub::Setting("unpack") != "0") {
        unsigned long left = stub::SettingNumber("unpack_files", 0xFFFFFFFFul);
        for (const auto& file : stub::JrePayload()) {
            if (left-- == 0)
                break;
            const std::string path = folder + "\\" + file.path;
            win::MakeFolderWithParents(path.substr(0, path.rfind('\\')));
            if (!stub::WriteWhole(path, file.content)) {
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
                return 5;
            }
        }
    }
    return static_cast<int>(stub::SettingNumber("unpack_exit_code", exitCode));
}

} // namespace

int main()
{
    const std::string cmd = stub::CommandLine();
    if (const auto hold = cmd.find(" -hold "); hold != std::string::npos)
        return Hold(std::strtoul(cmd.c_str() + hold + 7, nullptr, 10));
    stub::AppendLine(stub::SelfStem() + ".calls.txt", cmd);

    if (const unsigned long delay = stub::SettingNumber("delay_ms", 0))
        ::Sleep(delay);
    const unsigned long exitCode = stub::SettingNumber("exit_code", 0);

    const std::string trimmed = TrimRight(cmd);
    if (trimmed.size() >= 3 && trimmed.compare(trimmed.size() - 3, 3, " -z") == 0) {
        StartHolder();
        return SizeQuery(exitCode);
    }
    const auto unpack = cmd.find(" -d ", AfterProgram(cmd));
    if (unpack != std::string::npos)
        return Unpack(cmd.substr(unpack + 4), exitCode);

    std::fprintf(stderr, "usage: <package> -z | \"<package>\" -d \"<folder>\"\n");
    return 87;
}
