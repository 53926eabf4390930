// Random bytes from the system's own generator, for names others must not
// guess or exhaust. The generator is found at run time in DLLs loaded from the
// system folder only: advapi32's RtlGenRandom forwards to DLLs that are not
// known DLLs, which an import would let the loader look for beside the program.
#pragma once

#include <cstddef>
#include <cstdint>

namespace win {

// Fills `size` bytes; false (and the system's error code in `error`) when no
// generator could be loaded or it failed.
bool SystemRandomBytes(void* buffer, std::size_t size, unsigned long& error);

// A number over the whole 32-bit range from the system's generator; false
// (with the error) when none could be drawn.
bool SystemRandom32(std::uint32_t& value, unsigned long& error);

} // namespace win
