// The copy engine against real folders: copy entries from a launch configuration
// written by each test, a depot beside it and a staging folder to copy into.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RunState.h"
#include "TestSupport.h"
#include "core/ParseOptions.h"
#include "staging/CopyFiles.h"
#include "sys/EnvCalls.h"
#include "win/Handle.h"

using testing_support::Exists;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

namespace {

using Pair = std::pair<std::string, std::string>;
using Files = std::map<std::string, std::string>; // relative path -> content

// The depot every test starts from. Sizes: 5, 6, 7, and 1+2+3+4 in the tree.
const Files kDepot = {
    {"a.txt", "alpha"},
    {"b.txt", "bravo!"},
    {"sub\\c.txt", "charlie"},
    {"tree\\1.txt", "1"},
    {"tree\\l1\\2.txt", "22"},
    {"tree\\l1\\l2\\3.txt", "333"},
    {"tree\\l1\\l2\\l3\\4.txt", "4444"},
};

class CopyFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetRunState(log);
        for (const auto& [path, content] : kDepot)
            WriteFile(depot + "\\" + path, content);
        testing_support::MakeDirs(depot + "\\empty");
        // The run's staging folder exists before anything is listed into it.
        testing_support::MakeDirs(stage);
    }
    void TearDown() override
    {
        staging::g_allocateNode = staging::AllocateNode;
        staging::g_findNextFile = ::FindNextFileW;
        ResetRunState();
    }

    // Constructs the engine with the settings of a run settled from this text,
    // the whole text left for its override look-ups, then drops the records of
    // the settling and the construction.
    std::unique_ptr<CCopyFiles> Make(const std::string& cmdLine = "")
    {
        RunSettings settings = SettleRunSettings(core::ParseOptions(cmdLine));
        settings.cmdLine = cmdLine;
        auto copier = std::make_unique<CCopyFiles>(depot, stage, settings);
        ::DeleteFileA(log.c_str());
        return copier;
    }

    // The copy entries go into the section of the running platform.
    void WriteIni(const std::vector<std::string>& lines, const std::string& section = EnvCalls::GetOs())
    {
        std::string text = "[" + section + "]\r\n";
        for (const auto& line : lines)
            text += line + "\r\n";
        WriteFile(ini, text);
    }

    // The pairs of the list, relative to the depot and the staging folder.
    std::vector<Pair> Pairs(const CCopyFiles& copier) const
    {
        std::vector<Pair> pairs;
        for (const CopyNode* node = &copier.Head(); node != copier.Tail(); node = node->next)
            pairs.emplace_back(Relative(node->source, depot), Relative(node->target, stage));
        return pairs;
    }

    static std::string Relative(const std::string& path, const std::string& root)
    {
        return path.rfind(root + "\\", 0) == 0 ? path.substr(root.size() + 1) : "?" + path;
    }

    // Every file under the folder with its content, by relative path.
    static Files FilesUnder(const std::string& folder, const std::string& prefix = "")
    {
        Files files;
        WIN32_FIND_DATAA entry;
        win::FindHandle find(::FindFirstFileA((folder + "\\*").c_str(), &entry));
        if (!find.IsValid())
            return files;
        do {
            const std::string name = entry.cFileName;
            if (name == "." || name == "..")
                continue;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                files.merge(FilesUnder(folder + "\\" + name, prefix + name + "\\"));
            else
                files[prefix + name] = ReadFile(folder + "\\" + name);
        } while (::FindNextFileA(find.Get(), &entry));
        return files;
    }

    std::vector<std::string> Records() const
    {
        return testing_support::RecordLines(testing_support::ReadLogRecords(log));
    }

    TempDir root;
    const std::string depot = root / "depot";
    const std::string stage = root / "stage\\_setup42";
    const std::string ini = root / "launch.ini";
    const std::string log = root / "run.log";
};

struct ListCase {
    const char* name;
    std::vector<std::string> ini;
    std::vector<Pair> pairs; // in list order
    std::int64_t total;
    Files before; // in the staging folder before the copy pass
    Files after;  // all that the staging folder holds after it
};

