// setupbrand's resource writer and its checks, on small program files laid out
// as our linker lays them out (headers, code, resources, base relocations).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Brand.h"
#include "BrandArgs.h"
#include "PeImage.h"
#include "Pictures.h"
#include "ResourceTree.h"
#include "SealResource.h"
#include "TextResources.h"

using namespace setupbrand;

namespace {

// Builds small PE programs byte by byte, runs the resource writer and BrandProgram on them, and
// reads the results back. Bmp, Dialog, Node and Version make single resources, SetupResources
// collects them in a tree, and Program lays that tree out between a code section and a relocation
// section. ReadBack and SameTree then turn an output into a tree again and compare it with the
// expected one. The functions under test report a problem as text, so an empty string means
// success. The later tests cover the parts around this: BMP reading, command-line arguments, log
// folder names and UTF-8 conversion.
constexpr std::uint32_t kText = 0x1000;
// The resource data entries hold addresses relative to the image, not to the section, so writer
// and reader must be given this same value.
constexpr std::uint32_t kRsrc = 0x2000;

// A BMP file of w x h pixels, 24 bits, bottom-up, each pixel `seed`-patterned.
Bytes Bmp(std::int32_t w, std::int32_t h, std::uint8_t seed = 7)
{
    // BMP rows are padded to a multiple of four bytes. For w = 6: 18 + 3 = 21, rounded down to 20,
    // so four rows take 80 bytes and the file 134.
    const std::uint32_t stride = (static_cast<std::uint32_t>(w) * 3 + 3) & ~3u;
    Bytes b = {'B', 'M'};
    Append32(b, 54 + stride * static_cast<std::uint32_t>(h));
    Append32(b, 0);
    // The pixels follow the 14-byte file header and the 40-byte info header directly.
    Append32(b, 54);
    Append32(b, 40);
    Append32(b, static_cast<std::uint32_t>(w));
    Append32(b, static_cast<std::uint32_t>(h));
    Append16(b, 1);
    Append16(b, 24);
    // Compression, image size, two resolutions and two colour counts, all zero; they fill the info
    // header up to its 40 bytes.
    for (int i = 0; i < 6; ++i)
        Append32(b, 0);
    // The value wraps at 256. Another seed gives other pixels for the same size, which is how the
    // tests tell a new splash from the old one.
    for (std::uint32_t i = 0; i < stride * static_cast<std::uint32_t>(h); ++i)
        b.push_back(static_cast<std::uint8_t>(i * seed));
    return b;
}

// An extended dialog template: caption, font, one control.
Bytes Dialog(const std::u16string& caption)
{
    Bytes d;
    // Version 1 followed by 0xFFFF is what marks the template as an extended one; a plain template
    // begins with its style.
    Append16(d, 1);
    Append16(d, 0xFFFF);
    Append32(d, 0);          // help id
    Append32(d, 0);          // extended style
    Append32(d, 0x80C800C0); // popup, caption, DS_SETFONT
    Append16(d, 1);          // one control
    // Position and size: x, y, width, height.
    for (int i = 0; i < 4; ++i)
        Append16(d, 10);
    Append16(d, 0); // no menu
    Append16(d, 0); // the dialog class
    AppendText(d, caption);
    Append16(d, 0);
    Append16(d, 8);   // point size
    Append16(d, 400); // weight
    d.push_back(0);   // italic
    d.push_back(1);   // character set
    AppendText(d, u"MS Sans Serif");
    Append16(d, 0);
    // Controls start on a 4-byte boundary, so the padding here depends on the lengths of the
    // caption and the font name.
    PadTo(d, 4);
    // Counting bytes make the control easy to recognise after the caption before it has changed
    // length.
    const Bytes control = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    d.insert(d.end(), control.begin(), control.end());
    return d;
}

// A version resource node, written the way the resource compiler writes one.
Bytes Node(const std::u16string& key, std::uint16_t type, const Bytes& value, const std::vector<Bytes>& children)
{
    Bytes n;
    // Room for the node's length, which is known only once the children are in; it is filled in at
    // the end.
    Append16(n, 0);
    // Text values are counted in 16-bit characters, binary ones in bytes. "Vorn" with its zero is
    // 10 bytes and gives 5.
    Append16(n, static_cast<std::uint16_t>(type == 1 ? value.size() / 2 : value.size()));
    Append16(n, type);
    AppendText(n, key);
    Append16(n, 0);
    PadTo(n, 4);
    n.insert(n.end(), value.begin(), value.end());
    for (const Bytes& child : children) {
        // Padding goes before a child and not after the last one, so it is never counted as a tail
        // of the node. Since each child starts 4-aligned, the padding it made relative to its own
        // start stays right inside the parent.
        PadTo(n, 4);
        n.insert(n.end(), child.begin(), child.end());
    }
    Put16(n, 0, static_cast<std::uint16_t>(n.size()));
    return n;
}

// The terminating zero belongs to the value, and Node counts it in the length.
Bytes Utf16Z(const std::u16string& text)
{
    Bytes b;
    AppendText(b, text);
    Append16(b, 0);
    return b;
}

Bytes Version()
{
    Bytes fixed;
    Append32(fixed, 0xFEEF04BD);
    Append32(fixed, 0x10000);
    Append32(fixed, 0x10000); // 1.0.0.0
    Append32(fixed, 0);
    Append32(fixed, 0x10000);
    Append32(fixed, 0);
    // Brings the block to 13 values of 32 bits, the 52 bytes of the fixed version information.
    for (int i = 0; i < 7; ++i)
        Append32(fixed, 0);
    // The key spells language 0x0409 and code page 0x04B0, which is 1200. The Translation value
    // below must name the same pair.
    const Bytes table =
        Node(u"040904B0", 1, {},
             {Node(u"CompanyName", 1, Utf16Z(u"Vorn"), {}), Node(u"FileVersion", 1, Utf16Z(u"1.0.0"), {}),
              Node(u"ProductName", 1, Utf16Z(u"Vorn Teldar Bootstrap"), {})});
    Bytes translation;
    Append16(translation, 0x409);
    Append16(translation, 1200);
    return Node(u"VS_VERSION_INFO", 0, fixed,
                {Node(u"StringFileInfo", 1, {}, {table}),
                 Node(u"VarFileInfo", 1, {}, {Node(u"Translation", 0, translation, {})})});
}

// Has one resource of each kind that branding changes, along with others that it must carry over
// untouched: a manifest and an entry whose type and name are texts.
ResourceTree SetupResources()
{
    ResourceTree tree;
    const Bytes bmp = Bmp(6, 4);
    // A bitmap resource is the BMP file without its 14-byte file header.
    tree[ResourceName::Number(kTypeBitmap)][ResourceName::Number(kSplashId)][0x409].data =
        Bytes(bmp.begin() + 14, bmp.end());
    tree[ResourceName::Number(kTypeDialog)][ResourceName::Number(kDialogId)][0x409].data = Dialog(u"Vorn Teldar");
    Bytes strings;
    // String tables come in blocks of 16, numbered id / 16 + 1. Ids 1 and 14 both fall in block 1,
    // so changing one string rewrites the block that holds the other.
    SetStringTableEntry(strings, 1, u"Vorn Halvek");
    SetStringTableEntry(strings, 14, u"Vorn\\VornTeldar");
    tree[ResourceName::Number(kTypeString)][ResourceName::Number(1)][0x409].data = strings;
    tree[ResourceName::Number(kTypeIcon)][ResourceName::Number(1)][0x409].data = Bytes(60, 0xAA);
    std::vector<IconImage> icon(1);
    icon[0].width = 16;
    tree[ResourceName::Number(kTypeGroupIcon)][ResourceName::Number(kIconGroupId)][0x409].data = IconGroup(icon, 1);
    tree[ResourceName::Number(kTypeVersion)][ResourceName::Number(kVersionId)][0x409].data = Version();
    ResourceName manifestType = ResourceName::Number(24);
    tree[manifestType][ResourceName::Number(1)][0x409].data = Bytes{'<', 'x', '/', '>'};
    ResourceName named;
    named.isNumber = false;
    named.text = u"NAMED";
    // Three bytes, so the writer also meets data whose size is not a multiple of four.
    tree[named][named][0].data = Bytes{1, 2, 3};
    return tree;
}

// A program: code at 0x1000, the resources at 0x2000, the base relocations
// after them, with one block that fixes two places in the code.
Bytes Program(const ResourceTree& tree, bool pe32Plus = false)
{
    const Bytes rsrc = WriteResourceTree(tree, kRsrc);
    // The file and memory layouts round differently: raw data to 0x200, addresses to 0x1000. A
    // section of 0x900 bytes takes 0xA00 in the file and puts the relocations at 0x3000.
    const std::uint32_t rsrcRaw = AlignUp(static_cast<std::uint32_t>(rsrc.size()), 0x200);
    const std::uint32_t relocRva = AlignUp(kRsrc + static_cast<std::uint32_t>(rsrc.size()), 0x1000);
    Bytes reloc;
    // One block for the page at 0x1000: 8 bytes of header and two entries of 2 bytes make 12. The
    // upper four bits of an entry are its type, 3, and the rest the offset, so 0x3010 fixes the
    // place at 0x1010.
    Append32(reloc, kText);
    Append32(reloc, 12);
    Append16(reloc, 0x3010);
    Append16(reloc, 0x3020);

    Bytes b(0x200, 0);
    b[0] = 'M';
    b[1] = 'Z';
    // Offset 60 of the DOS header leads to the "PE" signature, here placed right behind that
    // header at 0x40. The file header follows 4 bytes later.
    Put32(b, 60, 0x40);
    Put32(b, 0x40, 0x4550);
    const std::size_t fileHeader = 0x44;
    Put16(b, fileHeader, pe32Plus ? 0x8664 : 0x14C);
    Put16(b, fileHeader + 2, 3);
    // The 64-bit header is 16 bytes longer because some of its fields are twice as wide. The same
    // 16 bytes move the directory count from 92 to 108; the fields written at fixed offsets below
    // sit in the same place in both forms.
    const std::uint16_t optionalSize = pe32Plus ? 240 : 224;
    Put16(b, fileHeader + 16, optionalSize);
    const std::size_t opt = fileHeader + 20;
    Put16(b, opt, pe32Plus ? 0x20B : 0x10B);
    Put32(b, opt + 8, 0x200 + rsrcRaw); // initialised data
    Put32(b, opt + 32, 0x1000);
    Put32(b, opt + 36, 0x200);
    // The image ends one page after the start of the relocations, whose 12 bytes fit in that page.
    Put32(b, opt + 56, relocRva + 0x1000);
    Put32(b, opt + 60, 0x200);
    const std::size_t count = opt + (pe32Plus ? 108 : 92);
    Put32(b, count, 16);
    const std::size_t dirs = count + 4;
    // Directories are pairs of address and size, 8 bytes each; 2 is the resources and 5 the base
    // relocations.
    Put32(b, dirs + 2 * 8, kRsrc);
    Put32(b, dirs + 2 * 8 + 4, static_cast<std::uint32_t>(rsrc.size()));
    Put32(b, dirs + 5 * 8, relocRva);
    Put32(b, dirs + 5 * 8 + 4, static_cast<std::uint32_t>(reloc.size()));
    const std::size_t table = opt + optionalSize;
    const struct {
        const char* name;
        std::uint32_t vsize, rva, raw, offset;
    } rows[] = {
        {".text", 0x200, kText, 0x200, 0x200},
        // The linker writes the resources' raw size unaligned.
        {".rsrc", static_cast<std::uint32_t>(rsrc.size()), kRsrc, static_cast<std::uint32_t>(rsrc.size()), 0x400},
        {".reloc", static_cast<std::uint32_t>(reloc.size()), relocRva, 0x200, 0x400 + rsrcRaw}};
    for (std::size_t i = 0; i < 3; ++i) {
        // A section header takes 40 bytes and starts with a name field of 8, zero-filled when the
        // name is shorter.
        const std::size_t row = table + i * 40;
        for (std::size_t c = 0; rows[i].name[c] != '\0'; ++c)
            b[row + c] = static_cast<std::uint8_t>(rows[i].name[c]);
        Put32(b, row + 8, rows[i].vsize);
        Put32(b, row + 12, rows[i].rva);
        Put32(b, row + 16, rows[i].raw);
        Put32(b, row + 20, rows[i].offset);
    }
    // A pattern instead of zeros, so that code moved or overwritten by a resized section shows up
    // in a comparison.
    for (std::uint32_t i = 0; i < 0x200; ++i)
        b.push_back(static_cast<std::uint8_t>(i * 13 + 1));
    b.insert(b.end(), rsrc.begin(), rsrc.end());
    // Fills the gap left by the unaligned raw size, so that the relocations begin at the offset
    // their section header gives.
    b.resize(0x400 + rsrcRaw, 0);
    b.insert(b.end(), reloc.begin(), reloc.end());
    b.resize(b.size() + 0x200 - reloc.size(), 0);
    // Has to come last, as the checksum covers the bytes of the finished file. The offset passed
    // in tells PeChecksum where its own field lies.
    Put32(b, opt + 64, PeChecksum(b, opt + 64));
    return b;
}

// Reads at kRsrc, so it relies on the resource section keeping its address whatever its size
// becomes. A problem is recorded as a failure but does not stop the caller, which then gets
// whatever was read.
ResourceTree ReadBack(const Bytes& program)
{
    PeImage image;
    EXPECT_EQ(ReadPeImage(program, image), "");
    ResourceTree tree;
    EXPECT_EQ(ReadResourceTree(ResourceSectionBytes(image), kRsrc, tree), "");
    return tree;
}

// Walks type, name and language of both trees in step. Comparing the sizes at each level first is
// what keeps the second iterator from running past its end. Data and code page both have to match.
bool SameTree(const ResourceTree& a, const ResourceTree& b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (!(i->first == j->first) || i->second.size() != j->second.size())
            return false;
        for (auto n = i->second.begin(), m = j->second.begin(); n != i->second.end(); ++n, ++m) {
            if (!(n->first == m->first) || n->second.size() != m->second.size())
                return false;
            for (auto l = n->second.begin(), k = m->second.begin(); l != n->second.end(); ++l, ++k)
                if (l->first != k->first || l->second.data != k->second.data ||
                    l->second.codePage != k->second.codePage)
                    return false;
        }
    }
    return true;
}

