// The manifest's text, written in one canonical form and read back only in
// that form: a reader that accepts one text per manifest has no corner where
// two readers could disagree.
#include "core/SealManifest.h"

#include <algorithm>
#include <limits>

#include "core/TargetPath.h"
#include "core/WindowsNames.h"

namespace core {

namespace {

// The lead byte gives the sequence length and the top bits of the value, and each following byte
// adds six bits. E2 82 AC starts as 0x2, becomes 0x82 and ends as 0x20AC, which is then checked
// against the ranges below.
bool IsUtf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t value = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            value = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            value = lead & 0x07;
        } else {
            // Continuation bytes cannot lead, C0 and C1 could only start overlong two-byte forms,
            // and F5 and up lie beyond U+10FFFF. With C0 and C1 refused here, the range check
            // below needs no case for length 2.
            return false;
        }
        // Keeps the loop below from reading past the end when the text stops inside a sequence.
        if (text.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values beyond U+10FFFF.
        if ((length == 3 && value < 0x800) || (length == 4 && (value < 0x10000 || value > 0x10FFFF)) ||
            (value >= 0xD800 && value <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// The backslash is among the refused characters, so a whole path never passes as one name.
// Refusing control characters also keeps line feeds out, which would break the line format. Bytes
// from 0x80 up pass, so callers check IsUtf8 as well.
bool IsName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || std::string_view("<>:\"/|?*\\").find(c) != std::string_view::npos)
            return false;
    }
    return true;
}

bool ParseSize(std::string_view text, std::uint64_t& size)
{
    // Nineteen digits are at most 9,999,999,999,999,999,999, which fits 64 unsigned bits, so the
    // sum below cannot wrap. "0" is accepted but "007" is not, which leaves one spelling per size.
    if (text.empty() || text.size() > 19 || (text.size() > 1 && text[0] == '0'))
        return false;
    size = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        size = size * 10 + static_cast<unsigned>(c - '0');
    }
    // Nineteen digits can still exceed the signed 64-bit maximum, 9,223,372,036,854,775,807; such
    // a size is refused here, after `size` has been written.
    return size <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}

// The text's lines one by one, each without its line feed.
class Lines {
public:
    explicit Lines(std::string_view text) : m_rest(text) {}

    bool Next(std::string_view& line)
    {
        const std::size_t end = m_rest.find('\n');
        // A last line without its line feed is not handed out, so a text that stops at "end" with
        // no line feed counts as cut short.
        if (end == std::string_view::npos)
            return false;
        line = m_rest.substr(0, end);
        m_rest.remove_prefix(end + 1);
        ++m_number;
        return true;
    }
    bool AtEnd() const { return m_rest.empty(); }
    std::size_t Number() const { return m_number; }

private:
    std::string_view m_rest;
    std::size_t m_number = 0;
};

// Takes the word and one blank off the line. On a mismatch the line stays untouched, so
// ReadSealManifest can try one word after another on it. What remains may be empty; the name and
// path checks refuse that.
bool TakeWord(std::string_view& line, std::string_view word)
{
    if (line.size() <= word.size() || line.substr(0, word.size()) != word || line[word.size()] != ' ')
        return false;
    line.remove_prefix(word.size() + 1);
    return true;
}

// "<sha-256> <size> " at the start of a file line, taken off it.
bool TakeFileFacts(std::string_view& line, SealedFile& file)
{
    // The digest fills positions 0 to 63, a blank stands at 64 and the size starts at 65. With
    // size 1234 this blank is at 69 and the path starts at 70. Later blanks belong to the path. A
    // search starting past the end gives npos, so a short line is harmless here.
    const std::size_t blank = line.find(' ', 65);
    if (line.size() < 66 || line[64] != ' ' || blank == std::string_view::npos)
        return false;
    for (char c : line.substr(0, 64))
        if (c >= 'A' && c <= 'F')
            return false; // the one spelling the writer uses
    if (!ParseSha256Hex(line.data(), 64, file.digest) || !ParseSize(line.substr(65, blank - 65), file.size))
        return false;
    line.remove_prefix(blank + 1);
    return true;
}

} // namespace

bool IsSealableName(std::string_view name)
{
    return name.size() <= kMaxSealedPath && IsUtf8(name) && IsName(name);
}