void PrintTo(const ListCase& c, std::ostream* out)
{
    *out << c.name;
}

class CopyListTest : public CopyFilesTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(CopyListTest, ListsAndCopiesTheEntries)
{
    const ListCase& c = GetParam();
    WriteIni(c.ini);
    auto copier = Make();

    EXPECT_EQ(copier->WalkThroughTree(ini), c.total);
    EXPECT_EQ(Pairs(*copier), c.pairs);

    for (const auto& [path, content] : c.before)
        WriteFile(stage + "\\" + path, content);
    copier->CopyPaths();
    EXPECT_EQ(FilesUnder(stage), c.after);
    // Copying leaves the list as it was.
    EXPECT_EQ(Pairs(*copier), c.pairs);
    EXPECT_EQ(Records(), std::vector<std::string>{});
}

const ListCase kListCases[] = {
    {"NoEntries", {"jre=jre.exe"}, {}, 0, {}, {}},
    {"FileWithoutTarget", {"copy1=a.txt"}, {{"a.txt", "a.txt"}}, 5, {}, {{"a.txt", "alpha"}}},
    {"FileWithTarget",
     {"copy1=a.txt", "copytarget1=renamed.txt"},
     {{"a.txt", "renamed.txt"}},
     5,
     {},
     {{"renamed.txt", "alpha"}}},
    // The copy pass creates the whole missing chain of the target.
    {"ForwardSlashes",
     {"copy1=sub/c.txt", "copytarget1=x/y/z.txt"},
     {{"sub\\c.txt", "x\\y\\z.txt"}},
     7,
     {},
     {{"x\\y\\z.txt", "charlie"}}},
    {"GapEndsTheList",
     {"copy1=a.txt", "copy2=b.txt", "copy4=sub/c.txt"},
     {{"a.txt", "a.txt"}, {"b.txt", "b.txt"}},
     11,
     {},
     {{"a.txt", "alpha"}, {"b.txt", "bravo!"}}},
    {"LaterEntryWinsTheSameTarget",
     {"copy1=a.txt", "copytarget1=t.txt", "copy2=b.txt", "copytarget2=t.txt"},
     {{"a.txt", "t.txt"}, {"b.txt", "t.txt"}},
     11,
     {},
     {{"t.txt", "bravo!"}}},
    {"ExistingTargetIsReplaced",
     {"copy1=a.txt"},
     {{"a.txt", "a.txt"}},
     5,
     {{"a.txt", "an older and longer content"}},
     {{"a.txt", "alpha"}}},
};

INSTANTIATE_TEST_SUITE_P(Entries, CopyListTest, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CopyFilesTest, EmptyDirectoryGetsNoTarget)
{
    WriteIni({"copy1=empty", "copytarget1=dest"});
    auto copier = Make();
    EXPECT_EQ(copier->WalkThroughTree(ini), 0);
    copier->CopyPaths();
    EXPECT_FALSE(Exists(stage + "\\dest"));
    EXPECT_FALSE(Exists(stage + "\\empty"));
}

TEST_F(CopyFilesTest, EntriesFallBackToTheDefaultSection)
{
    WriteFile(ini, "[" + EnvCalls::GetOs() + "]\r\ncopy1=a.txt\r\n[default]\r\ncopytarget1=d.txt\r\ncopy2=b.txt\r\n");
    auto copier = Make();
    EXPECT_EQ(copier->WalkThroughTree(ini), 11);
    EXPECT_EQ(Pairs(*copier), (std::vector<Pair>{{"a.txt", "d.txt"}, {"b.txt", "b.txt"}}));
}

