// SHA-256 of real files against the system's sha256sum: files of sizes around
// the block edges made here, and this test program itself.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/Sha256.h"

namespace {

namespace fs = std::filesystem;

// Hashes files piece by piece through both engines and holds the hex text against what the
// sha256sum command prints for the same path. The test fills a folder named after its process id
// with files of random bytes, puts its own executable first in the list, and removes the folder at
// the end. The command is asked before either engine, and an answer that is not 64 characters long
// ends the test there.
std::string Sha256sumOf(const fs::path& file)
{
    const std::string command = "sha256sum '" + file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return "";
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    return read ? std::string(line).substr(0, 64) : "";
}

std::string HashOfFile(const fs::path& file, core::Sha256Engine engine)
{
    std::ifstream in(file, std::ios::binary);
    core::Sha256 hash(engine);
    std::vector<char> buffer(4093); // not a multiple of the block
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        // The last read comes up short and fails the stream, yet its bytes still count: 12305
        // bytes are three reads of 4093 and one of 26.
        hash.Update(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    return core::Sha256Hex(hash.Final());
}

TEST(Sha256File, AgreesWithSha256sum)
{
    const fs::path dir = fs::temp_directory_path() / ("sha256-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The link is resolved here because in the sha256sum process it would name that program
    // instead.
    std::vector<fs::path> files{fs::read_symlink("/proc/self/exe")};
    std::mt19937 random(38);
    for (std::size_t size : {0u, 1u, 55u, 56u, 63u, 64u, 65u, 12305u, 1048581u}) {
        const fs::path file = dir / ("bytes" + std::to_string(size));
        // Closed at the end of each round, so the bytes are on file before sha256sum opens it.
        std::ofstream out(file, std::ios::binary);
        for (std::size_t i = 0; i < size; ++i)
            out.put(static_cast<char>(random()));
        files.push_back(file);
    }

    for (const fs::path& file : files) {
        const std::string expected = Sha256sumOf(file);
        ASSERT_EQ(expected.size(), 64u) << "sha256sum gave nothing for " << file;
        EXPECT_EQ(HashOfFile(file, core::Sha256Engine::kPortable), expected) << file;
        EXPECT_EQ(HashOfFile(file, core::Sha256Engine::kShaInstructions), expected) << file;
    }
    fs::remove_all(dir);
}

} // namespace
