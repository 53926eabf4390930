// The staging folder: the security it is made with, made and held in one
// call, and the checks that keep an elevated run from writing through links.
// Wine neither keeps nor enforces a folder's security descriptor, so the
// security is checked where it is asked for: at the call that makes the folder.
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "RunState.h"
#include "TestSupport.h"
#include "log/Logger.h"
#include "staging/CopyFiles.h"
#include "staging/HeldFolders.h"
#include "sys/StagingFolder.h"
#include "win/FolderRelative.h"
#include "win/HeldFolder.h"
#include "win/TreeSecurity.h"
#include "win/Utf.h"

using namespace testing_support;

namespace {

const char kUser[] = "S-1-5-21-1000-2000-3000-1001";

// Records what the folder is asked to be made with, and makes it for real.
std::vector<std::string> g_asked;
unsigned long RecordingCreate(const std::string& path, const std::string& sddl, win::Handle& held)
{
    g_asked.push_back(sddl);
    return win::CreateHeldFolder(path, sddl, held);
}

struct SeamScope {
    SeamScope()
    {
        g_asked.clear();
        EnvCalls::g_createHeldFolder = RecordingCreate;
    }
    ~SeamScope() { EnvCalls::g_createHeldFolder = win::CreateHeldFolder; }
};

bool Renames(const std::string& from, const std::string& to)
{
    return ::MoveFileExW(win::ToWide(from).c_str(), win::ToWide(to).c_str(), 0) != FALSE;
}

TEST(StagingFolder, TheSecurityAskedForFollowsTheToken)
{
    const struct {
        win::TokenFacts token;
        const char* sddl;
    } cases[] = {
        // Owned by Administrators, not inherited from the temp folder: the
        // user reads and runs, and an owner of anything inside gains nothing.
        {{true, kUser},
         "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;S-1-5-21-1000-2000-3000-1001)"
         "(A;OICI;0x1200a9;;;OW)"},
        {{true, ""}, "O:BAD:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;OW)"},
        // Not elevated: the user's own full control.
        {{false, kUser}, "D:P(A;OICI;FA;;;S-1-5-21-1000-2000-3000-1001)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"},
        {{false, ""}, ""},
    };
    TempDir dir;
    SeamScope seam;
    int n = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(EnvCalls::StagingFolderSecurity(c.token), c.sddl);
        // The folder is made with exactly that security, through the seam.
        win::Handle held;
        const std::string folder = dir / ("_setup" + std::to_string(n++));
        EXPECT_EQ(EnvCalls::MakeStagingFolder(folder, c.token, held), 0UL) << c.sddl;
        EXPECT_TRUE(held.IsValid());
        ASSERT_FALSE(g_asked.empty());
        EXPECT_EQ(g_asked.back(), c.sddl);
        // The descriptor is one the system accepts: the folder exists.
        EXPECT_TRUE(Exists(folder)) << c.sddl;
    }
}

// A token that may not make Administrators the owner keeps its own default
// owner, and the entries.
unsigned long RefusingOwner(const std::string& path, const std::string& sddl, win::Handle& held)
{
    g_asked.push_back(sddl);
    if (sddl.compare(0, 4, "O:BA") == 0)
        return ERROR_INVALID_OWNER;
    return win::CreateHeldFolder(path, sddl, held);
}

TEST(StagingFolder, AnOwnerTheTokenCannotGiveIsLeftToIt)
{
    TempDir dir;
    SeamScope seam;
    EnvCalls::g_createHeldFolder = RefusingOwner;
    win::Handle held;
    EXPECT_EQ(EnvCalls::MakeStagingFolder(dir / "_setup1", {true, kUser}, held), 0UL);
    ASSERT_EQ(g_asked.size(), 2u);
    EXPECT_EQ("O:BA" + g_asked[1], g_asked[0]);
    EXPECT_TRUE(held.IsValid());
}

