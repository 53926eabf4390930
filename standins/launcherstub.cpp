// launcherstub.exe: stands in for the product's launcher. Copy it into a depot
// under the launcher's name (e.g. launch.exe). Each run appends its exact command
// line to <name>.calls.txt beside it and writes <name>.result.txt (replaced
// whole, so a reader never sees half of it):
//   cmdline=<GetCommandLineW, verbatim, as UTF-8>
//   cwd=<current directory>
//   show=<the show-window hint it was started with, or "default">
//   argc=<n>               the arguments its C runtime (msvcrt) made of the line
//                          (the wide one; each argument written as UTF-8)
//   argv.<i>=<argument>    for i from 0 to n-1, each verbatim (the tests pass
//                          none with a line break in it)
//   env.<NAME>=<value>     for each variable asked about; "env.<NAME>" alone when unset
//   self.fnv=<hex>         with self_hash=1: FNV-1a (64-bit) of its own program
//                          file, as it started
// and once it has waited, the same again with a last line "ended=<how>"
// (how: "now" without a wait, "file" or "timeout" for wait_file).
//
// Settings: <name>.stub.ini beside it (launch.exe reads launch.stub.ini), section [stub]:
//   env=<NAME>,<NAME>...   variables to report
//   delay_ms=<n>           sleep before ending
//   wait_file=<path>       wait until this file exists (at most wait_timeout_ms)
//   wait_timeout_ms=<n>    default 60000
//   exit_code=<n>          default 0; 4294967295 works
//   self_hash=1            report self.fnv
#include "StubCommon.h"

#include <cstdint>

namespace {

std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Which program this is: a planted one that took the launcher's place reports
// another hash.
std::string SelfHash()
{
    std::uint64_t hash = 14695981039346656037ULL;
    const HANDLE file = ::CreateFileW(win::ToWide(stub::SelfPath()).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "unreadable";
    unsigned char chunk[65536];
    DWORD got = 0;
    while (::ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) {
        for (DWORD i = 0; i < got; ++i) {
            hash ^= chunk[i];
            hash *= 1099511628211ULL;
        }
    }
    ::CloseHandle(file);
    char text[17];
    for (int i = 15; i >= 0; --i) {
        text[i] = "0123456789abcdef"[hash & 15];
        hash >>= 4;
    }
    text[16] = '\0';
    return text;
}

std::string Report(const std::string& cmd, int argc, wchar_t** argv)
{
    std::string report = "cmdline=" + cmd + "\n" + "cwd=" + win::CurrentDirectory() + "\n";

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    ::GetStartupInfoA(&startup);
    report +=
        "show=" +
        ((startup.dwFlags & STARTF_USESHOWWINDOW) ? std::to_string(startup.wShowWindow) : std::string("default")) +
        "\n";

    if (stub::Setting("self_hash") == "1")
        report += "self.fnv=" + SelfHash() + "\n";
    report += "argc=" + std::to_string(argc) + "\n";
    for (int i = 0; i < argc; ++i)
        report += "argv." + std::to_string(i) + "=" + win::ToUtf8(argv[i]) + "\n";

    const std::string names = stub::Setting("env");
    size_t start = 0;
    while (start <= names.size()) {
        const auto comma = names.find_first_of(",;", start);
        const std::string name =
            Trim(names.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        start = comma == std::string::npos ? names.size() + 1 : comma + 1;
        if (name.empty())
            continue;
        const DWORD needed = ::GetEnvironmentVariableA(name.c_str(), nullptr, 0);
        if (needed == 0 && ::GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
            report += "env." + name + "\n";
            continue;
        }
        std::string value(needed, '\0');
        const DWORD length = ::GetEnvironmentVariableA(name.c_str(), value.data(), needed);
        value.resize(length < needed ? length : 0);
        report += "env." + name + "=" + value + "\n";
    }
    return report;
}

void Publish(const std::string& stem, const std::string& content)
{
    const std::string partial = stem + ".result.tmp";
    const std::string result = stem + ".result.txt";
    if (!stub::WriteWhole(partial, content))
        return;
    // A test that is reading the old result at this moment holds it open, and
    // the replace fails until it lets go.
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (::MoveFileExW(win::ToWide(partial).c_str(), win::ToWide(result).c_str(), MOVEFILE_REPLACE_EXISTING))
            return;
        ::Sleep(10);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::string cmd = stub::CommandLine();
    const std::string stem = stub::SelfStem();
    stub::AppendLine(stem + ".calls.txt", cmd);

    const std::string report = Report(cmd, argc, argv);
    Publish(stem, report);

    std::string how = "now";
    if (const unsigned long delay = stub::SettingNumber("delay_ms", 0))
        ::Sleep(delay);
    const std::string waitFile = stub::Setting("wait_file");
    if (!waitFile.empty()) {
        how = "timeout";
        const DWORD limit = stub::SettingNumber("wait_timeout_ms", 60000);
        for (DWORD waited = 0; waited < limit; waited += 20) {
            if (::GetFileAttributesW(win::ToWide(waitFile).c_str()) != INVALID_FILE_ATTRIBUTES) {
                how = "file";
                break;
            }
            ::Sleep(20);
        }
    }
    Publish(stem, report + "ended=" + how + "\n");
    return static_cast<int>(stub::SettingNumber("exit_code", 0));
}