// Gives the first language of the resource, which is the only one in these trees, and throws when
// type or id is absent. The reference points into the tree, so a temporary tree may only be used
// within the same expression.
const Bytes& Data(const ResourceTree& tree, std::uint16_t type, std::uint16_t id)
{
    return tree.at(ResourceName::Number(type)).at(ResourceName::Number(id)).begin()->second.data;
}

TEST(ResourceWriter, ReadsBackWhatItWrote)
{
    const ResourceTree tree = SetupResources();
    // The 32-bit and the 64-bit layout place the directories differently, so both go through the
    // round trip.
    EXPECT_TRUE(SameTree(ReadBack(Program(tree)), tree));
    EXPECT_TRUE(SameTree(ReadBack(Program(tree, true)), tree));
}

// A resource section that grows by pages and one that shrinks: the code keeps
// its bytes, the relocations move with their directory, and the headers and
// the checksum say what the file holds.
TEST(ResourceWriter, ResizedSectionKeepsTheProgramWhole)
{
    for (const bool grow : {true, false}) {
        SCOPED_TRACE(grow ? "grows" : "shrinks");
        const Bytes program = Program(SetupResources());
        PeImage before;
        ASSERT_EQ(ReadPeImage(program, before), "");
        ResourceTree tree = SetupResources();
        // The icon has 60 bytes at first. 9000 bytes add more than two pages of 4096 and force the
        // relocations to a higher address; 4 bytes make the section smaller.
        tree[ResourceName::Number(kTypeIcon)][ResourceName::Number(1)][0x409].data = Bytes(grow ? 9000 : 4, 0x55);
        const Bytes out = ReplaceResourceSection(before, WriteResourceTree(tree, kRsrc));

        PeImage after;
        ASSERT_EQ(ReadPeImage(out, after), "");
        EXPECT_TRUE(SameTree(ReadBack(out), tree));
        // The code lies at 0x200 to 0x400 in the file, before the resources, and must not change
        // at all.
        EXPECT_EQ(Bytes(out.begin() + 0x200, out.begin() + 0x400),
                  Bytes(program.begin() + 0x200, program.begin() + 0x400));
        const PeSection& oldReloc = before.sections[2];
        const PeSection& reloc = after.sections[2];
        const PeSection& rsrc = after.sections[1];
        // In memory the relocations start on the first page boundary after the resources; in the
        // file they follow the raw data without a gap.
        EXPECT_EQ(reloc.virtualAddress, AlignUp(rsrc.virtualAddress + rsrc.virtualSize, 0x1000));
        EXPECT_EQ(reloc.rawOffset, rsrc.rawOffset + rsrc.rawSize);
        EXPECT_EQ(Bytes(out.begin() + reloc.rawOffset, out.begin() + reloc.rawOffset + reloc.rawSize),
                  Bytes(program.begin() + oldReloc.rawOffset, program.begin() + oldReloc.rawOffset + oldReloc.rawSize));
        std::uint32_t rva = 0;
        std::uint32_t size = 0;
        GetDirectory(after, kDirectoryBaseReloc, rva, size);
        EXPECT_EQ(rva, reloc.virtualAddress);
        // The directory gives the 12 bytes in use, not the 0x200 the section takes in the file.
        EXPECT_EQ(size, 12u);
        GetDirectory(after, kDirectoryResource, rva, size);
        EXPECT_EQ(size, rsrc.virtualSize);
        EXPECT_EQ(Get32(out, after.optionalHeader + 56), reloc.virtualAddress + 0x1000); // size of image
        // The 0x200 is the raw size of the relocation section, the other section of initialised
        // data.
        EXPECT_EQ(Get32(out, after.optionalHeader + 8), 0x200 + rsrc.rawSize);           // initialised data
        EXPECT_EQ(Get32(out, after.optionalHeader + 64), PeChecksum(out, after.optionalHeader + 64));
        EXPECT_EQ(grow, out.size() > program.size());
    }
}

