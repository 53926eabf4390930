// SHA-256, fed in pieces of any size: the same digest for any split of the
// same bytes. No allocation; the object is a few hundred bytes of state that
// lives wherever the caller puts it. On x86 processors with the SHA
// instructions the blocks go through them, otherwise through the portable
// code; both give the same digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace core {

inline constexpr std::size_t kSha256Size = 32;
using Sha256Digest = std::array<unsigned char, kSha256Size>;

// Which code compresses the blocks.
enum class Sha256Engine {
    kPortable,
    kShaInstructions, // x86 SHA extensions; only where ShaInstructionsPresent()
};

// True when this processor runs the SHA instructions (and SSE4.1, which the
// code around them uses). Asked of the processor on each call.
bool ShaInstructionsPresent();

class Sha256 {
public:
    // The fastest engine this processor has.
    Sha256();
    // The engine named; kShaInstructions falls back to the portable code where
    // the processor lacks them, so a digest is always right.
    explicit Sha256(Sha256Engine engine);

    void Update(const void* data, std::size_t length);
    // The digest of everything fed; the object starts again afterwards.
    Sha256Digest Final();
    // Starts again, keeping the engine.
    void Reset();

    Sha256Engine Engine() const;

private:
    using Compress = void (*)(std::uint32_t* state, const unsigned char* blocks, std::size_t count);

    Compress m_compress;
    std::uint32_t m_state[8];
    std::uint64_t m_length = 0; // bytes fed since the start
    unsigned char m_block[64];  // the part of a block not yet compressed
    std::size_t m_used = 0;     // bytes of m_block in use
};

// The digest of bytes in one call.
Sha256Digest Sha256Of(const void* data, std::size_t length);

// The digest as 64 lower-case hex digits, the way sha256sum prints it.
std::string Sha256Hex(const Sha256Digest& digest);
// The digest of 64 hex digits (either case); false for any other text.
bool ParseSha256Hex(const char* text, std::size_t length, Sha256Digest& digest);

} // namespace core
