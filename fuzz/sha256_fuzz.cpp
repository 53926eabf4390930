// SHA-256 fed in random pieces through each engine: every split and every
// engine give the digest of the bytes fed whole through the portable code,
// and the digest's hex text reads back to the same digest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/Sha256.h"

namespace {

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first two bytes choose the cuts; the rest is the message.
    if (size < 2)
        return 0;
    const unsigned seed = data[0] | (data[1] << 8);
    const std::uint8_t* message = data + 2;
    const std::size_t length = size - 2;

    core::Sha256 portable(core::Sha256Engine::kPortable);
    portable.Update(message, length);
    const core::Sha256Digest whole = portable.Final();

    for (core::Sha256Engine engine : {core::Sha256Engine::kPortable, core::Sha256Engine::kShaInstructions}) {
        core::Sha256 hash(engine);
        Check(hash.Engine() == engine || !core::ShaInstructionsPresent());
        std::size_t at = 0;
        unsigned state = seed * 2654435761u + static_cast<unsigned>(engine);
        while (at < length) {
            state = state * 1103515245u + 12345u;
            const std::size_t piece = (state >> 16) % 200; // empty pieces too
            const std::size_t take = piece < length - at ? piece : length - at;
            hash.Update(message + at, take);
            at += take;
        }
        Check(hash.Final() == whole);
    }

    core::Sha256Digest back{};
    const std::string hex = core::Sha256Hex(whole);
    Check(core::ParseSha256Hex(hex.data(), hex.size(), back) && back == whole);
    // Any text of 64 characters that reads as a digest writes back as its lower case.
    if (length == 64 && core::ParseSha256Hex(reinterpret_cast<const char*>(message), 64, back)) {
        const std::string again = core::Sha256Hex(back);
        for (std::size_t i = 0; i < 64; ++i) {
            const char c = static_cast<char>(message[i]);
            Check(again[i] == (c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c));
        }
    }
    return 0;
}