TEST(Brand, ChangesWhatIsAskedAndIsReproducible)
{
    const Bytes program = Program(SetupResources());
    BrandInputs in;
    // The same 6 x 4 size as the splash in the program, which branding insists on; only the seed
    // differs.
    in.splashBmp = Bmp(6, 4, 91);
    in.caption = u"Za\u017c\u00f3\u0142\u0107 Setup";
    // A character beyond U+FFFF takes two UTF-16 units, so string lengths must be counted in units
    // and not in characters.
    in.boxCaption = u"Acme \U0001F600";
    in.logFolder = u"Acme\\Quill";
    in.company = u"Acme";
    in.product = u"Quill";
    in.description = u"Quill Setup";
    in.copyright = u"Copyright (C) Acme éditeur";
    // 65535 is the largest number a 16-bit version part can hold.
    in.productVersion = std::array<std::uint16_t, 4>{3, 2, 65535, 4711};
    in.productVersionParts = 4;
    Bytes out;
    ASSERT_EQ(BrandProgram(program, in, out), "");
    Bytes again;
    // A second run on the same input must give identical bytes, so nothing like the time may enter
    // the output.
    ASSERT_EQ(BrandProgram(program, in, again), "");
    EXPECT_EQ(out, again);

    const ResourceTree tree = ReadBack(out);
    const Bytes bmp = Bmp(6, 4, 91);
    EXPECT_EQ(Data(tree, kTypeBitmap, kSplashId), Bytes(bmp.begin() + 14, bmp.end()));
    std::u16string text;
    EXPECT_EQ(GetDialogCaption(Data(tree, kTypeDialog, kDialogId), text), "");
    EXPECT_EQ(text, *in.caption);
    // The controls keep their bytes, 4-aligned after the new caption.
    const Bytes& dialog = Data(tree, kTypeDialog, kDialogId);
    // The old caption has 11 characters and its controls start at 88. The new one has 12, which
    // ends the font name at 90, so the controls must move to 92 and the padding has to be worked
    // out anew.
    EXPECT_EQ(dialog.size() % 4, 0u);
    EXPECT_EQ(Bytes(dialog.end() - 24, dialog.end())[0], 1);
    EXPECT_EQ(GetStringTableEntry(Data(tree, kTypeString, 1), 1, text), "");
    EXPECT_EQ(text, *in.boxCaption);
    EXPECT_EQ(GetStringTableEntry(Data(tree, kTypeString, 1), 14, text), "");
    EXPECT_EQ(text, u"Acme\\Quill");
    std::map<std::u16string, std::u16string> texts;
    std::array<std::uint16_t, 4> version{};
    EXPECT_EQ(ReadVersionResource(Data(tree, kTypeVersion, kVersionId), texts, version), "");
    // FileVersion was not asked for and keeps its old text; the three texts the program lacked are
    // added.
    EXPECT_EQ(texts, (std::map<std::u16string, std::u16string>{{u"CompanyName", u"Acme"},
                                                               {u"FileDescription", u"Quill Setup"},
                                                               {u"FileVersion", u"1.0.0"},
                                                               {u"LegalCopyright", u"Copyright (C) Acme éditeur"},
                                                               {u"ProductName", u"Quill"},
                                                               {u"ProductVersion", u"3.2.65535.4711"}}));
    EXPECT_EQ(version, (std::array<std::uint16_t, 4>{3, 2, 65535, 4711}));

    // Three numbers: the text shows three, the fixed version's fourth is 0.
    BrandInputs three;
    three.productVersion = std::array<std::uint16_t, 4>{1, 2, 3, 0};
    Bytes threeOut;
    ASSERT_EQ(BrandProgram(program, three, threeOut), "");
    EXPECT_EQ(ReadVersionResource(Data(ReadBack(threeOut), kTypeVersion, kVersionId), texts, version), "");
    EXPECT_EQ(texts[u"ProductVersion"], u"1.2.3");
    EXPECT_EQ(version, (std::array<std::uint16_t, 4>{1, 2, 3, 0}));

    // Nothing asked, nothing changed but the layout's own bytes.
    Bytes same;
    ASSERT_EQ(BrandProgram(program, BrandInputs{}, same), "");
    EXPECT_TRUE(SameTree(ReadBack(same), SetupResources()));
}

