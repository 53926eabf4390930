/*
 * Turns the bytes of a resource section into a tree keyed by type, name and language, and lays
 * such a tree out as bytes again. Reading goes through Reader, which follows offsets down exactly
 * three levels and copies the data out, so the tree does not depend on the section afterwards.
 * Writing first numbers all tables and leaves, then fixes every offset, then emits tables, names,
 * data entries and data in that order. Both directions need the section's address, because data
 * entries hold image addresses while all other links count from the section's start.
 */
#include "ResourceTree.h"

#include <vector>

namespace setupbrand {

namespace {

constexpr std::size_t kDirectorySize = 16;
constexpr std::size_t kEntrySize = 8;
constexpr std::size_t kDataEntrySize = 16;
constexpr std::uint32_t kHighBit = 0x80000000u;
// Far above what a program carries; a section that claims more is refused
// rather than read (entries can point at the same table many times over).
constexpr std::size_t kMaxLeaves = 4096;
// Bounds the copies as well as the count, since many data entries may name the same large range of
// bytes.
constexpr std::size_t kMaxTotalData = 64u << 20;

// Serves a single read: the counters run over the whole section and are not reset, and the section
// is held by reference, so it must outlive the reader.
class Reader {
public:
    Reader(const Bytes& section, std::uint32_t rva) : m_section(section), m_rva(rva) {}

    // The three levels are nested loops rather than recursion, so a table that points back to
    // itself or to a parent cannot cause endless descent.
    std::string Read(ResourceTree& tree)
    {
        std::vector<Entry> types;
        if (std::string problem = Entries(0, true, types); !problem.empty())
            return problem;
        for (const Entry& type : types) {
            if (!type.directory)
                return "a resource type without a directory";
            std::vector<Entry> names;
            if (std::string problem = Entries(type.offset, true, names); !problem.empty())
                return problem;
            for (const Entry& name : names) {
                if (!name.directory)
                    return "a resource name without a directory";
                std::vector<Entry> languages;
                if (std::string problem = Entries(name.offset, false, languages); !problem.empty())
                    return problem;
                for (const Entry& language : languages) {
                    if (language.directory)
                        return "a resource tree deeper than three levels";
                    ResourceData data;
                    if (std::string problem = Data(language.offset, data); !problem.empty())
                        return problem;
                    // If the same type, name and language occur twice, the later data replaces the
                    // earlier.
                    tree[type.name][name.name][language.name.number] = std::move(data);
                }
            }
        }
        return std::string();
    }

private:
    struct Entry {
        ResourceName name;
        bool directory = false;
        std::uint32_t offset = 0;
    };

    // Reads one table at any level, appending its rows to out. Only the language level passes
    // false for namesAllowed, as languages are numbers.
    std::string Entries(std::uint32_t offset, bool namesAllowed, std::vector<Entry>& out)
    {
        if (!InBounds(m_section.size(), offset, kDirectorySize))
            return "a resource directory outside the section";
        // Named and numbered rows have separate counts but stand in one run after the 16-byte
        // header, so a single loop reads both.
        const std::size_t count =
            static_cast<std::size_t>(Get16(m_section, offset + 12)) + Get16(m_section, offset + 14);
        if (!InBounds(m_section.size(), offset + kDirectorySize, count * kEntrySize))
            return "resource directory entries outside the section";
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t at = offset + kDirectorySize + i * kEntrySize;
            const std::uint32_t name = Get32(m_section, at);
            const std::uint32_t target = Get32(m_section, at + 4);
            Entry entry;
            // The high bit marks the field as the offset of a text rather than a number; the
            // remaining 31 bits count from the section's start.
            if (name & kHighBit) {
                if (!namesAllowed)
                    return "a resource language given by name";
                entry.name.isNumber = false;
                if (std::string problem = Name(name & ~kHighBit, entry.name.text); !problem.empty())
                    return problem;
            } else {
                if (name > 0xFFFF)
                    return "a resource number past 65535";
                entry.name = ResourceName::Number(static_cast<std::uint16_t>(name));
            }
            // Here the high bit tells a further table from a data entry. Read decides which of the
            // two its level allows.
            entry.directory = (target & kHighBit) != 0;
            entry.offset = target & ~kHighBit;
            // Counted over all tables, and three times the leaf limit because a leaf may need a
            // row on each of the three levels.
            if (++m_entries > kMaxLeaves * 3)
                return "too many resource entries";
            out.push_back(std::move(entry));
        }
        return std::string();
    }

