// The depot check's portable parts: what a program file's bytes say (machine,
// package trailer, signed or not), the JSON of a report, and the requests of
// its command line.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CheckArgs.h"
#include "ProgramFacts.h"
#include "Report.h"

using namespace depotcheck;

namespace {

void Put16(std::string& bytes, std::size_t at, std::uint16_t value)
{
    for (int i = 0; i < 2; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

void Put32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

constexpr std::size_t kPeAt = 0x40;

std::size_t DirectoriesAt(bool pe32Plus)
{
    return kPeAt + 4 + 20 + (pe32Plus ? 112 : 96);
}

// A Windows program's headers (16 data directories, none set) and a body.
std::string Program(std::uint16_t machine, bool pe32Plus = false)
{
    std::string bytes(kPeAt, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    Put32(bytes, 0x3c, kPeAt);
    bytes += std::string("PE\0\0", 4);
    std::string coff(20, '\0');
    const std::size_t optionalSize = (pe32Plus ? 112 : 96) + 16 * 8;
    Put16(coff, 0, machine);
    Put16(coff, 16, static_cast<std::uint16_t>(optionalSize));
    std::string optional(optionalSize, '\0');
    Put16(optional, 0, pe32Plus ? 0x20b : 0x10b);
    Put32(optional, (pe32Plus ? 112 : 96) - 4, 16);
    return bytes + coff + optional + std::string(100, 'c');
}

// A package trailer as the packer writes it: lengths, checksum, version, magic.
std::string WithTrailer(std::string bytes, std::uint32_t version)
{
    std::string trailer(32, '\0');
    Put32(trailer, 20, version);
    trailer.replace(24, 8, "RTPKTAIL");
    return bytes + std::string(40, 'd') + trailer;
}

// A certificate table after `padding` zero bytes, named by the security directory.
std::string Signed(std::string bytes, bool pe32Plus, std::size_t padding, char paddingByte = '\0')
{
    bytes += std::string(padding, paddingByte);
    const std::size_t table = bytes.size();
    bytes += std::string(48, 's');
    Put32(bytes, DirectoriesAt(pe32Plus) + 4 * 8, static_cast<std::uint32_t>(table));
    Put32(bytes, DirectoriesAt(pe32Plus) + 4 * 8 + 4, 48);
    return bytes;
}

// Reads the facts of the first `size` bytes; any read outside them fails the test.
ProgramFacts FactsOf(const std::string& bytes, std::size_t size)
{
    return ReadProgramFacts(size, [&](std::uint64_t offset, unsigned char* buffer, std::size_t length) {
        EXPECT_TRUE(offset <= size && length <= size - offset) << "read " << length << " at " << offset;
        if (offset > size || length > size - offset)
            return false;
        bytes.copy(reinterpret_cast<char*>(buffer), length, static_cast<std::size_t>(offset));
        return true;
    });
}

ProgramFacts FactsOf(const std::string& bytes)
{
    return FactsOf(bytes, bytes.size());
}

struct FactsCase {
    const char* name;
    std::string bytes;
    bool program;
    std::uint16_t machine;
    bool trailer;
    std::uint32_t version;
};

TEST(ProgramFacts, MachineTrailerAndVersion)
{
    const FactsCase cases[] = {
        {"empty", "", false, 0, false, 0},
        {"text", "not a program, though named jre.exe\r\n", false, 0, false, 0},
        {"text with a trailer", WithTrailer("text", 1), false, 0, true, 1},
        {"i686 program", Program(kMachineI386), true, kMachineI386, false, 0},
        {"x86_64 program", Program(kMachineAmd64, true), true, kMachineAmd64, false, 0},
        {"version 1 package", WithTrailer(Program(kMachineI386), 1), true, kMachineI386, true, 1},
        {"version 2 package", WithTrailer(Program(kMachineAmd64, true), 2), true, kMachineAmd64, true, 2},
        {"a newer version", WithTrailer(Program(kMachineI386), 7), true, kMachineI386, true, 7},
        {"version 0", WithTrailer(Program(kMachineI386), 0), true, kMachineI386, true, 0},
        {"signed package", Signed(WithTrailer(Program(kMachineI386), 2), false, 0), true, kMachineI386, true, 2},
        {"signed, padded", Signed(WithTrailer(Program(kMachineAmd64, true), 1), true, 7), true, kMachineAmd64, true, 1},
        {"padding not zeros", Signed(WithTrailer(Program(kMachineI386), 1), false, 3, 'x'), true, kMachineI386, false,
         0},
        {"signed program, no trailer", Signed(Program(kMachineI386), false, 4), true, kMachineI386, false, 0},
        {"trailer cut off its last byte",
         [] {
             std::string cut = WithTrailer(Program(kMachineI386), 1);
             cut.pop_back();
             return cut;
         }(),
         true, kMachineI386, false, 0},
    };
    for (const FactsCase& c : cases) {
        const ProgramFacts facts = FactsOf(c.bytes);
        EXPECT_FALSE(facts.readFailed) << c.name;
        EXPECT_EQ(facts.program, c.program) << c.name;
        EXPECT_EQ(facts.machine, c.machine) << c.name;
        EXPECT_EQ(facts.trailer, c.trailer) << c.name;
        EXPECT_EQ(facts.version, c.version) << c.name;
    }
}

TEST(ProgramFacts, HeadersThatLieAreReadWithinTheFile)
{
    std::string farHeader = Program(kMachineI386);
    Put32(farHeader, 0x3c, 0xfffffff0u); // e_lfanew far beyond the end
    std::string farTable = WithTrailer(Program(kMachineI386), 1);
    Put32(farTable, DirectoriesAt(false) + 4 * 8, 0xfffffff0u); // a table that does not close the file
    Put32(farTable, DirectoriesAt(false) + 4 * 8 + 4, 0x20);
    std::string fewDirectories = Signed(WithTrailer(Program(kMachineI386), 1), false, 0);
    Put32(fewDirectories, DirectoriesAt(false) - 4, 4); // no security entry among them

    EXPECT_FALSE(FactsOf(farHeader).program);
    EXPECT_TRUE(FactsOf(farTable).trailer) << "an unsigned package's trailer ends the file";
    EXPECT_FALSE(FactsOf(fewDirectories).trailer) << "the table is not the package's unless the header says so";

    // Every cut of a signed package: no read leaves the bytes it is given.
    const std::string whole = Signed(WithTrailer(Program(kMachineAmd64, true), 2), true, 5);
    for (std::size_t size = 0; size <= whole.size(); ++size)
        FactsOf(whole, size);
    EXPECT_TRUE(FactsOf(whole).trailer);

    // A read that fails is told apart from a file that is no program.
    const ProgramFacts failed =
        ReadProgramFacts(1000, [](std::uint64_t, unsigned char*, std::size_t) { return false; });
    EXPECT_TRUE(failed.readFailed);
}

TEST(ProgramFacts, MachineNames)
{
    EXPECT_EQ(MachineName(kMachineI386), "i686");
    EXPECT_EQ(MachineName(kMachineAmd64), "x86_64");
    EXPECT_EQ(MachineName(0xaa64), "0xaa64");
    EXPECT_EQ(MachineName(0x01c4), "0x01c4");
}

TEST(DepotCheckJson, Strings)
{
    const std::pair<std::string, std::string> cases[] = {
        {"", "\"\""},
        {"Z:\\depot\\jre.exe", "\"Z:\\\\depot\\\\jre.exe\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\tb\r\nc", "\"a\\tb\\r\\nc\""},
        {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\\u007f\""},
        {std::string("nul\0byte", 8), "\"nul\\u0000byte\""},
        // Well-formed UTF-8 as it is: 2, 3 and 4 bytes.
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xa6", "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x93\xa6\""},
        // Anything else one U+FFFD a byte: a code page byte, a lone continuation,
        // an overlong form, a surrogate, beyond U+10FFFF, a cut sequence.
        {"caf\xe9", "\"caf\xef\xbf\xbd\""},
        {"\x80", "\"\xef\xbf\xbd\""},
        {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xf4\x90\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
        {"\xe2\x82", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
    };
    for (const auto& [text, json] : cases)
        EXPECT_EQ(JsonString(text), json) << testing::PrintToString(text);
}

TEST(DepotCheckJson, Document)
{
    Report report;
    report.Add(Level::kError, "Teldar.ini", "[win]", "jre", "not a runtime package: \"Z:\\d\\jre.exe\"");
    report.Add(Level::kInfo, "Teldar.ini", "[wx6]", "", "copies 0 bytes");
    report.Add(Level::kWarning, "setup.dat", "", "", "odd");
    EXPECT_EQ(FormatJson(report),
              "{\n"
              "  \"findings\": [\n"
              "    {\"level\": \"ERROR\", \"file\": \"Teldar.ini\", \"section\": \"win\", \"key\": \"jre\", "
              "\"message\": \"not a runtime package: \\\"Z:\\\\d\\\\jre.exe\\\"\"},\n"
              "    {\"level\": \"INFO\", \"file\": \"Teldar.ini\", \"section\": \"wx6\", \"key\": \"\", "
              "\"message\": \"copies 0 bytes\"},\n"
              "    {\"level\": \"WARNING\", \"file\": \"setup.dat\", \"section\": \"\", \"key\": \"\", "
              "\"message\": \"odd\"}\n"
              "  ],\n"
              "  \"summary\": {\"errors\": 1, \"warnings\": 1, \"exit_code\": 1, "
              "\"verdict\": \"1 error, 1 warning: a run would fail\"}\n"
              "}\n");
    EXPECT_EQ(report.Summary(), "SUMMARY 1 error, 1 warning: a run would fail");

    EXPECT_EQ(FormatJson(Report{}),
              "{\n"
              "  \"findings\": [],\n"
              "  \"summary\": {\"errors\": 0, \"warnings\": 0, \"exit_code\": 0, "
              "\"verdict\": \"0 errors, 0 warnings: a run would succeed on a volume with room\"}\n"
              "}\n");
}

TEST(DepotCheckArgs, HelpVersionAndJson)
{
    const std::pair<std::vector<std::string>, Request> requests[] = {
        {{"--help"}, Request::kHelp},
        {{"-h"}, Request::kHelp},
        {{"--version"}, Request::kVersion},
        // Alone or among anything else, even what would be bad usage.
        {{"--bogus", "Z:\\a", "Z:\\b", "--help"}, Request::kHelp},
        {{"--staging", "--version"}, Request::kVersion},
        {{"--json", "Z:\\depot"}, Request::kCheck},
    };
    for (const auto& [words, request] : requests) {
        const ParsedArgs parsed = ParseCheckArgs(words);
        EXPECT_TRUE(parsed.ok) << testing::PrintToString(words) << parsed.error;
        EXPECT_EQ(parsed.request, request) << testing::PrintToString(words);
    }
    EXPECT_TRUE(ParseCheckArgs({"--json", "Z:\\depot"}).args.json);
    EXPECT_FALSE(ParseCheckArgs({"Z:\\depot"}).args.json);
    EXPECT_NE(Usage().find("--json"), std::string::npos);
    EXPECT_NE(Usage().find("--version"), std::string::npos);
}

// "--option=value" as well as "--option value"; an '=' in the depot's own
// name is the name's.
TEST(DepotCheckArgs, ValuesAfterAnEqualsSign)
{
    const ParsedArgs joined = ParseCheckArgs({"--exe-name=install", "--staging=C:\\T\\_setup1", "Z:\\a=b"});
    ASSERT_TRUE(joined.ok) << joined.error;
    EXPECT_EQ(joined.args.exeName, "install.exe");
    EXPECT_EQ(joined.args.staging, "C:\\T\\_setup1");
    EXPECT_EQ(joined.args.depot, "Z:\\a=b");
    EXPECT_FALSE(ParseCheckArgs({"--exe-name=", "Z:\\a"}).ok);
    EXPECT_FALSE(ParseCheckArgs({"--json=yes", "Z:\\a"}).ok);
}

} // namespace
