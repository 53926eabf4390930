// The seal manifest's text: one canonical form written, only that form read
// back, and look-ups by any spelling Windows takes for a path.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "core/SealManifest.h"

namespace {

using core::SealedFile;
using core::SealedTree;
using core::SealManifest;

// Checks the seal manifest in three steps: writing a SealManifest to text, reading such text back,
// and looking paths up in the result. The tests start from one deliberately untidy sample, which
// the writer sorts and merges into a twelve-line text; the refusal cases then spoil one thing in
// the sample or in that text. Line numbers in the expected errors therefore depend on the sample,
// and a change to it moves them. The last test stands apart and turns a full path into the
// depot-relative form a manifest uses.
core::Sha256Digest DigestOf(const std::string& bytes)
{
    return core::Sha256Of(bytes.data(), bytes.size());
}

// The digests are of short tags, not of contents with the listed sizes: 70000 goes with the hash
// of the three bytes "jre". That is enough here, as the manifest only carries both facts.
SealManifest Sample()
{
    SealManifest m;
    m.program = "setup.exe";
    // Out of order, and Teldar.ini listed twice (two platforms read it).
    m.files = {{"jre\\jre.exe", 70000, DigestOf("jre")},
               {"Teldar.ini", 120, DigestOf("ini")},
               {"setup.dat", 40, DigestOf("dat")},
               {"Teldar.ini", 120, DigestOf("ini")},
               {"files\\sub\\b.txt", 0, DigestOf("")}};
    // The trees and the names in them are out of order too, and "empty" has no names, to show that
    // a tree without names still gets its line.
    m.trees = {{"files", {"sub\\b.txt", "sub", "a.dll"}}, {"empty", {}}};
    return m;
}

// The sample's text as the writer writes it.
std::string SampleText()
{
    std::string text;
    std::string error;
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns a string.
    EXPECT_TRUE(core::WriteSealManifest(Sample(), text, error)) << error;
    return text;
}

TEST(SealManifest, WritesOneSortedFormAndReadsItBack)
{
    const std::string text = SampleText();
    // Sorted by key (case does not order), the twin written once.
    const auto hex = [](const std::string& bytes) { return core::Sha256Hex(DigestOf(bytes)); };
    // By plain byte values "Teldar.ini" would come first, as 'T' is 0x54 and 'f' is 0x66; the
    // folded key puts it last. Five file records give four lines.
    EXPECT_EQ(text, "bootstrap-seal 1\n"
                    "program setup.exe\n"
                    "file " +
                        hex("") +
                        " 0 files\\sub\\b.txt\n"
                        "file " +
                        hex("jre") +
                        " 70000 jre\\jre.exe\n"
                        "file " +
                        hex("dat") +
                        " 40 setup.dat\n"
                        "file " +
                        hex("ini") +
                        " 120 Teldar.ini\n"
                        "tree empty\n"
                        "tree files\n"
                        "name a.dll\n"
                        "name sub\n"
                        "name sub\\b.txt\n"
                        "end\n");
    SealManifest read;
    std::string error;
    ASSERT_TRUE(core::ReadSealManifest(text, read, error)) << error;
    EXPECT_EQ(read.program, "setup.exe");
    ASSERT_EQ(read.files.size(), 4u);
    EXPECT_EQ(read.files[1], (SealedFile{"jre\\jre.exe", 70000, DigestOf("jre")}));
    EXPECT_EQ(read.trees, (std::vector<SealedTree>{{"empty", {}}, {"files", {"a.dll", "sub", "sub\\b.txt"}}}));
    // Writing what was read must give the same bytes, which shows that reading loses nothing and
    // that the form is stable.
    std::string again;
    ASSERT_TRUE(core::WriteSealManifest(read, again, error));
    EXPECT_EQ(again, text);
}

TEST(SealManifest, WriterRefusesWhatNoRunReads)
{
    const struct {
        const char* name;
        std::string path;
    } kBadPaths[] = {
        {"absolute", "C:\\jre.exe"},
        {"rooted", "\\jre.exe"},
        {"parent", "files\\..\\..\\x"},
        {"dot", ".\\x"},
        {"empty_name", "files\\\\x"},
        {"trailing_separator", "files\\"},
        {"forward_slash", "a/b"},
        {"stream", "a.txt:evil"},
        {"control", "a\tb"},
        {"not_utf8", "a\xff"},
        {"too_long", std::string(1025, 'a')},
        {"empty", ""},
    };
    // Each bad path joins a fresh copy of the good sample, so the refusal can only come from that
    // path.
    for (const auto& bad : kBadPaths) {
        SealManifest m = Sample();
        m.files.push_back({bad.path, 1, {}});
        std::string text, error;
        EXPECT_FALSE(core::WriteSealManifest(m, text, error)) << bad.name;
        EXPECT_NE(error.find("not a path inside the depot"), std::string::npos) << error;
    }
    // One file two ways with different facts: which one a run meets is not
    // the author's choice to leave open.
    SealManifest twins = Sample();
    // Same key as Teldar.ini once case is folded, but with size 121 instead of 120 and another
    // digest. The exact twin in the sample is merged; this one has to fail.
    twins.files.push_back({"TELDAR.INI", 121, DigestOf("other")});
    std::string text, error;
    EXPECT_FALSE(core::WriteSealManifest(twins, text, error));
    EXPECT_NE(error.find("listed twice"), std::string::npos) << error;
    SealManifest treeTwins = Sample();
    // Names inside a tree follow the case rule as well: "A.DLL" collides with "a.dll".
    treeTwins.trees[0].names.push_back("A.DLL");
    EXPECT_FALSE(core::WriteSealManifest(treeTwins, text, error));
    SealManifest badProgram = Sample();
    // The program is a bare file name, so a folder in front of it is refused.
    badProgram.program = "bin\\setup.exe";
    EXPECT_FALSE(core::WriteSealManifest(badProgram, text, error));
}

// A text changed in one way is refused, naming the line.
TEST(SealManifest, ReaderTakesOnlyTheWrittenForm)
{
    const std::string good = SampleText();
    // Changes the first occurrence in a copy of the good text. The check inside catches a pattern
    // that no longer occurs after the sample has changed. The result is returned by value, so it
    // outlives the local string.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    const std::string jreDigest = core::Sha256Hex(DigestOf("jre"));
    const std::string jreLine = "file " + jreDigest + " 70000 jre\\jre.exe\n";
    std::string upper = jreDigest;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const struct {
        const char* name;
        std::string text;
        const char* error;
    } kCases[] = {
        {"other_format", "PK\3\4", "not a seal manifest"},
        {"newer_version", replaced("bootstrap-seal 1", "bootstrap-seal 2"), "line 1: version 2"},
        {"no_program", replaced("program setup.exe\n", ""), "line 2:"},
        {"program_path", replaced("program setup.exe", "program a\\setup.exe"), "line 2:"},
        {"upper_hex", replaced(jreDigest, upper), "line 4: a file's SHA-256"},
        {"short_hex", replaced(jreDigest, jreDigest.substr(1)), "line 4:"},
        {"size_leading_zero", replaced(" 70000 ", " 070000 "), "line 4:"},
        {"size_beyond_int64", replaced(" 70000 ", " 9223372036854775808 "), "line 4:"},
        {"size_negative", replaced(" 70000 ", " -1 "), "line 4:"},
        {"absolute_path", replaced("jre\\jre.exe", "C:\\jre.exe"), "line 4: not a path"},
        {"parent_path", replaced("jre\\jre.exe", "..\\jre.exe"), "line 4: not a path"},
        {"files_out_of_order", replaced("jre\\jre.exe", "zzz.exe"), "line 5: files out of order"},
        {"case_twin", replaced("setup.dat", "JRE\\JRE.EXE"), "line 5: files out of order or listed twice"},
        {"file_after_trees", replaced("tree empty\n", "tree empty\n" + jreLine), "line 8: a file after the trees"},
        {"names_out_of_order", replaced("name a.dll\nname sub\n", "name sub\nname a.dll\n"), "line 10: names out"},
        {"name_twin", replaced("name sub\n", "name A.DLL\n"), "line 10: names out of order or listed twice"},
        {"trees_out_of_order", replaced("tree empty\n", "tree zzz\n"), "line 8: trees out of order"},
        {"unknown_line", replaced("tree empty\n", "link empty\n"), "line 7: a file, tree, name or end"},
        {"crlf", replaced("program setup.exe\n", "program setup.exe\r\n"), "line 2:"},
        {"no_end", good.substr(0, good.size() - 4), "cut short"},
        {"no_last_line_feed", good.substr(0, good.size() - 1), "cut short"},
        {"after_end", good + "file x\n", "text after the end"},
        {"nul_in_path", replaced("setup.dat", std::string("setup\0dat", 9)), "not a path"},
    };
    for (const auto& c : kCases) {
        SealManifest m;
        std::string error;
        EXPECT_FALSE(core::ReadSealManifest(c.text, m, error)) << c.name;
        // Compared as a substring, so the table can give just the line number where the exact
        // wording does not matter.
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
    SealManifest m;
    std::string error;
    EXPECT_FALSE(core::ReadSealManifest(std::string(core::kMaxSealManifestBytes + 1, 'x'), m, error));
}

TEST(SealManifest, FindsAPathByAnySpellingWindowsTakesForIt)
{
    SealManifest m;
    std::string error;
    ASSERT_TRUE(core::ReadSealManifest(SampleText(), m, error)) << error;
    // Besides case, Windows drops dots and spaces at the end of a name, in a folder name as well
    // as in the last one; all four spellings lead to the same record.
    for (const char* spelling : {"jre\\jre.exe", "JRE\\Jre.EXE", "jre\\jre.exe.", "jre.\\jre.exe "}) {
        const SealedFile* file = core::FindSealedFile(m, spelling);
        ASSERT_NE(file, nullptr) << spelling;
        EXPECT_EQ(file->size, 70000u);
    }
    EXPECT_EQ(core::FindSealedFile(m, "jre\\other.exe"), nullptr);
    // A folder that merely occurs in a file's path is not a file record.
    EXPECT_EQ(core::FindSealedFile(m, "jre"), nullptr);
    ASSERT_NE(core::FindSealedTree(m, "FILES"), nullptr);
    EXPECT_EQ(core::FindSealedTree(m, "FILES")->names.size(), 3u);
    // "files\sub" is a name listed in the tree "files", not a tree of its own.
    EXPECT_EQ(core::FindSealedTree(m, "files\\sub"), nullptr);
}

// Where a run reads a file, as a manifest names it: inside the depot only.
TEST(SealManifest, PathInDepot)
{
    // "." and ".." are resolved before the comparison, so "jre\..\setup.dat" is still inside while
    // "..\other" is not. The prefix must end at a whole name: "Z:\depot2" shares the characters of
    // "Z:\depot" but lies outside. The depot folder itself has no relative path and gives none.
    const struct {
        const char* path;
        const char* relative; // null: not in the depot
    } kCases[] = {
        {"Z:\\depot\\Teldar.ini", "Teldar.ini"},
        {"Z:\\depot\\jre\\.\\win\\jre.exe", "jre\\win\\jre.exe"},
        {"Z:\\depot\\jre\\..\\setup.dat", "setup.dat"},
        {"Z:\\depot\\..\\other\\jre.exe", nullptr},
        {"Z:\\depot2\\jre.exe", nullptr},
        {"Z:\\depot", nullptr},
        {"Y:\\depot\\Teldar.ini", nullptr},
        {"Z:\\depot\\a.txt:stream", nullptr},
    };
    for (const auto& c : kCases) {
        const auto relative = core::PathInDepot("Z:\\depot", c.path);
        EXPECT_EQ(relative.has_value(), c.relative != nullptr) << c.path;
        // A mismatch is already reported above; this guard keeps an empty optional or a null
        // expectation from being dereferenced.
        if (relative && c.relative) {
            EXPECT_EQ(*relative, c.relative) << c.path;
        }
    }
}

} // namespace