// A tree keeps its structure under the target value, its sizes add up exactly,
// and the walk lists depth-first: every folder's files stand together.
TEST_F(CopyFilesTest, TreeKeepsItsStructureUnderTheTarget)
{
    WriteIni({"copy1=tree", "copytarget1=lib/tree2"});
    auto copier = Make();
    EXPECT_EQ(copier->WalkThroughTree(ini), 1 + 2 + 3 + 4);

    std::vector<Pair> pairs = Pairs(*copier);
    for (const std::string folder : {"tree\\l1\\", "tree\\l1\\l2\\", "tree\\l1\\l2\\l3\\"}) {
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < pairs.size(); ++i)
            if (pairs[i].first.rfind(folder, 0) == 0)
                at.push_back(i);
        ASSERT_FALSE(at.empty()) << folder;
        EXPECT_EQ(at.back() - at.front() + 1, at.size()) << folder;
    }
    std::sort(pairs.begin(), pairs.end());
    EXPECT_EQ(pairs, (std::vector<Pair>{{"tree\\1.txt", "lib\\tree2\\1.txt"},
                                        {"tree\\l1\\2.txt", "lib\\tree2\\l1\\2.txt"},
                                        {"tree\\l1\\l2\\3.txt", "lib\\tree2\\l1\\l2\\3.txt"},
                                        {"tree\\l1\\l2\\l3\\4.txt", "lib\\tree2\\l1\\l2\\l3\\4.txt"}}));

    // The target root did not exist, so the walk's one-level creation made
    // nothing; the copy pass makes every folder on the way.
    EXPECT_FALSE(Exists(stage + "\\lib"));
    copier->CopyPaths();
    for (const auto& [path, content] : kDepot) {
        if (path.rfind("tree\\", 0) == 0) {
            EXPECT_EQ(ReadFile(stage + "\\lib\\tree2" + path.substr(4)), content) << path;
        }
    }
    EXPECT_EQ(Records(), std::vector<std::string>{});
}

// The listing of tree\l1\l2 breaks off as a share's does when it goes away.
BOOL WINAPI ShareGoneInL2(HANDLE find, LPWIN32_FIND_DATAW entry)
{
    if (!::FindNextFileW(find, entry))
        return FALSE;
    const std::wstring name = entry->cFileName;
    if (name == L"3.txt" || name == L"l3") {
        ::SetLastError(ERROR_NETNAME_DELETED);
        return FALSE;
    }
    return TRUE;
}

// A folder whose listing fails leaves the tree not whole: an ERROR naming it
// with the system's code, and the engine reports it so that the run stops.
TEST_F(CopyFilesTest, FolderWhoseListingFailsIsReported)
{
    staging::g_findNextFile = ShareGoneInL2;
    WriteIni({"copy1=tree", "copy2=a.txt"});
    auto copier = Make();
    copier->WalkThroughTree(ini);
    EXPECT_EQ(copier->NotListed(), depot + "\\tree\\l1\\l2");
    EXPECT_EQ(Records(), std::vector<std::string>{"ERROR: CCopyFiles::MovedownTree::folder cannot be listed " + depot +
                                                  "\\tree\\l1\\l2=" + std::to_string(ERROR_NETNAME_DELETED)});

    // A whole walk reports nothing.
    staging::g_findNextFile = ::FindNextFileW;
    auto whole = Make();
    whole->WalkThroughTree(ini);
    EXPECT_EQ(whole->NotListed(), "");
}

TEST_F(CopyFilesTest, WalkCreatesSubfoldersWhoseParentTargetExists)
{
    testing_support::MakeDirs(depot + "\\tree\\hollow");
    testing_support::MakeDirs(stage + "\\tree");
    WriteIni({"copy1=tree"});
    auto copier = Make();
    copier->WalkThroughTree(ini);

    // One level at a time, depth-first: each level's parent was made just before.
    EXPECT_TRUE(Exists(stage + "\\tree\\hollow"));
    EXPECT_TRUE(Exists(stage + "\\tree\\l1\\l2\\l3"));
    EXPECT_FALSE(Exists(stage + "\\tree\\1.txt"));
}