    std::string Name(std::uint32_t offset, std::u16string& text)
    {
        if (!InBounds(m_section.size(), offset, 2))
            return "a resource name outside the section";
        const std::size_t length = Get16(m_section, offset);
        // The length counts UTF-16 units, so 5 units take 10 bytes after the 2-byte length.
        if (!InBounds(m_section.size(), offset + 2, length * 2))
            return "a resource name outside the section";
        for (std::size_t i = 0; i < length; ++i)
            text += static_cast<char16_t>(Get16(m_section, offset + 2 + 2 * i));
        return std::string();
    }

    std::string Data(std::uint32_t offset, ResourceData& data)
    {
        if (!InBounds(m_section.size(), offset, kDataEntrySize))
            return "a resource data entry outside the section";
        const std::uint32_t rva = Get32(m_section, offset);
        const std::uint32_t size = Get32(m_section, offset + 4);
        // The lower bound is tested first so that the subtraction cannot wrap. In a section at
        // 0x5000, data at 0x5120 starts at offset 0x120.
        if (rva < m_rva || !InBounds(m_section.size(), rva - m_rva, size))
            return "resource data outside the resource section";
        // The counters go up before the copy, so a section over the limit is refused without
        // copying the piece that crosses it.
        if (++m_leaves > kMaxLeaves || (m_totalData += size) > kMaxTotalData)
            return "more resources than a program holds";
        const auto begin = m_section.begin() + static_cast<std::ptrdiff_t>(rva - m_rva);
        data.data.assign(begin, begin + static_cast<std::ptrdiff_t>(size));
        data.codePage = Get32(m_section, offset + 8);
        return std::string();
    }

    const Bytes& m_section;
    std::uint32_t m_rva;
    std::size_t m_entries = 0;
    std::size_t m_leaves = 0;
    std::size_t m_totalData = 0;
};

// One directory table to be written: its entries point at names, further
// tables or data entries, whose offsets are known only once all is counted.
struct Table {
    // Runs parallel to targets: row i pairs names[i] with targets[i].
    std::vector<ResourceName> names;
    std::vector<std::size_t> targets; // table index, or leaf index at the last level
};

std::size_t TableSize(const Table& table)
{
    return kDirectorySize + table.names.size() * kEntrySize;
}

} // namespace

std::string ReadResourceTree(const Bytes& section, std::uint32_t sectionRva, ResourceTree& tree)
{
    // Emptied first, but filled as reading goes on, so after a failure it may hold part of the
    // section.
    tree.clear();
    return Reader(section, sectionRva).Read(tree);
}

