// The native build's lower-case table against the system's own lower case.
#include <gtest/gtest.h>

#include <windows.h>

#include "core/LowerCase.h"

namespace {

TEST(Cp1252Lower, EqualsTheSystemsOnEveryByte)
{
    // The table is that of code page 1252; under another ANSI code page the
    // system's answer differs by design.
    if (::GetACP() != 1252)
        GTEST_SKIP() << "ANSI code page " << ::GetACP();

    for (int byte = 0; byte < 256; ++byte) {
        char system = static_cast<char>(byte);
        ::CharLowerBuffA(&system, 1);
        EXPECT_EQ(static_cast<unsigned char>(system), core::Cp1252Lower(static_cast<unsigned char>(byte)))
            << "byte 0x" << std::hex << byte;
    }
}

} // namespace
