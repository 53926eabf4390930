// SHA-256: the standard vectors through each engine this processor has, fed
// whole and in awkward pieces, and the hex text both ways.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Sha256.h"

namespace {

using core::Sha256Engine;

// Runs known messages through the portable engine and, where the processor has them, the SHA
// instructions, comparing lower-case hex text with the expected digests. One hash object serves a
// whole engine's run, so each result also depends on Final having left nothing behind from the
// message before. The remaining tests check which engine a default object picks and that hex text
// is parsed and written back consistently.
struct Vector {
    const char* name;
    std::string message;
    const char* digest;
};

// The later tests take "abc" by its index, 1, so it has to keep its place.
const Vector kVectors[] = {
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"bits448", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"bits896",
     "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {"million_a", std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    // Lengths at the padding's edges: 55 fits the length in the last block, 56
    // does not.
    {"a55", std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {"a56", std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {"a64", std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
};

std::vector<Sha256Engine> Engines()
{
    // The portable engine needs no processor support, so the list is not empty on any machine.
    std::vector<Sha256Engine> engines{Sha256Engine::kPortable};
    if (core::ShaInstructionsPresent())
        engines.push_back(Sha256Engine::kShaInstructions);
    return engines;
}

TEST(Sha256, StandardVectorsThroughEveryEngine)
{
    for (Sha256Engine engine : Engines()) {
        core::Sha256 hash(engine);
        ASSERT_EQ(hash.Engine(), engine);
        for (const Vector& v : kVectors) {
            SCOPED_TRACE(std::string(v.name) + " engine " + std::to_string(static_cast<int>(engine)));
            hash.Update(v.message.data(), v.message.size());
            EXPECT_EQ(core::Sha256Hex(hash.Final()), v.digest); // Final starts the object again
            // Pieces that straddle the block edges in every way.
            for (std::size_t piece : {1u, 3u, 63u, 65u, 1000u}) {
                // The last piece is whatever remains: 64 bytes in pieces of 63 go in as 63 and 1.
                // The empty message skips the loop, so there Final follows Final with no Update
                // between.
                for (std::size_t at = 0; at < v.message.size(); at += piece)
                    hash.Update(v.message.data() + at, std::min(piece, v.message.size() - at));
                EXPECT_EQ(core::Sha256Hex(hash.Final()), v.digest) << "pieces of " << piece;
            }
        }
    }
}

TEST(Sha256, DefaultTakesTheInstructionsWhereThereAreAny)
{
    const auto expected = core::ShaInstructionsPresent() ? Sha256Engine::kShaInstructions : Sha256Engine::kPortable;
    EXPECT_EQ(core::Sha256().Engine(), expected);
    EXPECT_EQ(core::Sha256Hex(core::Sha256Of("abc", 3)), kVectors[1].digest);
}

TEST(Sha256, HexText)
{
    core::Sha256Digest digest{};
    ASSERT_TRUE(core::ParseSha256Hex(kVectors[1].digest, 64, digest));
    EXPECT_EQ(core::Sha256Hex(digest), kVectors[1].digest);
    const std::string upper = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
    // Upper-case digits are accepted, but Sha256Hex writes lower case, so the result is compared
    // with the lower-case digest.
    ASSERT_TRUE(core::ParseSha256Hex(upper.data(), upper.size(), digest));
    EXPECT_EQ(core::Sha256Hex(digest), kVectors[1].digest);

    // Two texts miss the length of 64 by one; the other three have the right length and go wrong
    // only in the last character, so the parser has to look at all of them.
    for (const std::string& bad : {std::string(63, '0'), std::string(65, '0'), std::string(63, '0') + "g",
                                   std::string(63, '0') + " ", std::string(63, '0') + '\0'}) {
        EXPECT_FALSE(core::ParseSha256Hex(bad.data(), bad.size(), digest)) << bad;
    }
}

} // namespace
