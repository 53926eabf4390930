// The version resource of each program the build makes, read back the way
// Explorer's properties and the elevation prompt read it.
#include <gtest/gtest.h>

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"

using namespace testing_support;

namespace {

struct VersionInfo {
    // Set only once the translation has been read, so a program with fixed numbers but no
    // translation still counts as not found.
    bool found = false;
    VS_FIXEDFILEINFO fixed{};
    std::map<std::string, std::string> strings; // of the translation the resource lists first
};

// Loads the whole resource into one buffer and queries it three times: the root block for the
// fixed numbers, the translation list, then each text under the first translation. The pointers
// the queries return lead into that buffer, so everything is copied out before it goes.
VersionInfo ReadVersionInfo(const std::string& path)
{
    VersionInfo info;
    DWORD handle = 0;
    const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (size == 0)
        return info;
    std::vector<char> data(size);
    if (!::GetFileVersionInfoA(path.c_str(), 0, size, data.data()))
        return info;
    void* value = nullptr;
    UINT length = 0;
    // A missing root block does not end the read: the fixed part stays all zero, and the test's
    // number comparison then fails.
    if (::VerQueryValueA(data.data(), "\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO))
        info.fixed = *static_cast<VS_FIXEDFILEINFO*>(value);
    // The length is in bytes here, and one translation takes four: a WORD for the language and a
    // WORD for the code page.
    if (!::VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &value, &length) || length < 4)
        return info;
    const WORD* translation = static_cast<WORD*>(value);
    char block[64];
    // Language 0x0409 with code page 0x04b0 gives "\StringFileInfo\040904b0\", to which each name
    // is appended.
    std::snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
    for (const char* name : {"CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright",
                             "OriginalFilename", "ProductName", "ProductVersion"}) {
        // An absent text gets no map entry, so a comparison of the whole map notices it.
        if (::VerQueryValueA(data.data(), (std::string(block) + name).c_str(), &value, &length) && length > 0)
            info.strings[name] = static_cast<const char*>(value);
    }
    info.found = true;
    return info;
}

struct Program {
    const char* file; // relative to this build's output folder
    const char* description;
    bool otherBuild; // the i686 build's, beside this one
};

// googletest finds this overload by argument-dependent lookup and names the file in its messages
// instead of dumping the struct's bytes.
void PrintTo(const Program& program, std::ostream* out)
{
    *out << program.file;
}

class VersionResource : public testing::TestWithParam<Program> {};

TEST_P(VersionResource, CarriesTheProjectVersionAndItsOwnNames)
{
    const Program& program = GetParam();
    const std::string path = BinDir() + "\\" + program.file;
    // Only the other build's program may be absent. One missing from this build goes on and fails
    // at the assertion on found.
    if (program.otherBuild && !Exists(path))
        GTEST_SKIP() << "the i686 build is not there: " << path;
    const VersionInfo info = ReadVersionInfo(path);
    ASSERT_TRUE(info.found) << path;

    // For "..\i686\setup.exe" this gives "setup.exe", and base becomes "setup". Without a
    // backslash rfind returns npos, and npos + 1 wraps to 0, which keeps the whole name.
    const std::string name = std::string(program.file).substr(std::string(program.file).rfind('\\') + 1);
    const std::string base = name.substr(0, name.rfind('.'));
    EXPECT_EQ(info.strings, (std::map<std::string, std::string>{
                                {"CompanyName", "Vorn"},
                                {"FileDescription", program.description},
                                {"FileVersion", BOOT_VERSION},
                                {"InternalName", base},
                                {"LegalCopyright", "Copyright (C) Vorn. All rights reserved."},
                                {"OriginalFilename", name},
                                {"ProductName", "Vorn Teldar Bootstrap"},
                                {"ProductVersion", BOOT_VERSION},
                            }));

    char numbers[64];
    // Each DWORD packs two 16-bit parts, the higher first: 0x00010002 and 0x00030000 read as
    // "1.2.3". The fourth part is checked on its own below.
    std::snprintf(numbers, sizeof numbers, "%u.%u.%u", HIWORD(info.fixed.dwFileVersionMS),
                  LOWORD(info.fixed.dwFileVersionMS), HIWORD(info.fixed.dwFileVersionLS));
    EXPECT_EQ(numbers, std::string(BOOT_VERSION));
    EXPECT_EQ(LOWORD(info.fixed.dwFileVersionLS), 0);
    EXPECT_EQ(info.fixed.dwProductVersionMS, info.fixed.dwFileVersionMS);
    EXPECT_EQ(info.fixed.dwProductVersionLS, info.fixed.dwFileVersionLS);
    EXPECT_EQ(info.fixed.dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(info.fixed.dwFileFlags & VS_FF_DEBUG, 0u);
}

INSTANTIATE_TEST_SUITE_P(Programs, VersionResource,
                         testing::Values(Program{"setup.exe", "Vorn Teldar Bootstrap", false},
                                         Program{"..\\i686\\setup.exe", "Vorn Teldar Bootstrap", true},
                                         Program{"jrestub.exe", "Stand-in runtime package for tests", false},
                                         Program{"launcherstub.exe", "Stand-in launcher for tests", false},
                                         Program{"depotcheck.exe", "Depot check for setup depots", false},
                                         Program{"tests\\gui\\guirun.exe", "Runner with the full exit code for tests",
                                                 false}),
                         [](const testing::TestParamInfo<Program>& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ within the suite. Keeping the folder makes "i686setupexe"
                             // distinct from "setupexe".
                             std::string name;
                             for (const char* p = info.param.file; *p != '\0'; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

} // namespace