TEST(StagingFolder, ANewFolderIsHeldAndAnExistingOneNeverUsed)
{
    TempDir dir;
    const std::string folder = dir / "_setup42";
    win::Handle held;
    ASSERT_EQ(win::CreateHeldFolder(folder, "", held), 0UL);
    EXPECT_TRUE(win::SamePath(win::FinalPathOf(held.Get()), win::LongPathName(folder)));

    // The name is taken: a second making fails, whatever stands there.
    win::Handle again;
    EXPECT_EQ(win::CreateHeldFolder(folder, "", again), static_cast<unsigned long>(ERROR_ALREADY_EXISTS));
    EXPECT_FALSE(again.IsValid());
    WriteFile(dir / "_setup43", "a file");
    EXPECT_EQ(win::CreateHeldFolder(dir / "_setup43", "", again), static_cast<unsigned long>(ERROR_ALREADY_EXISTS));

    // Held, it cannot be renamed away; what is inside can still be written.
    WriteFile(folder + "\\inside.txt", "x");
    EXPECT_FALSE(Renames(folder, dir / "moved"));
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    held.Close();
    EXPECT_TRUE(Renames(folder, dir / "moved"));
}

TEST(StagingFolder, KernelNamesOfPaths)
{
    const struct {
        const wchar_t* path;
        const wchar_t* nt;
    } cases[] = {
        {L"C:\\Temp\\_setup1", L"\\??\\C:\\Temp\\_setup1"},
        {L"\\\\server\\share\\t", L"\\??\\UNC\\server\\share\\t"},
        {L"\\\\?\\C:\\long", L"\\??\\C:\\long"},
        {L"\\\\.\\C:\\x", L"\\??\\C:\\x"},
        {L"Temp\\x", L""},
        {L"C:Temp", L""},
        {L"\\Temp", L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(win::NtPathOf(c.path), c.nt) << win::ToUtf8(c.path);
}

// The names of a target below the staging folder as the system reads them;
// none that the path layer would change, which a create relative to a folder
// would keep as written.
TEST(StagingFolder, NamesBelowTheStagingFolder)
{
    const std::string base = "C:\\stage\\_setup7";
    const struct {
        const char* path;
        std::vector<std::string> names; // empty: refused
    } cases[] = {
        {"\\a\\b\\c.txt", {"a", "b", "c.txt"}},
        {"/a/./b//c.txt", {"a", "b", "c.txt"}},
        {"\\a\\..\\c.txt", {"c.txt"}},
        {"\\a\\c.txt.", {"a", "c.txt"}}, // the last name's trailing dot is the path layer's to drop
        {"\\a \\c.txt", {}},
        {"\\a\\c.txt:stream", {}},
        {"", {}},
        {"\\..\\other", {}},
        {"\\..\\_setup70\\x", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> names;
        const bool below = staging::NamesBelow(base, base + c.path, names);
        EXPECT_EQ(below, !c.names.empty()) << c.path;
        if (below) {
            EXPECT_EQ(names, c.names) << c.path;
        }
    }
}

TEST(StagingFolder, FoldersBelowAreMadeHeldAndChecked)
{
    TempDir dir;
    const std::string base = dir / "_setup7";
    MakeDirs(base);
    staging::HeldFolders folders(base);
    const staging::ReachedFolder abc = folders.Reach({"a", "b", "c"}, win::FolderMaking::kAll);
    EXPECT_EQ(abc.error, 0UL);
    EXPECT_NE(abc.folder, nullptr);
    EXPECT_TRUE(Exists(base + "\\a\\b\\c"));
    // Held: nobody renames a folder away while the run holds it.
    EXPECT_FALSE(::MoveFileExW(win::ToWide(base + "\\a\\b").c_str(), win::ToWide(base + "\\moved").c_str(), 0));
    // Reached again by any case of its names, as the same held folder.
    EXPECT_EQ(folders.Reach({"A", "b", "C"}, win::FolderMaking::kNone).folder, abc.folder);
    // Only the last level, and only when its parents are there.
    EXPECT_EQ(folders.Reach({"x", "y"}, win::FolderMaking::kLastOnly).error,
              static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(Exists(base + "\\x"));
    EXPECT_EQ(folders.Reach({"a", "d"}, win::FolderMaking::kLastOnly).error, 0UL);
    EXPECT_TRUE(Exists(base + "\\a\\d"));
    // A folder made by someone else is checked and held too.
    MakeDirs(base + "\\theirs\\inner");
    EXPECT_EQ(folders.Reach({"theirs", "inner"}, win::FolderMaking::kNone).error, 0UL);
    // A file where a folder should be.
    WriteFile(base + "\\f", "x");
    const staging::ReachedFolder walk = folders.Reach({"f", "g"}, win::FolderMaking::kAll);
    EXPECT_EQ(walk.error, static_cast<unsigned long>(ERROR_PATH_NOT_FOUND));
    EXPECT_TRUE(walk.fileInTheWay);
    EXPECT_EQ(walk.path, win::FullPathName(base) + "\\f");
    // Let go, the folders can be moved again.
    folders.Release();
    EXPECT_TRUE(::MoveFileExW(win::ToWide(base + "\\a\\b").c_str(), win::ToWide(base + "\\moved").c_str(), 0));
}

// A copy is made new in its held folder, or replaces what is there by a
// rename: a read-only file, or a file a later copy names again.
TEST(StagingFolder, CopiesAreMadeInTheirFolderOrReplaceByRename)
{
    TempDir dir;
    const std::string base = dir / "_setup7";
    MakeDirs(base);
    WriteFile(dir / "one.txt", "one");
    WriteFile(dir / "two.txt", "two, longer");
    ASSERT_TRUE(::SetFileAttributesW(win::ToWide(dir / "one.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    staging::HeldFolders folders(base);
    const HANDLE folder = folders.Reach({"d"}, win::FolderMaking::kAll).folder;
    ASSERT_NE(folder, nullptr);
    std::vector<char> buffer;
    EXPECT_EQ(staging::CopyInto(folder, "t.txt", dir / "one.txt", buffer), 0UL);
    EXPECT_EQ(ReadFile(base + "\\d\\t.txt"), "one");
    const DWORD copied = ::GetFileAttributesW(win::ToWide(base + "\\d\\t.txt").c_str());
    EXPECT_TRUE(copied != INVALID_FILE_ATTRIBUTES && (copied & FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(staging::CopyInto(folder, "t.txt", dir / "two.txt", buffer), 0UL);
    EXPECT_EQ(ReadFile(base + "\\d\\t.txt"), "two, longer");
    // A source that is not there leaves nothing behind.
    EXPECT_EQ(staging::CopyInto(folder, "u.txt", dir / "none.txt", buffer),
              static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(Exists(base + "\\d\\u.txt"));
    WIN32_FIND_DATAW spare;
    win::FindHandle find(::FindFirstFileW(win::ToWide(base + "\\d\\~*").c_str(), &spare));
    EXPECT_FALSE(find.IsValid()); // no copy under a name of its own is left
    ::SetFileAttributesW(win::ToWide(dir / "one.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    ::SetFileAttributesW(win::ToWide(base + "\\d\\t.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(StagingFolder, ASealedCopyIsHashedAsItIsWrittenAndKeptOnlyWhenItMatches)
{
    TempDir dir;
    const std::string base = dir / "_setup9";
    MakeDirs(base);
    WriteFile(dir / "src.txt", "the depot's bytes");
    WriteFile(base + "\\t.txt", "an earlier pair's copy");
    staging::HeldFolders folders(base);
    const HANDLE folder = folders.Reach({}, win::FolderMaking::kNone).folder;
    ASSERT_NE(folder, nullptr);
    const auto seal = [](std::string_view text) {
        return core::SealedFile{"src.txt", text.size(), core::Sha256Of(text.data(), text.size())};
    };
    struct Case {
        const char* what;
        core::SealedFile sealed;
        unsigned long error;
    };
    const Case cases[] = {
        {"as sealed", seal("the depot's bytes"), ERROR_SUCCESS},
        {"one byte other", seal("the depot's bytez"), staging::kNotAsSealed},
        {"longer than sealed", seal("the depot's"), staging::kNotAsSealed},
        {"shorter than sealed", seal("the depot's bytes, and more"), staging::kNotAsSealed},
        // The right size with another digest is no match either.
        {"size alone", core::SealedFile{"src.txt", 17, {}}, staging::kNotAsSealed},
    };
    std::vector<char> buffer;
    for (const Case& c : cases) {
        WriteFile(base + "\\t.txt", "an earlier pair's copy");
        EXPECT_EQ(staging::CopyInto(folder, "t.txt", dir / "src.txt", buffer, &c.sealed), c.error) << c.what;
        // A copy that differs is never renamed into place.
        EXPECT_EQ(ReadFile(base + "\\t.txt"), c.error == ERROR_SUCCESS ? "the depot's bytes" : "an earlier pair's copy")
            << c.what;
        EXPECT_EQ(staging::CopySealed(folder, "n.txt", dir / "src.txt", c.sealed, buffer), c.error) << c.what;
        EXPECT_EQ(Exists(base + "\\n.txt"), c.error == ERROR_SUCCESS) << c.what;
        ::DeleteFileW(win::ToWide(base + "\\n.txt").c_str());
    }
    WIN32_FIND_DATAW spare;
    win::FindHandle find(::FindFirstFileW(win::ToWide(base + "\\~*").c_str(), &spare));
    EXPECT_FALSE(find.IsValid());

    // A source another program has open for writing is not copied sealed, as
    // it is unsealed.
    const core::SealedFile sealed = seal("the depot's bytes");
    win::Handle writer(::CreateFileW(win::ToWide(dir / "src.txt").c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(writer.IsValid());
    EXPECT_EQ(staging::CopyInto(folder, "t.txt", dir / "src.txt", buffer, &sealed),
              static_cast<unsigned long>(ERROR_SHARING_VIOLATION));
    EXPECT_EQ(staging::CopyInto(folder, "t.txt", dir / "src.txt", buffer), 0UL);
    writer.Close();

    // The package's copy is held for reading only: nobody writes, replaces
    // or renames it, and a program may still read it.
    ASSERT_EQ(staging::CopySealed(folder, "p.exe", dir / "src.txt", sealed, buffer), 0UL);
    win::Handle held;
    ASSERT_EQ(win::HoldFileIn(folder, "p.exe", held), 0UL);
    const std::string copy = base + "\\p.exe";
    EXPECT_FALSE(::CopyFileW(win::ToWide(dir / "src.txt").c_str(), win::ToWide(copy).c_str(), FALSE));
    EXPECT_FALSE(Renames(copy, base + "\\away.exe"));
    EXPECT_EQ(ReadFile(copy), "the depot's bytes");
}

TEST(StagingFolder, AStagedFileIsHeldAgainstWritingAndReplacing)
{
    TempDir dir;
    const std::string file = dir / "launch.exe";
    WriteFile(file, "the launcher");
    win::Handle held;
    ASSERT_EQ(staging::HoldStagedFile(file, held), staging::HeldFile::kHeld);
    // Neither overwritten nor replaced nor renamed while held.
    WriteFile(dir / "planted.exe", "planted");
    EXPECT_FALSE(::CopyFileW(win::ToWide(dir / "planted.exe").c_str(), win::ToWide(file).c_str(), FALSE));
    EXPECT_FALSE(
        ::MoveFileExW(win::ToWide(dir / "planted.exe").c_str(), win::ToWide(file).c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(Renames(file, dir / "away.exe"));
    // A program may still read it (and the system start it).
    EXPECT_EQ(ReadFile(file), "the launcher");
    held.Close();

    EXPECT_EQ(staging::HoldStagedFile(dir / "missing.exe", held), staging::HeldFile::kMissing);
    // A file with a second name is not one the run staged alone.
    ASSERT_TRUE(::CreateHardLinkW(win::ToWide(dir / "second.exe").c_str(), win::ToWide(file).c_str(), nullptr));
    EXPECT_EQ(staging::HoldStagedFile(file, held), staging::HeldFile::kLinked);
    EXPECT_FALSE(held.IsValid());
}

TEST(StagingFolder, TheLogIsNotWrittenThroughASecondName)
{
    TempDir dir;
    const std::string log = dir / "run.log";
    ResetRunState(log);
    Logger::Info("first", "record");
    EXPECT_NE(ReadFile(log).find("INFO: first=record"), std::string::npos);

    // The log file gains a second name: nothing more is written to it.
    ASSERT_TRUE(::CreateHardLinkW(win::ToWide(dir / "elsewhere.txt").c_str(), win::ToWide(log).c_str(), nullptr));
    Logger::Info("second", "record");
    EXPECT_EQ(ReadFile(log).find("second"), std::string::npos);
    ResetRunState();
}

// What a failed elevated run asks of each object it hands back: the handle's
// object (by the path it reaches), the parts of the descriptor, and the DACL.
struct SetCall {
    std::string path;
    SECURITY_INFORMATION parts;
    std::string dacl;
};
std::vector<SetCall> g_setCalls;

DWORD WINAPI RecordingSet(HANDLE object, SE_OBJECT_TYPE, SECURITY_INFORMATION parts, PSID, PSID, PACL dacl, PACL)
{
    SECURITY_DESCRIPTOR descriptor;
    ::InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    ::SetSecurityDescriptorDacl(&descriptor, TRUE, dacl, FALSE);
    wchar_t* text = nullptr;
    std::string sddl;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(&descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                               &text, nullptr)) {
        sddl = win::ToUtf8(text);
        ::LocalFree(text);
    }
    g_setCalls.push_back({win::FinalPathOf(object), parts, sddl});
    return ERROR_SUCCESS;
}

// Through handles, every object once, each folder's content before the
// folder and the staging folder itself last; folders pass their entries on
// to what is made in them later, files carry them without inheritance.
TEST(StagingFolder, AFailedElevatedRunHandsItsFolderBackChildrenFirst)
{
    TempDir dir;
    ResetRunState(dir / "run.log");
    const std::string top = dir / "_setup7";
    WriteFile(top + "\\a.txt", "a");
    WriteFile(top + "\\sub\\b.txt", "b");
    WriteFile(top + "\\sub\\deep\\c.txt", "c");
    MakeDirs(top + "\\empty");
    win::Handle held(::CreateFileW(win::ToWide(top).c_str(), FILE_LIST_DIRECTORY | SYNCHRONIZE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(held.IsValid());
    const std::string reached = win::FinalPathOf(held.Get());

    g_setCalls.clear();
    win::g_setSecurityInfo = RecordingSet;
    const bool handed = EnvCalls::HandBackStagingFolder(held.Get(), top, {true, kUser});
    win::g_setSecurityInfo = ::SetSecurityInfo;
    EXPECT_TRUE(handed);

    // Protected: asked for through the parts set, checked below.
    const std::string folder = "D:(A;OICI;FA;;;S-1-5-21-1000-2000-3000-1001)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    const std::string file = "D:(A;;FA;;;S-1-5-21-1000-2000-3000-1001)(A;;FA;;;SY)(A;;FA;;;BA)";
    const std::map<std::string, std::string> expected = {
        {"", folder},           {"\\a.txt", file},       {"\\sub", folder},
        {"\\sub\\b.txt", file}, {"\\sub\\deep", folder}, {"\\sub\\deep\\c.txt", file},
        {"\\empty", folder},
    };
    std::map<std::string, std::string> seen;
    std::vector<std::string> order;
    for (const SetCall& call : g_setCalls) {
        ASSERT_EQ(call.path.rfind(reached, 0), 0u) << call.path;
        const std::string relative = call.path.substr(reached.size());
        EXPECT_TRUE(seen.emplace(relative, call.dacl).second) << "set twice: " << relative;
        EXPECT_EQ(call.parts,
                  static_cast<SECURITY_INFORMATION>(DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION));
        order.push_back(relative);
    }
    EXPECT_EQ(seen, expected);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.back(), "") << "the staging folder itself comes last";
    // Every object before the folder that holds it.
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::string parent = order[i].substr(0, order[i].rfind('\\'));
        if (order[i].empty())
            continue;
        const auto at = std::find(order.begin(), order.end(), parent);
        ASSERT_NE(at, order.end()) << parent;
        EXPECT_GT(at - order.begin(), static_cast<std::ptrdiff_t>(i)) << order[i] << " after " << parent;
    }
    const auto records = RecordLines(ReadLogRecords(dir / "run.log"));
    EXPECT_EQ(records, std::vector<std::string>{"INFO: EnvCalls::HandBackStagingFolder::the user's full control of " +
                                                top + "=7 objects"});
    ResetRunState();
}

} // namespace