TEST_F(CopyFilesTest, MissingSourceIsLoggedAndTheNextEntryRead)
{
    WriteIni({"copy1=missing", "copy2=a.txt"});
    auto copier = Make();
    EXPECT_EQ(copier->WalkThroughTree(ini), 5);
    EXPECT_EQ(Pairs(*copier), (std::vector<Pair>{{"a.txt", "a.txt"}}));
    EXPECT_EQ(Records(), (std::vector<std::string>{
                             "WARNING: CCopyFiles::WalkThroughTree::source not found " + depot +
                                 "\\missing=" + std::to_string(ERROR_FILE_NOT_FOUND),
                             "INFO: CCopyFiles::MovedownTree::failed to find first file in the directory.=" + depot +
                                 "\\missing\\*",
                             "INFO: CCopyFiles::MovedownTree::return code.=" + std::to_string(ERROR_PATH_NOT_FOUND)}));
}

// An empty value reads as one blank: the entry is walked as the folder " ",
// which does not exist, and the list goes on.
TEST_F(CopyFilesTest, EntryWithEmptyValueDoesNotEndTheList)
{
    WriteIni({"copy1=a.txt", "copy2=", "copy3=b.txt"});
    auto copier = Make();
    EXPECT_EQ(copier->WalkThroughTree(ini), 11);
    EXPECT_EQ(Pairs(*copier), (std::vector<Pair>{{"a.txt", "a.txt"}, {"b.txt", "b.txt"}}));
    EXPECT_EQ(Records(),
              (std::vector<std::string>{
                  "INFO: CCopyFiles::MovedownTree::failed to find first file in the directory.=" + depot + "\\ \\*",
                  "INFO: CCopyFiles::MovedownTree::return code.=" + std::to_string(ERROR_PATH_NOT_FOUND)}));
}