bool IsSealablePath(std::string_view path)
{
    if (path.empty() || path.size() > kMaxSealedPath || !IsUtf8(path))
        return false;
    // Each piece between backslashes must be a name, the last one included. A leading, trailing or
    // doubled backslash yields an empty piece and fails, and a drive such as "D:" fails on its
    // colon.
    std::size_t start = 0;
    while (true) {
        const std::size_t end = path.find('\\', start);
        if (!IsName(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start)))
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

// Keys are built name by name with the backslashes kept between them. The path is not validated
// here.
std::string SealPathKey(std::string_view path)
{
    std::string key;
    key.reserve(path.size());
    std::size_t start = 0;
    while (true) {
        const std::size_t end = path.find('\\', start);
        key += WindowsNameKey(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return key;
        key += '\\';
        start = end + 1;
    }
}

// Accepts the header, the program, the files, then the trees with each one's names after it, and
// "end". Two variables carry the state: inTrees closes the file section for good, and lastKey
// holds the previous key of the list being read.
bool ReadSealManifest(std::string_view text, SealManifest& manifest, std::string& error)
{
    manifest = SealManifest{};
    if (text.size() > kMaxSealManifestBytes) {
        error = "larger than " + std::to_string(kMaxSealManifestBytes) + " bytes";
        return false;
    }
    Lines lines(text);
    std::string_view line;
    const auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lines.Number()) + ": " + why;
        return false;
    };

    if (!lines.Next(line) || line.substr(0, kSealManifestHeader.size()) != kSealManifestHeader) {
        error = "not a seal manifest";
        return false;
    }
    // The version is compared as text, so "01" is refused too. The message quotes at most 20
    // characters of it.
    if (line.substr(kSealManifestHeader.size()) != std::to_string(kSealManifestVersion))
        return fail("version " + std::string(line.substr(kSealManifestHeader.size()).substr(0, 20)) +
                    " is not one this reads");
    if (!lines.Next(line) || !TakeWord(line, "program") || !IsSealableName(line))
        return fail("the program's name expected");
    manifest.program = std::string(line);

    std::string lastKey;
    bool inTrees = false;
    while (lines.Next(line)) {
        if (line == "end") {
            if (!lines.AtEnd())
                return fail("text after the end");
            return true;
        }
        std::string_view path = line;
        if (TakeWord(path, "file")) {
            if (inTrees)
                return fail("a file after the trees");
            SealedFile file;
            if (!TakeFileFacts(path, file))
                return fail("a file's SHA-256 in lower-case hex and its size expected");
            if (!IsSealablePath(path))
                return fail("not a path inside the depot");
            std::string key = SealPathKey(path);
            // One strict comparison catches both disorder and duplicates, including two spellings
            // with the same key. FindSealedFile's binary search depends on this order.
            if (!manifest.files.empty() && key <= lastKey)
                return fail("files out of order or listed twice");
            lastKey = std::move(key);
            file.path = std::string(path);
            manifest.files.push_back(std::move(file));
        } else if (TakeWord(path, "tree")) {
            if (!IsSealablePath(path))
                return fail("not a path inside the depot");
            std::string key = SealPathKey(path);
            // Compared with the last tree itself, because lastKey serves the names between two
            // tree lines.
            if (inTrees && key <= SealPathKey(manifest.trees.back().path))
                return fail("trees out of order or listed twice");
            inTrees = true;
            manifest.trees.push_back(SealedTree{std::string(path), {}});
            // Names are ordered only within their own tree, so the next tree may start again at a
            // lower key.
            lastKey.clear();
        } else if (TakeWord(path, "name")) {
            if (!inTrees)
                return fail("a name outside a tree");
            if (!IsSealablePath(path))
                return fail("not a path inside the tree");
            std::string key = SealPathKey(path);
            std::vector<std::string>& names = manifest.trees.back().names;
            if (!names.empty() && key <= lastKey)
                return fail("names out of order or listed twice");
            lastKey = std::move(key);
            names.emplace_back(path);
        } else {
            return fail("a file, tree, name or end line expected");
        }
    }
    error = "the manifest is cut short: no end line";
    return false;
}

std::optional<std::string> PathInDepot(const std::string& depot, const std::string& path)
{
    const auto resolved = ResolvePath(path);
    const auto folder = ResolvePath(depot);
    // The length test comes before the indexing and demands at least one character after the
    // separator. For depot D:\kit, six characters, D:\kit\a.txt has its backslash at index 6 and
    // yields "a.txt", while D:\kits\a has an "s" there and yields nothing. The resolved folder
    // must match byte for byte.
    if (!resolved || !folder || !StaysInside(*folder, *resolved) || resolved->size() <= folder->size() + 1 ||
        resolved->compare(0, folder->size(), *folder) != 0 || (*resolved)[folder->size()] != '\\')
        return std::nullopt;
    std::string relative = resolved->substr(folder->size() + 1);
    if (!IsSealablePath(relative))
        return std::nullopt;
    return relative;
}

// Binary search, so the files must be sorted by SealPathKey, as ReadSealManifest ensures; a
// manifest filled in another way must be sorted first. The pointer leads into manifest.files and
// lasts only while that vector is unchanged.
const SealedFile* FindSealedFile(const SealManifest& manifest, std::string_view path)
{
    const std::string key = SealPathKey(path);
    const auto at = std::lower_bound(manifest.files.begin(), manifest.files.end(), key,
                                     [](const SealedFile& f, const std::string& k) { return SealPathKey(f.path) < k; });
    return at != manifest.files.end() && SealPathKey(at->path) == key ? &*at : nullptr;
}

// A plain scan, so it works whatever the order of the trees. The pointer leads into
// manifest.trees, with the same lifetime rule as for files.
const SealedTree* FindSealedTree(const SealManifest& manifest, std::string_view path)
{
    const std::string key = SealPathKey(path);
    for (const SealedTree& tree : manifest.trees)
        if (SealPathKey(tree.path) == key)
            return &tree;
    return nullptr;
}

} // namespace core