// Rows keep the order in which the tree iterates. The format puts named rows before numbered ones,
// so the tree's ordering has to do the same.
Bytes WriteResourceTree(const ResourceTree& tree, std::uint32_t sectionRva)
{
    // Tables breadth first: the root, one per type, one per name.
    std::vector<Table> tables(1);
    // Points into the tree, which must stay unchanged until the data is copied at the end.
    std::vector<const ResourceData*> leaves;
    for (const auto& [type, names] : tree) {
        tables[0].names.push_back(type);
        // The table's index is noted just before the table is added. Indices serve as links
        // because growing the vector moves the tables.
        tables[0].targets.push_back(tables.size());
        tables.emplace_back();
    }
    // Type tables were added in this same iteration order, so counting up from 1 finds each one
    // again.
    std::size_t typeTable = 1;
    for (const auto& [type, names] : tree) {
        for (const auto& [name, languages] : names) {
            tables[typeTable].names.push_back(name);
            tables[typeTable].targets.push_back(tables.size());
            Table languageTable;
            for (const auto& [language, data] : languages) {
                languageTable.names.push_back(ResourceName::Number(language));
                languageTable.targets.push_back(leaves.size());
                leaves.push_back(&data);
            }
            tables.push_back(std::move(languageTable));
        }
        ++typeTable;
    }
    // The counter now stands one past the last type table. Two types with one name each give the
    // root 0, types 1 and 2, and languages from 3 on.
    const std::size_t firstLanguageTable = typeTable;

    std::vector<std::size_t> tableOffsets;
    std::size_t offset = 0;
    for (const Table& table : tables) {
        // Offsets are running sums: a root with two rows takes 16 + 2 * 8 = 32 bytes, so the next
        // table starts at 32.
        tableOffsets.push_back(offset);
        offset += TableSize(table);
    }
    // Names, each written once where it first appears.
    Bytes names;
    std::map<std::u16string, std::size_t> nameOffsets;
    const std::size_t namesStart = offset;
    // emplace succeeds only for a text not seen before, and its offset is taken before the text is
    // appended.
    for (const Table& table : tables)
        for (const ResourceName& name : table.names)
            if (!name.isNumber && nameOffsets.emplace(name.text, namesStart + names.size()).second) {
                Append16(names, static_cast<std::uint16_t>(name.text.size()));
                AppendText(names, name.text);
            }
    offset += names.size();
    // Must round as PadTo(out, 4) does below, or the offsets of the data entries would miss them.
    offset = (offset + 3) & ~std::size_t{3};
    const std::size_t dataEntriesStart = offset;
    offset += leaves.size() * kDataEntrySize;

    Bytes out;
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const Table& table = tables[t];
        std::uint16_t named = 0;
        for (const ResourceName& name : table.names)
            named = static_cast<std::uint16_t>(named + (name.isNumber ? 0 : 1));
        Append32(out, 0); // characteristics
        Append32(out, 0); // time stamp: none, so that the output depends on its inputs alone
        Append32(out, 0); // version
        Append16(out, named);
        Append16(out, static_cast<std::uint16_t>(table.names.size() - named));
        // Rows of language tables lead to data entries, without the high bit; rows of all earlier
        // tables lead to further tables and carry it.
        const bool last = t >= firstLanguageTable;
        for (std::size_t i = 0; i < table.names.size(); ++i) {
            const ResourceName& name = table.names[i];
            Append32(out,
                     name.isNumber ? name.number : kHighBit | static_cast<std::uint32_t>(nameOffsets.at(name.text)));
            if (last)
                Append32(out, static_cast<std::uint32_t>(dataEntriesStart + table.targets[i] * kDataEntrySize));
            else
                Append32(out, kHighBit | static_cast<std::uint32_t>(tableOffsets[table.targets[i]]));
        }
    }
    out.insert(out.end(), names.begin(), names.end());
    PadTo(out, 4);

    // The data follows the entries, each piece 8-aligned.
    std::size_t dataOffset = (offset + 7) & ~std::size_t{7};
    // Foretells where the second loop will place each piece, so both must pad alike: a piece of 10
    // bytes at 104 ends at 114, and the next starts at 120.
    for (const ResourceData* leaf : leaves) {
        Append32(out, static_cast<std::uint32_t>(sectionRva + dataOffset));
        Append32(out, static_cast<std::uint32_t>(leaf->data.size()));
        Append32(out, leaf->codePage);
        Append32(out, 0);
        dataOffset = (dataOffset + leaf->data.size() + 7) & ~std::size_t{7};
    }
    for (const ResourceData* leaf : leaves) {
        // Padding goes before each piece and none after the last, so the section's length ends
        // with its data.
        PadTo(out, 8);
        out.insert(out.end(), leaf->data.begin(), leaf->data.end());
    }
    return out;
}

} // namespace setupbrand
