/*
 * Reads and rewrites three kinds of resource bytes: extended dialog templates, string table blocks
 * and version resources. Each change parses the old bytes, builds a new buffer and assigns it to
 * the caller's only at the end, so a reported problem leaves the resource as it was. Dialogs are
 * spliced around the place FindCaption reports, string blocks are written out entry by entry, and
 * version resources pass through a tree of VersionNode, because a longer text changes the length
 * of every node around it.
 */
#include "TextResources.h"

#include <memory>
#include <vector>

#include "core/StringTable.h"

namespace setupbrand {

namespace {

// The fixed fields before the menu: version, signature, help id, extended style, style (at offset
// 12), control count and four 16-bit measures.
constexpr std::size_t kDialogExHeaderSize = 26;
constexpr std::uint32_t kDsSetFont = 0x40;
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr std::size_t kFixedInfoSize = 52;
// The root has depth 0, StringFileInfo 1, a string table 2 and a text 3. The limit bounds the
// recursion on malformed input.
constexpr int kMaxVersionDepth = 4;

// A zero-terminated UTF-16 text at `at`: its end (after the zero), or 0 when it
// runs past `end`.
std::size_t TextEnd(const Bytes& b, std::size_t at, std::size_t end, std::u16string* text)
{
    // Units are appended to `text` without clearing it, and stay there if no zero is found. A
    // success is at least 2, so 0 is free to mean failure.
    for (; at + 2 <= end; at += 2) {
        const std::uint16_t unit = Get16(b, at);
        if (unit == 0)
            return at + 2;
        if (text != nullptr)
            *text += static_cast<char16_t>(unit);
    }
    return 0;
}

// A number or a text naming a menu or a window class: its end, or 0.
std::size_t NumberOrTextEnd(const Bytes& b, std::size_t at)
{
    if (!InBounds(b.size(), at, 2))
        return 0;
    const std::uint16_t first = Get16(b, at);
    if (first == 0)
        return at + 2;
    // 0xFFFF announces a number in the next two bytes: at offset 26 such a field ends at 30, while
    // an absent one (a single zero unit) ends at 28.
    if (first == 0xFFFF)
        return InBounds(b.size(), at, 4) ? at + 4 : 0;
    return TextEnd(b, at, b.size(), nullptr);
}

// Byte offsets that cut a template into parts: the caption from start to end, the font from end to
// fontEnd, then padding up to controls. Without a font, fontEnd equals end.
struct CaptionPlace {
    std::size_t start = 0; // of the caption
    std::size_t end = 0;   // after its zero
    std::size_t fontEnd = 0;
    std::size_t controls = 0; // the first control, 4-aligned
};

// Walks the variable fields in their fixed order, since each begins where the one before it ends.
// `place` can be relied on only when the result is empty; `caption` may be null when only the
// place is wanted.
std::string FindCaption(const Bytes& d, CaptionPlace& place, std::u16string* caption)
{
    if (d.size() < kDialogExHeaderSize || Get16(d, 0) != 1 || Get16(d, 2) != 0xFFFF)
        return "its dialog is not an extended dialog template";
    const std::uint32_t style = Get32(d, 12);
    std::size_t at = NumberOrTextEnd(d, kDialogExHeaderSize); // menu
    if (at != 0)
        at = NumberOrTextEnd(d, at); // window class
    if (at == 0)
        return "its dialog template is cut short";
    place.start = at;
    place.end = TextEnd(d, at, d.size(), caption);
    if (place.end == 0)
        return "its dialog template is cut short";
    place.fontEnd = place.end;
    if (style & kDsSetFont) {
        // Point size, weight, italic and character set, then the face name.
        if (!InBounds(d.size(), place.end, 6))
            return "its dialog template is cut short";
        place.fontEnd = TextEnd(d, place.end + 6, d.size(), nullptr);
        if (place.fontEnd == 0)
            return "its dialog template is cut short";
    }
    // Rounds up to a multiple of 4: 62 becomes 64, and 64 stays. A template without controls may
    // end before that padding, so the offset is held to the size to keep it usable as a range end.
    place.controls = (place.fontEnd + 3) & ~std::size_t{3};
    if (place.controls > d.size())
        place.controls = d.size();
    return std::string();
}

// One block of a version resource; the root, the tables and the single texts share this shape. A
// node owns its children, so a pointer to a child stays good while the vector of its siblings
// grows.
struct VersionNode {
    std::u16string key;
    std::uint16_t type = 0; // 1: text value, 0: binary
    Bytes value;
    std::vector<std::unique_ptr<VersionNode>> children;
};

// Reads the node at `at` and, by recursion, its children; `limit` is the end of the enclosing
// node, so no child can reach outside its parent. `length` is handed back for the caller to step
// to the next sibling.
std::string ReadVersionNode(const Bytes& b, std::size_t at, std::size_t limit, int depth, VersionNode& node,
                            std::size_t& length)
{
    if (depth > kMaxVersionDepth)
        return "its version resource nests too deep";
    if (!InBounds(limit, at, 6))
        return "its version resource is cut short";
    length = Get16(b, at);
    const std::uint16_t valueLength = Get16(b, at + 2);
    node.type = Get16(b, at + 4);
    // The least length of 6 covers the three header fields and also makes the caller's loop move
    // forward at each child.
    if (length < 6 || !InBounds(limit, at, length))
        return "its version resource is malformed";
    const std::size_t end = at + length;
    std::size_t pos = TextEnd(b, at + 6, end, &node.key);
    if (pos == 0)
        return "its version resource is malformed";
    pos = (pos + 3) & ~std::size_t{3};
    // Text values are counted in UTF-16 units, binary ones in bytes: a count of 5 is 10 bytes for
    // type 1 and 5 bytes for type 0.
    const std::size_t valueBytes = node.type == 1 ? std::size_t{valueLength} * 2 : valueLength;
    // An empty value skips the range check, because rounding `pos` up may already have carried it
    // past the node's end.
    if (valueBytes > 0) {
        if (!InBounds(end, pos, valueBytes))
            return "its version resource is malformed";
        node.value.assign(b.begin() + static_cast<std::ptrdiff_t>(pos),
                          b.begin() + static_cast<std::ptrdiff_t>(pos + valueBytes));
        pos += valueBytes;
    }
    pos = (pos + 3) & ~std::size_t{3};
    // Fewer than 6 bytes cannot hold a header, so such a rest is taken as padding.
    while (pos + 6 <= end) {
        auto child = std::make_unique<VersionNode>();
        std::size_t childLength = 0;
        if (std::string problem = ReadVersionNode(b, pos, end, depth + 1, *child, childLength); !problem.empty())
            return problem;
        node.children.push_back(std::move(child));
        // A child's length leaves out the padding after it, so the next position is rounded up.
        pos = (pos + childLength + 3) & ~std::size_t{3};
    }
    return std::string();
}

// Mirrors ReadVersionNode. Each node pads before itself, so the gap between two siblings counts in
// the parent's length and in neither of theirs.
void WriteVersionNode(const VersionNode& node, Bytes& out)
{
    PadTo(out, 4);
    const std::size_t start = out.size();
    // Holds the place of the length, which is known only once the value and all children are
    // written.
    Append16(out, 0);
    Append16(out, static_cast<std::uint16_t>(node.type == 1 ? node.value.size() / 2 : node.value.size()));
    Append16(out, node.type);
    AppendText(out, node.key);
    Append16(out, 0);
    PadTo(out, 4);
    out.insert(out.end(), node.value.begin(), node.value.end());
    for (const auto& child : node.children)
        WriteVersionNode(*child, out);
    Put16(out, start, static_cast<std::uint16_t>(out.size() - start));
}

// The closing zero belongs to the value and is counted in its length: "1.2" makes 8 bytes, written
// as 4 units.
Bytes TextValue(const std::u16string& text)
{
    Bytes value;
    AppendText(value, text);
    Append16(value, 0);
    return value;
}

// Stops at the first zero or at the end, so a value stored without its zero is read too.
std::u16string ValueText(const Bytes& value)
{
    std::u16string text;
    for (std::size_t at = 0; at + 2 <= value.size(); at += 2) {
        const std::uint16_t unit = Get16(value, at);
        if (unit == 0)
            break;
        text += static_cast<char16_t>(unit);
    }
    return text;
}

VersionNode* Child(VersionNode& node, const std::u16string& key)
{
    for (auto& child : node.children)
        if (child->key == key)
            return child.get();
    return nullptr;
}

} // namespace

bool Utf8ToUtf16(std::string_view text, std::u16string& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::uint32_t code = 0;
        std::size_t extra = 0;
        // The smallest code point that needs this many bytes; anything below it is an overlong
        // form. Leads 0xC0 and 0xC1 could begin nothing else, so they are refused at once.
        std::uint32_t least = 0;
        if (lead < 0x80) {
            code = lead;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            code = lead & 0x1F, extra = 1, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            code = lead & 0x0F, extra = 2, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            code = lead & 0x07, extra = 3, least = 0x10000;
        } else {
            return false;
        }
        if (extra > text.size() - i - 1)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        // E0 80 80, for example, has well-formed bytes but decodes to 0, below the 0x800 that
        // three bytes require.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        if (code >= 0x10000) {
            // A surrogate pair carries 20 bits, ten in each half: U+1F600 leaves 0xF600, which
            // gives D83D and DE00.
            code -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (code >> 10));
            out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += extra + 1;
    }
    return true;
}

