// Any text given to the seal manifest's reader: read without fault, and a text
// it takes is exactly what the writer writes for what was read (one text per
// manifest), so reading it again gives the same manifest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/SealManifest.h"

namespace {

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    core::SealManifest manifest;
    std::string error;
    if (!core::ReadSealManifest(text, manifest, error)) {
        Check(!error.empty());
        return 0;
    }
    std::string written;
    Check(core::WriteSealManifest(manifest, written, error));
    Check(written == text);
    for (const core::SealedFile& file : manifest.files)
        Check(core::FindSealedFile(manifest, file.path) == &file);
    for (const core::SealedTree& tree : manifest.trees)
        Check(core::FindSealedTree(manifest, tree.path) == &tree);
    return 0;
}