// Another program holds the file and shares it with nobody: it is left out
// with a warning naming it and the system's code, and the list goes on.
TEST_F(CopyFilesTest, FileHeldWithoutSharingIsLeftOutWithAWarning)
{
    WriteFile(depot + "\\locked.txt", "locked");
    win::Handle holder(::CreateFileA((depot + "\\locked.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder.IsValid());

    WriteIni({"copy1=locked.txt", "copy2=a.txt"});
    auto copier = Make();
    EXPECT_EQ(copier->WalkThroughTree(ini), 5);
    EXPECT_EQ(Pairs(*copier), (std::vector<Pair>{{"a.txt", "a.txt"}}));
    EXPECT_EQ(Records(), std::vector<std::string>{"WARNING: CCopyFiles::BuildCopyList::source cannot be opened " +
                                                  depot + "\\locked.txt=" + std::to_string(ERROR_SHARING_VIOLATION)});
}

// Paths that do not fit a 260-character field are left out with an ERROR
// record naming them; everything else is listed and copied.
TEST_F(CopyFilesTest, OverlongPathsAreLeftOutWithARecord)
{
    const std::string longTarget(260 - stage.size(), 'x'); // stage + "\" + it: 261 characters
    const std::string longSource(260 - depot.size(), 's'); // depot + "\" + it + "\*": 263
    WriteIni({"copy1=a.txt", "copytarget1=" + longTarget, "copy2=b.txt", "copy3=" + longSource, "copy4=sub/c.txt"});
    auto copier = Make();

    EXPECT_EQ(copier->WalkThroughTree(ini), 6 + 7);
    EXPECT_EQ(Pairs(*copier), (std::vector<Pair>{{"b.txt", "b.txt"}, {"sub\\c.txt", "sub\\c.txt"}}));
    EXPECT_EQ(Records(), (std::vector<std::string>{
                             "ERROR: CCopyFiles::BuildCopyList::path too long=" + stage + "\\" + longTarget,
                             "ERROR: CCopyFiles::MovedownTree::path too long=" + depot + "\\" + longSource + "\\*",
                         }));

    copier->CopyPaths();
    EXPECT_EQ(ReadFile(stage + "\\b.txt"), "bravo!");
    EXPECT_EQ(ReadFile(stage + "\\sub\\c.txt"), "charlie");
}

// In a tree, a subfolder whose target folder cannot be created (247
// characters at most) is left out whole, its files uncounted, while its
// siblings are listed. The same holds for the tree's own target folder.
TEST_F(CopyFilesTest, SubfolderTargetsBeyondTheFolderLimitAreLeftOut)
{
    for (const std::size_t length : {247u, 248u, 259u, 264u}) {
        SCOPED_TRACE(length);
        testing_support::ClearFolder(stage);
        testing_support::RemoveTree(depot + "\\wide");
        const std::string folder(length - stage.size() - 1 - 5, 'f'); // stage\wide\<folder>
        WriteFile(depot + "\\wide\\s", "s");
        WriteFile(depot + "\\wide\\" + folder + "\\g", "gg");
        WriteIni({"copy1=wide"});
        auto copier = Make();
        const std::string target = stage + "\\wide\\" + folder;
        ASSERT_EQ(target.size(), length);
        if (length < 248) {
            EXPECT_EQ(copier->WalkThroughTree(ini), 1 + 2);
            EXPECT_EQ(Pairs(*copier).size(), 2u);
            EXPECT_EQ(Records(), std::vector<std::string>{});
        } else {
            EXPECT_EQ(copier->WalkThroughTree(ini), 1);
            EXPECT_EQ(Pairs(*copier), (std::vector<Pair>{{"wide\\s", "wide\\s"}}));
            EXPECT_EQ(Records(), std::vector<std::string>{"ERROR: CCopyFiles::WalkEntry::path too long=" + target});
        }
    }

    testing_support::RemoveTree(depot + "\\wide");
    WriteFile(depot + "\\wide\\f", "f");
    const std::string treeTarget(248 - stage.size() - 1, 't');
    WriteIni({"copy1=wide", "copytarget1=" + treeTarget, "copy2=a.txt"});
    auto copier = Make();
    EXPECT_EQ(copier->WalkThroughTree(ini), 5);
    EXPECT_EQ(Pairs(*copier), (std::vector<Pair>{{"a.txt", "a.txt"}}));
    EXPECT_EQ(Records(), (std::vector<std::string>{"ERROR: CCopyFiles::MovedownTree::path too long=" + stage + "\\" +
                                                   treeTarget}));
}

// A file inside a tree whose source path is too long for the attribute query
// (the depot's path is the longer one) is left out with a record naming it;
// no folder of its name appears in the staging folder.
TEST_F(CopyFilesTest, OverlongSourceInATreeIsLeftOutAsAFile)
{
    const std::string longDepot = root / std::string(120, 'D');
    const std::string name(270 - longDepot.size() - 6, 'n'); // longDepot\tree\<name>: 270
    const std::string longFile = longDepot + "\\tree\\" + name;
    testing_support::WriteLongFile(longFile, "long");
    WriteFile(longDepot + "\\tree\\short.txt", "short");
    WriteIni({"copy1=tree"});
    {
        CCopyFiles copier(longDepot, stage, SettleRunSettings(core::ParseOptions("")));
        ::DeleteFileA(log.c_str());
        EXPECT_EQ(copier.WalkThroughTree(ini), 5);
        ASSERT_EQ(Pairs(copier).size(), 1u);
        EXPECT_EQ(std::string(copier.Head().target), stage + "\\tree\\short.txt");
        EXPECT_EQ(Records(), std::vector<std::string>{"ERROR: CCopyFiles::WalkEntry::path too long=" + longFile});
        EXPECT_TRUE(copier.CopyPaths().Succeeded());
    }
    EXPECT_EQ(FilesUnder(stage), (Files{{"tree\\short.txt", "short"}}));
    testing_support::DeleteLongFile(longFile);
}

// "-copy1 <path>" wins over the file and leaves the command line; the parse's
// cuts are undone, so the object still holds the rest of the full text.
TEST_F(CopyFilesTest, CommandLineOverridesACopyKey)
{
    WriteIni({"copy1=a.txt", "copy2=sub/c.txt"});
    auto copier = Make("-wait -copy1 b.txt");
    EXPECT_EQ(copier->IsWait(), 1);
    EXPECT_EQ(copier->WalkThroughTree(ini), 6 + 7);
    EXPECT_EQ(Pairs(*copier), (std::vector<Pair>{{"b.txt", "b.txt"}, {"sub\\c.txt", "sub\\c.txt"}}));
    EXPECT_EQ(copier->GetCmdLine(), "-wait");
}

int g_allocations = 0;

// A record that cannot be allocated: the file is not listed but its size counts,
// and the next pair takes the unlisted record's place.
TEST_F(CopyFilesTest, RecordThatCannotBeAllocated)
{
    g_allocations = 0;
    staging::g_allocateNode = [] { return ++g_allocations == 1 ? nullptr : staging::AllocateNode(); };
    WriteIni({"copy1=a.txt", "copy2=b.txt"});
    auto copier = Make();
    EXPECT_EQ(copier->WalkThroughTree(ini), 11);
    EXPECT_EQ(Pairs(*copier), (std::vector<Pair>{{"b.txt", "b.txt"}}));
    EXPECT_EQ(Records(), (std::vector<std::string>{"ERROR: BuildCopyList=System does not have enough space."}));
    copier->CopyPaths();
    EXPECT_FALSE(Exists(stage + "\\a.txt"));
    EXPECT_EQ(ReadFile(stage + "\\b.txt"), "bravo!");
}

TEST_F(CopyFilesTest, EntriesStopAtNumber999)
{
    std::vector<std::string> lines;
    for (int n = 1; n <= 1000; ++n)
        lines.push_back("copy" + std::to_string(n) + "=a.txt");
    WriteIni(lines);
    auto copier = Make();
    EXPECT_EQ(copier->WalkThroughTree(ini), 999 * 5);
    EXPECT_EQ(Pairs(*copier).size(), 999u);
}

// Every pair that fails is logged with its target and the system's code,
// the pass goes on to the end of the list, and the result names the first.
TEST_F(CopyFilesTest, CopyPassLogsEveryFailureAndGoesOn)
{
    WriteIni({"copy1=a.txt", "copytarget1=blocker/a.txt", "copy2=b.txt", "copytarget2=file/x/b.txt", "copy3=sub/c.txt",
              "copytarget3=c.txt"});
    auto copier = Make();
    copier->WalkThroughTree(ini);
    ASSERT_EQ(Pairs(*copier).size(), 3u);
    WriteFile(stage + "\\blocker", "a file where a folder should be");
    WriteFile(stage + "\\file", "a file where a parent folder should be");

    const staging::CopyPassResult result = copier->CopyPaths();
    EXPECT_EQ(result.failures, 2);
    EXPECT_EQ(result.firstFailed, stage + "\\blocker\\a.txt");
    EXPECT_FALSE(result.diskFull);
    EXPECT_FALSE(result.cancelled);
    EXPECT_FALSE(result.Succeeded());
    EXPECT_EQ(ReadFile(stage + "\\c.txt"), "charlie");
    EXPECT_EQ(Records(), (std::vector<std::string>{
                             "ERROR: CCopyFiles::CopyPaths::cannot copy to " + stage +
                                 "\\blocker\\a.txt=" + std::to_string(ERROR_PATH_NOT_FOUND),
                             "ERROR: CCopyFiles::CopyPaths::cannot create the folder of " + stage +
                                 "\\file\\x\\b.txt=" + std::to_string(ERROR_PATH_NOT_FOUND),
                         }));
}

// A copy takes its source's read-only attribute; a later pair for the same
// target still replaces it.
TEST_F(CopyFilesTest, LaterPairReplacesAReadOnlyCopy)
{
    WriteFile(depot + "\\ro.txt", "read only");
    ASSERT_TRUE(::SetFileAttributesA((depot + "\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY));
    WriteIni({"copy1=ro.txt", "copytarget1=t.txt", "copy2=b.txt", "copytarget2=t.txt"});
    auto copier = Make();
    copier->WalkThroughTree(ini);
    EXPECT_TRUE(copier->CopyPaths().Succeeded());
    EXPECT_EQ(ReadFile(stage + "\\t.txt"), "bravo!");
    EXPECT_EQ(Records(), std::vector<std::string>{});
    ::SetFileAttributesA((depot + "\\ro.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    ::SetFileAttributesA((stage + "\\t.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// The walk and the copy pass ask the cancel check for every entry and pair
// and stop at the first yes.
TEST_F(CopyFilesTest, CancelStopsTheWalkAndTheCopyPass)
{
    for (int n = 0; n < 60; ++n)
        WriteFile(depot + "\\many\\d" + std::to_string(n % 3) + "\\f" + std::to_string(n), "x");
    WriteIni({"copy1=many", "copy2=a.txt"});

    for (const int allowed : {0, 1, 10, 40}) {
        SCOPED_TRACE(allowed);
        testing_support::ClearFolder(stage);
        auto copier = Make();
        int asked = 0;
        copier->SetCancelCheck([&] { return ++asked > allowed; });
        const std::int64_t total = copier->WalkThroughTree(ini);
        // One question per entry ("." and ".." included), then the stop.
        EXPECT_EQ(asked, allowed + 1);
        EXPECT_LT(total, 60 + 5);
        EXPECT_LE(Pairs(*copier).size(), static_cast<std::size_t>(allowed));
        // The answer stands: the copy pass copies nothing more.
        const auto result = copier->CopyPaths();
        EXPECT_EQ(result.cancelled, !Pairs(*copier).empty());
        EXPECT_EQ(FilesUnder(stage).size(), 0u);
    }

    // A pass cancelled after some pairs has copied exactly those.
    testing_support::ClearFolder(stage);
    auto copier = Make();
    EXPECT_EQ(copier->WalkThroughTree(ini), 60 + 5);
    int asked = 0;
    copier->SetCancelCheck([&] { return ++asked > 25; });
    const auto result = copier->CopyPaths();
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.Succeeded());
    EXPECT_EQ(result.failures, 0);
    EXPECT_EQ(FilesUnder(stage).size(), 25u);
}

// A target that leaves the staging folder is not listed and nothing is made
// for it; the engine reports it. Sources may lie anywhere.
TEST_F(CopyFilesTest, TargetsMustStayInsideTheStagingFolder)
{
    WriteIni({"copy1=a.txt", "copytarget1=../../escaped.txt", "copy2=tree", "copytarget2=x/../../up", "copy3=b.txt",
              "copytarget3=sub/../kept.txt", "copy4=../depot/sub/c.txt", "copytarget4=c.txt", "copy5=../depot/a.txt"});
    auto copier = Make();
    EXPECT_EQ(copier->WalkThroughTree(ini), 6 + 7);
    EXPECT_TRUE(copier->TargetOutsideStaging());
    EXPECT_EQ(Pairs(*copier), (std::vector<Pair>{{"b.txt", "sub\\..\\kept.txt"}, {"..\\depot\\sub\\c.txt", "c.txt"}}));
    EXPECT_EQ(
        Records(),
        (std::vector<std::string>{
            "ERROR: CCopyFiles::WalkThroughTree::target outside the staging folder=" + stage + "\\..\\..\\escaped.txt",
            "ERROR: CCopyFiles::WalkThroughTree::target outside the staging folder=" + stage + "\\x\\..\\..\\up",
            "ERROR: CCopyFiles::WalkThroughTree::target outside the staging folder=" + stage + "\\..\\depot\\a.txt",
        }));
    EXPECT_TRUE(copier->CopyPaths().Succeeded());
    EXPECT_EQ(FilesUnder(stage), (Files{{"kept.txt", "bravo!"}, {"c.txt", "charlie"}}));
    EXPECT_FALSE(Exists(root / "escaped.txt"));
    EXPECT_FALSE(Exists(root / "up"));
}

TEST(CopyFilesText, DirectoryPart)
{
    const struct {
        const char* path;
        const char* directory;
    } cases[] = {
        {"C:\\stage\\a.txt", "C:\\stage"},
        {"C:\\stage\\x\\", "C:\\stage\\x"},
        {"C:\\a.txt", "C:"},
        {"a.txt", ""},
        {"", ""},
        {"\\\\server\\share\\f", "\\\\server\\share"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(staging::DirectoryPart(c.path), c.directory) << c.path;
}

} // namespace