TEST(Brand, IconReplacesTheGroupAndItsImages)
{
    // An ICO header: reserved 0, type 1 for icons, and two images. A row of 16 bytes per image
    // follows.
    Bytes ico = {0, 0, 1, 0, 2, 0};
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 1, 2, 3, 4};
    Bytes dib(40 + 16, 0);
    Put32(dib, 0, 40);
    // The cast gives both list elements the same type; png is const and dib is not, so the
    // pointers would otherwise differ and the list could not be deduced.
    for (const Bytes* image : {&png, static_cast<const Bytes*>(&dib)}) {
        const std::size_t row = ico.size();
        ico.resize(row + 16, 0);
        // A size of 0 stands for 256 pixels, as one byte cannot hold that number.
        ico[row] = image == &png ? 0 : 16;
        ico[row + 1] = image == &png ? 0 : 16;
        Put16(ico, row + 4, 1);
        Put16(ico, row + 6, 32);
        Put32(ico, row + 8, static_cast<std::uint32_t>(image->size()));
    }
    // The offsets can be set only when both rows are in place. The PNG starts at 6 + 2 * 16 = 38,
    // and the second image after its 12 bytes, at 50.
    Put32(ico, 6 + 12, static_cast<std::uint32_t>(ico.size()));
    ico.insert(ico.end(), png.begin(), png.end());
    Put32(ico, 6 + 16 + 12, static_cast<std::uint32_t>(ico.size()));
    ico.insert(ico.end(), dib.begin(), dib.end());

    BrandInputs in;
    in.iconIco = ico;
    Bytes out;
    ASSERT_EQ(BrandProgram(Program(SetupResources()), in, out), "");
    const ResourceTree tree = ReadBack(out);
    std::vector<std::uint16_t> ids;
    EXPECT_EQ(IconGroupMembers(Data(tree, kTypeGroupIcon, kIconGroupId), ids), "");
    EXPECT_EQ(ids, (std::vector<std::uint16_t>{1, 2}));
    EXPECT_EQ(Data(tree, kTypeIcon, 1), png);
    EXPECT_EQ(Data(tree, kTypeIcon, 2), dib);
    // The old image had id 1 as well; exactly two entries show that it was replaced and not kept
    // beside the new ones.
    EXPECT_EQ(tree.at(ResourceName::Number(kTypeIcon)).size(), 2u);
}

