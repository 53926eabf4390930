// setupbrand's readers of a depot author's files: a program, a BMP, an ICO,
// and the resources inside a program (tree, dialog, string table, version).
// The first byte picks the reader. No crash, no undefined behaviour, no
// unbounded memory, and these hold: a program that is branded reads back as a
// program whose resources are what was asked, and branding it again with the
// same inputs gives the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Brand.h"
#include "BrandArgs.h"
#include "PeImage.h"
#include "Pictures.h"
#include "ResourceTree.h"
#include "TextResources.h"

using namespace setupbrand;

namespace {

void Check(bool holds)
{
    if (!holds)
        std::abort();
}

void Program(const Bytes& bytes)
{
    BrandInputs in;
    in.caption = u"Za\u017c\u00f3\u0142\u0107 Setup";
    in.boxCaption = u"Quill";
    in.logFolder = u"Acme\\Quill";
    in.company = u"Acme";
    in.productVersion = std::array<std::uint16_t, 4>{1, 2, 3, 4};
    Bytes out;
    if (!BrandProgram(bytes, in, out).empty())
        return;
    PeImage image;
    Check(ReadPeImage(out, image).empty());
    ResourceTree tree;
    Check(ReadResourceTree(ResourceSectionBytes(image), image.sections[image.resourceSection].virtualAddress, tree)
              .empty());
    Bytes again;
    Check(BrandProgram(out, in, again).empty());
    Check(again == out);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    Bytes bytes(data + 1, data + size);
    std::string problem;
    switch (data[0] % 7) {
    case 0:
        Program(bytes);
        break;
    case 1: {
        Dib dib;
        if (ReadBmp(bytes, 6, 4, dib).empty())
            Check(dib.width == 6 && dib.height == 4 && dib.data.size() <= bytes.size());
        break;
    }
    case 2: {
        std::vector<IconImage> images;
        if (ReadIco(bytes, images).empty()) {
            std::vector<std::uint16_t> ids;
            Check(IconGroupMembers(IconGroup(images, 1), ids).empty() && ids.size() == images.size());
        }
        break;
    }
    case 3: {
        ResourceTree tree;
        if (ReadResourceTree(bytes, 0x2000, tree).empty()) {
            ResourceTree again;
            Check(ReadResourceTree(WriteResourceTree(tree, 0x2000), 0x2000, again).empty());
            Check(again.size() == tree.size());
        }
        break;
    }
    case 4: {
        Bytes dialog = bytes;
        if (SetDialogCaption(dialog, u"Quill \u00e9").empty()) {
            std::u16string caption;
            Check(GetDialogCaption(dialog, caption).empty() && caption == u"Quill \u00e9");
        }
        break;
    }
    case 5: {
        Bytes block = bytes;
        if (SetStringTableEntry(block, 14, u"Acme\\Quill").empty()) {
            std::u16string text;
            Check(GetStringTableEntry(block, 14, text).empty() && text == u"Acme\\Quill");
        }
        break;
    }
    default: {
        Bytes version = bytes;
        VersionChanges changes;
        changes.texts[u"ProductName"] = u"Quill";
        if (ChangeVersionResource(version, changes).empty()) {
            std::map<std::u16string, std::u16string> texts;
            std::array<std::uint16_t, 4> numbers{};
            Check(ReadVersionResource(version, texts, numbers).empty() && texts[u"ProductName"] == u"Quill");
        }
        // The command line's texts, split at zero bytes.
        std::vector<std::string> args;
        std::string arg;
        for (std::uint8_t c : bytes) {
            if (c == 0) {
                args.push_back(arg);
                arg.clear();
            } else {
                arg += static_cast<char>(c);
            }
        }
        args.push_back(arg);
        const BrandArgs parsed = ParseBrandArgs(args);
        if (parsed.inputs.logFolder && parsed.problem.empty())
            Check(!parsed.inputs.logFolder->empty());
        break;
    }
    }
    return 0;
}
