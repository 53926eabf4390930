// Where a target lands, for arbitrary texts: no crash, no undefined behaviour,
// and the answers hold together. A resolved path resolves to itself, a path
// that resolves lies inside itself, and a path inside a folder begins, once
// resolved, with the folder's resolved text (letters in any case).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "core/TargetPath.h"

namespace {

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

char Lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Lower(text[i]) != Lower(prefix[i]))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::string folder = in.ConsumeRandomLengthString(300);
    const std::string relative = in.ConsumeRemainingBytesAsString();
    const std::string path = folder + "\\" + relative;

    for (const std::string* text : {&folder, &path}) {
        const auto resolved = core::ResolvePath(*text);
        if (resolved) {
            Check(core::ResolvePath(*resolved) == resolved);
            Check(core::StaysInside(*text, *text));
        }
    }
    if (core::StaysInside(folder, path)) {
        const auto base = core::ResolvePath(folder);
        const auto target = core::ResolvePath(path);
        Check(base && target && StartsWithIgnoringCase(*target, *base));
    }
    return 0;
}