TEST(Brand, RefusesWhatItCannotBrandSafely)
{
    const Bytes program = Program(SetupResources());
    PeImage image;
    ASSERT_EQ(ReadPeImage(program, image), "");
    Bytes signedProgram = program;
    // Any certificate entry in the directory table marks a program as signed. Changing the file
    // would void the signature.
    Put32(signedProgram, image.directories + kDirectorySecurity * 8, static_cast<std::uint32_t>(program.size()));
    Put32(signedProgram, image.directories + kDirectorySecurity * 8 + 4, 8);
    Bytes overlay = program;
    overlay.push_back(0);
    Bytes pointedInto = program;
    // Rewriting the section moves its contents, so an address that another directory holds into it
    // would then point at something else.
    Put32(pointedInto, image.directories + 9 * 8, kRsrc + 16); // thread storage inside the resources
    Put32(pointedInto, image.directories + 9 * 8 + 4, 24);

    const struct {
        const char* what;
        Bytes program;
        BrandInputs in;
        const char* problem;
    } cases[] = {
        {"signed", signedProgram, {}, "setup.exe: it is signed: brand the unsigned program, then sign the branded one"},
        {"overlay", overlay, {}, "setup.exe: it holds data after its last section"},
        {"directory into the resources", pointedInto, {}, "setup.exe: a data directory points into its resources"},
        {"not a program", Bytes(100, 'x'), {}, "setup.exe: it is not a Windows program (no MZ header)"},
        {"splash of another size",
         program,
         {.splashBmp = Bmp(450, 300)},
         "splash: it is 450 x 300 pixels; the dialog needs 6 x 4 pixels"},
        {"splash not a BMP", program, {.splashBmp = Bytes(80, 'x')}, "splash: it is not a BMP file"},
        {"icon not an ICO", program, {.iconIco = Bytes(80, 'x')}, "icon: it is not an ICO file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes out;
        EXPECT_EQ(BrandProgram(c.program, c.in, out), c.problem);
        // A refusal leaves the output empty, so a caller cannot write half a program by mistake.
        EXPECT_TRUE(out.empty());
    }

    // Cut anywhere, a program is refused with a reason, never read past its end.
    for (std::size_t size = 0; size < program.size(); size += 7) {
        Bytes out;
        EXPECT_NE(BrandProgram(Bytes(program.begin(), program.begin() + static_cast<std::ptrdiff_t>(size)), {}, out),
                  "");
    }
}

// The seal goes in as the RCDATA resource the run reads, replacing an older
// one; a text the run would refuse, or one made for another program name, is
// refused here first.
TEST(Brand, SealsOnlyWhatTheRunReads)
{
    const Bytes program = Program(SetupResources());
    const auto text = [](const std::string& s) { return Bytes(s.begin(), s.end()); };
    // The digest is 64 times 'a', since only its form matters here: sealing checks that the
    // manifest can be read, not that the files match it.
    const std::string manifest =
        "bootstrap-seal 1\nprogram setup.exe\nfile " + std::string(64, 'a') + " 3 setup.dat\nend\n";
    BrandInputs in;
    in.sealManifest = text(manifest);
    // Upper case on purpose: the name is compared with the manifest's "setup.exe" without regard
    // to case.
    in.sealProgram = "SETUP.EXE";
    Bytes sealed;
    ASSERT_EQ(BrandProgram(program, in, sealed), "");
    EXPECT_EQ(SealResourceOf(ReadBack(sealed)), text(manifest));
    EXPECT_TRUE(SealResourceOf(ReadBack(program)).empty());

    const std::string again = "bootstrap-seal 1\nprogram setup.exe\nend\n";
    in.sealManifest = text(again);
    Bytes resealed;
    // Starts from the sealed program, not the plain one, so the new manifest has to take the place
    // of the old.
    ASSERT_EQ(BrandProgram(sealed, in, resealed), "");
    EXPECT_EQ(SealResourceOf(ReadBack(resealed)), text(again));

    const struct {
        const char* what;
        std::string manifest;
        std::string program;
        const char* problem;
    } refused[] = {
        {"another name", again, "install.exe", "seal: the manifest was made for setup.exe, not install.exe"},
        {"not a manifest", "PK", "setup.exe", "seal: the manifest is not one the program reads: not a seal manifest"},
    };
    for (const auto& r : refused) {
        in.sealManifest = text(r.manifest);
        in.sealProgram = r.program;
        Bytes out;
        // Searching backwards from position 0 finds the text only at the very start, which makes
        // this a prefix test. The message may go on after it.
        EXPECT_EQ(BrandProgram(program, in, out).rfind(r.problem, 0), 0u) << r.what;
        EXPECT_TRUE(out.empty()) << r.what;
    }
}

TEST(Bmp, TakesOnlyWhatTheDialogDraws)
{
    Bytes topDown = Bmp(6, 4);
    // The height is at offset 22; a negative one means that the rows are stored from the top down.
    Put32(topDown, 22, static_cast<std::uint32_t>(-4));
    Bytes compressed = Bmp(6, 4);
    Put32(compressed, 30, 1);
    Bytes cut = Bmp(6, 4);
    cut.resize(cut.size() - 1);
    Bytes gap = Bmp(6, 4); // pixels 4 bytes after the header: the gap is dropped
    gap.insert(gap.begin() + 54, 4, 0xEE);
    // The pixel offset in the header has to follow the four inserted bytes, from 54 to 58.
    Put32(gap, 10, 58);
    const struct {
        const char* what;
        Bytes file;
        const char* problem;
    } cases[] = {
        {"plain", Bmp(6, 4), ""},
        {"gap before the pixels", gap, ""},
        {"top-down", topDown, "it is stored top-down; save it bottom-up (the usual BMP)"},
        {"compressed", compressed, "it is compressed; save it uncompressed"},
        {"cut short", cut, "it is cut short"},
        {"too wide", Bmp(7, 4), "it is 7 x 4 pixels; the dialog needs 6 x 4 pixels"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Dib dib;
        EXPECT_EQ(ReadBmp(c.file, 6, 4, dib), c.problem);
        if (std::string(c.problem).empty()) {
            const Bytes plain = Bmp(6, 4);
            // For both accepted files the result is the plain picture without its file header, so
            // the gap leaves no trace in the resource.
            EXPECT_EQ(dib.data, Bytes(plain.begin() + 14, plain.end()));
        }
    }
}

TEST(BrandArgs, ReadsOptionsInBothFormsAndChecksThem)
{
    // After "--" an argument is a file name even if it begins with a dash. U+0085 and U+009B are
    // control characters too, although they take two bytes in UTF-8. In "\xC3\x28" the first byte
    // announces a second one that does not follow. Text of 261 characters is one over the limit of
    // 260, and a version part of 65536 one over 65535.
    const struct {
        std::vector<std::string> args;
        const char* problem;
    } cases[] = {
        {{"--caption", "Zażółć Setup", "--company=Acme", "in.exe", "out.exe"}, ""},
        {{"--splash=a.bmp", "--icon", "a.ico", "--", "-in.exe", "out.exe"}, ""},
        {{"--product-version", "1.2.3", "a", "b"}, ""},
        {{"in.exe"}, "give the program to brand and the file to write"},
        {{"a", "b", "c"}, "unexpected argument c"},
        {{"--caption"}, "--caption needs a value"},
        {{"--caption", "", "a", "b"}, "--caption: the text is empty"},
        {{"--caption", "a\nb", "a", "b"}, "--caption: the text holds a control character"},
        {{"--caption", "a\u0085b", "a", "b"}, "--caption: the text holds a control character"},
        {{"--copyright", "\u009b2Kx", "a", "b"}, "--copyright: the text holds a control character"},
        {{"--product-version", "1.2.3.4", "--copyright=(C) Acme", "a", "b"}, ""},
        {{"--caption=\xC3\x28", "a", "b"}, "--caption: the text is not UTF-8"},
        {{"--caption", std::string(261, 'x'), "a", "b"}, "--caption: the text is longer than 260 characters"},
        {{"--caption=a", "--caption=b", "a", "b"}, "--caption is given twice"},
        {{"--colour", "red", "a", "b"}, "unknown option --colour"},
        {{"--product-version", "1.2", "a", "b"},
         "--product-version: give X.Y.Z or X.Y.Z.W, numbers from 0 to 65535, not '1.2'"},
        {{"--product-version=1.2.65536", "a", "b"},
         "--product-version: give X.Y.Z or X.Y.Z.W, numbers from 0 to 65535, not '1.2.65536'"},
        {{"--product-version=1.2.3.65536", "a", "b"},
         "--product-version: give X.Y.Z or X.Y.Z.W, numbers from 0 to 65535, not '1.2.3.65536'"},
        {{"--product-version=1.2.3.4.5", "a", "b"},
         "--product-version: give X.Y.Z or X.Y.Z.W, numbers from 0 to 65535, not '1.2.3.4.5'"},
        {{"--product-version=1.2.3.", "a", "b"},
         "--product-version: give X.Y.Z or X.Y.Z.W, numbers from 0 to 65535, not '1.2.3.'"},
        {{"--log-folder", "..\\x", "a", "b"}, "--log-folder '..\\x': it holds '..': give plain names only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_EQ(ParseBrandArgs(c.args).problem, c.problem);
    }
    // Both texts are optional in the inputs and are dereferenced directly, so this line has to
    // stay a command line that parses.
    const BrandArgs parsed = ParseBrandArgs({"--caption=Zażółć", "--log-folder", "Acme\\Quill", "in.exe", "out.exe"});
    EXPECT_EQ(*parsed.inputs.caption, u"Za\u017c\u00f3\u0142\u0107");
    EXPECT_EQ(*parsed.inputs.logFolder, u"Acme\\Quill");
    EXPECT_EQ(parsed.input, "in.exe");
    EXPECT_EQ(parsed.output, "out.exe");
    const BrandArgs four = ParseBrandArgs({"--product-version=3.2.1.4711", "a", "b"});
    EXPECT_EQ(*four.inputs.productVersion, (std::array<std::uint16_t, 4>{3, 2, 1, 4711}));
    EXPECT_EQ(four.inputs.productVersionParts, 4u);
    // Help is recognised even though the two file names are incomplete.
    EXPECT_TRUE(ParseBrandArgs({"a", "--help"}).help);
    EXPECT_TRUE(ParseBrandArgs({"--version"}).version);
}

TEST(BrandArgs, LogFolderIsARelativePathOfPlainNames)
{
    // "CONSOLE", "com10" and "NULL" only begin like device names and are ordinary names to
    // Windows.
    for (const char* good : {"Acme", "Acme\\Quill", "Zażółć\\Dzięki", "a.b\\c d", "CONSOLE", "com10", "NULL\\x"})
        EXPECT_EQ(CheckLogFolder(good), "") << good;
    // A device name is refused in any part of the path, in any case, and with an extension or a
    // space after it, as in "nul .x". The superscript digit in "LPT¹" counts as a digit there.
    // Names ending in a dot or a space are refused because Windows would drop that character.
    for (const char* bad : {"",        "..",        ".",    "a\\..\\b", "a\\.",   "\\Acme", "\\\\server\\share",
                            "C:\\x",   "C:x",       "a:b",  "Acme\\",   "a\\\\b", "a/b",    "CON",
                            "con.txt", "a\\NUL\\b", "COM1", "lpt9.log", "LPT¹",   "conin$", "CONOUT$",
                            "nul .x",  "x.",        "x ",   "a*b",      "a?b",    "a|b",    "a\"b",
                            "a<b",     "a>b",       "a\tb"})
        EXPECT_NE(CheckLogFolder(bad), "") << bad;
}

TEST(Utf8ToUtf16, IsStrict)
{
    std::u16string out;
    // One byte, two bytes and four bytes in turn; the last becomes a surrogate pair, so the result
    // has four UTF-16 units.
    EXPECT_TRUE(Utf8ToUtf16("a\xC5\xBC\xF0\x9F\x98\x80", out));
    EXPECT_EQ(out, u"a\u017c\U0001F600");
    // In order: a zero in an overlong form, the surrogate U+D800, a value of 0x110000 just past
    // the last code point, a sequence cut after two of three bytes, a continuation byte on its
    // own, and a byte that UTF-8 does not use.
    for (const char* bad : {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80", "\xFF"})
        EXPECT_FALSE(Utf8ToUtf16(bad, out)) << bad;
}

} // namespace