std::string SetDialogCaption(Bytes& dialog, const std::u16string& caption)
{
    CaptionPlace place;
    if (std::string problem = FindCaption(dialog, place, nullptr); !problem.empty())
        return problem;
    Bytes out(dialog.begin(), dialog.begin() + static_cast<std::ptrdiff_t>(place.start));
    AppendText(out, caption);
    Append16(out, 0);
    out.insert(out.end(), dialog.begin() + static_cast<std::ptrdiff_t>(place.end),
               dialog.begin() + static_cast<std::ptrdiff_t>(place.fontEnd));
    // The old padding is dropped and made anew for the new caption's length. Without controls none
    // is added.
    if (place.controls < dialog.size()) {
        PadTo(out, 4);
        out.insert(out.end(), dialog.begin() + static_cast<std::ptrdiff_t>(place.controls), dialog.end());
    }
    dialog = std::move(out);
    return std::string();
}

std::string GetDialogCaption(const Bytes& dialog, std::u16string& caption)
{
    caption.clear();
    CaptionPlace place;
    return FindCaption(dialog, place, &caption);
}

namespace {

std::string ReadStringBlock(const Bytes& block, core::StringBlock& entries)
{
    if (!core::ReadStringBlock(block.data(), block.size(), entries))
        return "its string table is cut short";
    return std::string();
}

} // namespace

