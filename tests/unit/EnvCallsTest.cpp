// Free space and the platform code.
#include <gtest/gtest.h>

#include "RunState.h"
#include "TestSupport.h"
#include "sys/EnvCalls.h"

using namespace testing_support;

namespace {

// Feeds made-up probe results to DecideOs, so outcomes the test machine could not produce itself
// are checked too.
TEST(EnvCalls, DecideOsCoversEveryStepOfTheQuery)
{
    // The first false among the leading three flags decides the answer, whatever follows it; the
    // fourth counts only once those three are true. Only "win" comes with an empty tag and value.
    const struct {
        EnvCalls::OsProbe probe;
        const char* code;
        const char* tag;
        const char* value;
    } cases[] = {
        {{false, false, false, false}, "", "EnvCalls::GetOs", "No handle"},
        // A 32-bit Windows too old to export the query: empty, not "win".
        {{true, false, false, false}, "", "EnvCalls::isWow64", "is64ProcAdd is FALSE"},
        {{true, true, false, false}, "", "EnvCalls::isWow64", "rc(is64) FALSE."},
        {{true, true, false, true}, "", "EnvCalls::isWow64", "rc(is64) FALSE."},
        // The 32-bit product on a 64-bit Windows.
        {{true, true, true, true}, "wx6", "EnvCalls::isWow64", "true"},
        {{true, true, true, false}, "win", "", ""},
    };
    for (const auto& c : cases) {
        const EnvCalls::OsAnswer answer = EnvCalls::DecideOs(c.probe);
        EXPECT_EQ(answer.code, c.code) << c.value;
        EXPECT_EQ(answer.tag, c.tag) << c.value;
        EXPECT_EQ(answer.value, c.value) << c.value;
    }
}

TEST(EnvCalls, GetOsAnswersForThisProcess)
{
    TempDir dir;
    ResetRunState(dir / "run.log");
    // Asking Windows directly gives the expectation, so the test holds for a 32-bit and a 64-bit
    // build.
    BOOL wow64 = FALSE;
    ASSERT_TRUE(::IsWow64Process(::GetCurrentProcess(), &wow64));

    const std::string code = EnvCalls::GetOs();

    // A "win" answer logs nothing, so the log may not exist; that counts as no records.
    const std::vector<std::string> records =
        Exists(dir / "run.log") ? RecordLines(ReadLogRecords(dir / "run.log")) : std::vector<std::string>{};
    if (wow64) {
        EXPECT_EQ(code, "wx6");
        EXPECT_EQ(records, std::vector<std::string>{"INFO: EnvCalls::isWow64=true"});
    } else {
        EXPECT_EQ(code, "win");
        EXPECT_EQ(records, std::vector<std::string>{});
    }
    ResetRunState();
}

// The volume's free bytes move while other programs write; a small slack keeps
// the comparisons honest without making them flaky.
constexpr std::int64_t kSlack = 256LL * 1024 * 1024;

TEST(EnvCalls, GetFreeSpaceIsTheVolumesWholeFreeCount)
{
    TempDir dir;
    ULARGE_INTEGER caller{}, total{}, free{};
    ASSERT_TRUE(::GetDiskFreeSpaceExA(dir.Path().c_str(), &caller, &total, &free));
    // Takes the volume's total free bytes, not the caller's share, which a disk quota can make
    // smaller.
    const auto expected = static_cast<std::int64_t>(free.QuadPart);

    const std::int64_t measured = EnvCalls::GetFreeSpace(dir.Path());
    EXPECT_NEAR(static_cast<double>(measured), static_cast<double>(expected), static_cast<double>(kSlack));
    // Above 4 GiB the count comes back whole, not cut to 32 bits.
    if (expected > 0x100000000LL + kSlack) {
        // The slack in the condition leaves room for the count to drop between the two queries.
        // Cut to 32 bits, 5 GiB would read as 1 GiB and fail here.
        EXPECT_GT(measured, 0x100000000LL);
    }

    // A missing folder gives 0 even though its volume exists, as does a missing drive; the test
    // needs Q: to be unassigned.
    EXPECT_EQ(EnvCalls::GetFreeSpace(dir / "no\\such\\folder"), 0);
    EXPECT_EQ(EnvCalls::GetFreeSpace("Q:\\nowhere"), 0);
}

TEST(EnvCalls, GetFreeSpaceFallsBackToTheClusterQuery)
{
    TempDir dir;
    DWORD sectors = 0, bytes = 0, freeClusters = 0, clusters = 0;
    ASSERT_TRUE(::GetDiskFreeSpaceA(dir.Path().c_str(), &sectors, &bytes, &freeClusters, &clusters));
    // The cast comes first so the whole product is 64-bit: 8 sectors of 512 bytes times 2,000,000
    // clusters is 8,192,000,000, which would wrap in a DWORD.
    const std::int64_t expected = static_cast<std::int64_t>(sectors) * bytes * freeClusters;

    // The null argument takes the place of the extended query and forces the fallback.
    const std::int64_t measured = EnvCalls::GetFreeSpaceWith(dir.Path(), nullptr);
    // On a nearly full volume a result of 0 would still lie within the slack, so it is ruled out
    // separately.
    EXPECT_GT(measured, 0);
    EXPECT_NEAR(static_cast<double>(measured), static_cast<double>(expected), static_cast<double>(kSlack));
    EXPECT_EQ(EnvCalls::GetFreeSpaceWith("Q:\\nowhere", nullptr), 0);
}

TEST(EnvCalls, ModuleDirHoldsTheRunningProgram)
{
    const std::string dir = EnvCalls::GetModuleDir();
    EXPECT_TRUE(Exists(dir + "\\unit_tests.exe")) << dir;
    EXPECT_NE(dir.back(), '\\');
}

} // namespace