std::string SetStringTableEntry(Bytes& block, unsigned index, const std::u16string& text)
{
    core::StringBlock entries;
    if (std::string problem = ReadStringBlock(block, entries); !problem.empty())
        return problem;
    entries.at(index) = text;
    Bytes out;
    // Entries have no closing zero, only a length in front, so an empty one still takes two bytes
    // and keeps the later ones at their index.
    for (const std::u16string& entry : entries) {
        Append16(out, static_cast<std::uint16_t>(entry.size()));
        AppendText(out, entry);
    }
    block = std::move(out);
    return std::string();
}

std::string GetStringTableEntry(const Bytes& block, unsigned index, std::u16string& text)
{
    core::StringBlock entries;
    if (std::string problem = ReadStringBlock(block, entries); !problem.empty())
        return problem;
    text = entries.at(index);
    return std::string();
}

std::string ChangeVersionResource(Bytes& resource, const VersionChanges& changes)
{
    VersionNode root;
    std::size_t length = 0;
    if (std::string problem = ReadVersionNode(resource, 0, resource.size(), 0, root, length); !problem.empty())
        return problem;
    if (root.value.size() < kFixedInfoSize || Get32(root.value, 0) != kFixedInfoSignature)
        return "its version resource has no fixed part";
    if (changes.setProductVersion) {
        const auto& v = changes.productVersion;
        Put32(root.value, 16, (std::uint32_t{v[0]} << 16) | v[1]);
        Put32(root.value, 20, (std::uint32_t{v[2]} << 16) | v[3]);
    }
    VersionNode* strings = Child(root, u"StringFileInfo");
    if (strings == nullptr || strings->children.empty())
        return "its version resource has no texts";
    for (auto& table : strings->children) {
        for (const auto& [key, text] : changes.texts) {
            VersionNode* node = Child(*table, key);
            if (node == nullptr) {
                table->children.push_back(std::make_unique<VersionNode>());
                node = table->children.back().get();
                node->key = key;
            }
            // Set on existing nodes too, because the type decides whether WriteVersionNode counts
            // units or bytes.
            node->type = 1;
            node->value = TextValue(text);
        }
    }
    Bytes out;
    WriteVersionNode(root, out);
    // Lengths are 16-bit fields. No node is longer than the whole, so this one check covers every
    // length written above.
    if (out.size() > 0xFFFF)
        return "the version texts are too long";
    resource = std::move(out);
    return std::string();
}

std::string ReadVersionResource(const Bytes& resource, std::map<std::u16string, std::u16string>& texts,
                                std::array<std::uint16_t, 4>& productVersion)
{
    VersionNode root;
    std::size_t length = 0;
    if (std::string problem = ReadVersionNode(resource, 0, resource.size(), 0, root, length); !problem.empty())
        return problem;
    if (root.value.size() < kFixedInfoSize || Get32(root.value, 0) != kFixedInfoSignature)
        return "its version resource has no fixed part";
    // The numbers are handed out before the texts are looked for, so they are set even when the
    // result is that there are no texts.
    const std::uint32_t ms = Get32(root.value, 16);
    const std::uint32_t ls = Get32(root.value, 20);
    productVersion = {static_cast<std::uint16_t>(ms >> 16), static_cast<std::uint16_t>(ms),
                      static_cast<std::uint16_t>(ls >> 16), static_cast<std::uint16_t>(ls)};
    texts.clear();
    VersionNode* strings = Child(root, u"StringFileInfo");
    if (strings == nullptr || strings->children.empty())
        return "its version resource has no texts";
    for (const auto& node : strings->children.front()->children)
        texts[node->key] = ValueText(node->value);
    return std::string();
}

} // namespace setupbrand
