// Placeholder expansion in one pass, against the replacing of record after
// record that it stands for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Placeholders.h"

namespace {

using Properties = std::vector<core::Property>;

// Record after record, every "<NAME>" replaced in place: the meaning the
// one-pass expansion keeps.
std::string ReplaceInOrder(std::string text, const Properties& properties)
{
    for (const auto& p : properties) {
        if (p.name.empty())
            continue;
        const std::string from = "<" + p.name + ">";
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + p.value.size()))
            text.replace(at, from.size(), p.value);
    }
    return text;
}

// P0=<P1><P1>, P1=<P2><P2>, ..., P<depth>=z: <P0> is 2^depth characters.
Properties Doubling(int depth)
{
    Properties list;
    for (int i = 0; i < depth; ++i)
        list.push_back({"P" + std::to_string(i), "<P" + std::to_string(i + 1) + "><P" + std::to_string(i + 1) + ">"});
    list.push_back({"P" + std::to_string(depth), "z"});
    return list;
}

TEST(Placeholders, ListOrderMeaning)
{
    const struct {
        Properties properties;
        const char* text;
        const char* expanded;
    } cases[] = {
        {{{"A", "<B>x"}, {"B", "y"}}, "<A>", "yx"},
        {{{"B", "y"}, {"A", "<B>x"}}, "<A>", "<B>x"},
        {{{"EMPTY", " "}}, "[<EMPTY>]", "[ ]"},
        {{{"VER", "1"}}, "<ver>/<VER>", "<ver>/1"},
        {{{"X", "<X>"}}, "<X>-<X>", "<X>-<X>"},
        {{{"A", "aa"}}, "<A><A>b<A <A>>", "aaaab<A aa>"},
        {{{"A", "1"}}, "<><A", "<><A"},
        {{}, "<A>", "<A>"},
        {{{"", "never"}, {"A", "1"}}, "<><A>", "<>1"},
        // A name used twice: the first record serves the text, the second the
        // values of the records between them.
        {{{"N", "first"}, {"M", "<N>"}, {"N", "second"}}, "<N>|<M>", "first|second"},
        {{{"DIR", "C:\\x"}, {"JRE", "<DIR>\\jre"}, {"A", "<JRE>/<DIR>"}}, "<A>", "<JRE>/<DIR>"},
        {{{"A", "<B><C>"}, {"B", "<C>b"}, {"C", "c"}}, "<A>.<B>.<C>", "cbc.cb.c"},
    };
    for (const auto& c : cases) {
        const core::Placeholders expansion(c.properties);
        EXPECT_EQ(expansion.Expand(c.text), c.expanded) << c.text;
        EXPECT_EQ(expansion.ExpandedLength(c.text), std::string(c.expanded).size()) << c.text;
        EXPECT_EQ(ReplaceInOrder(c.text, c.properties), c.expanded) << c.text;
    }
}

TEST(Placeholders, PlaceholdersAssembledByReplacingAreNotRead)
{
    // In place, replacing <B> by X makes "<X>" of the text around it, which the
    // later X then replaces; in one pass only placeholders as written count.
    const Properties list{{"B", "X"}, {"X", "v"}};
    EXPECT_EQ(ReplaceInOrder("<<B>>", list), "v");
    EXPECT_EQ(core::Placeholders(list).Expand("<<B>>"), "<X>");
    // The same from a value with an unclosed "<".
    const Properties open{{"L", "<"}, {"Y", "w"}};
    EXPECT_EQ(ReplaceInOrder("<L>Y>", open), "w");
    EXPECT_EQ(core::Placeholders(open).Expand("<L>Y>"), "<Y>");
}

TEST(Placeholders, DoublingIsMeasuredWithoutBuildingIt)
{
    const core::Placeholders six(Doubling(6));
    EXPECT_EQ(six.Expand("<P0>"), std::string(64, 'z'));
    EXPECT_EQ(six.ValueLength(0), 64u);
    EXPECT_EQ(six.ValueLength(6), 1u);

    // 2^15 = 32768 is beyond the bound; 2^60 is measured as well, capped.
    const core::Placeholders fifteen(Doubling(15));
    EXPECT_EQ(fifteen.ValueLength(1), 16384u);
    EXPECT_GT(fifteen.ValueLength(0), core::kMaxExpandedLength);
    const core::Placeholders sixty(Doubling(60));
    EXPECT_GT(sixty.ValueLength(0), core::kMaxExpandedLength);
    EXPECT_GT(sixty.ExpandedLength("<P0><P0>"), core::kMaxExpandedLength);
    EXPECT_EQ(sixty.ExpandedLength("<P55>"), 32u);
    EXPECT_EQ(sixty.Expand("<P58>"), "zzzz");

    // 2^14 twice is beyond the bound.
    Properties list = Doubling(14);
    EXPECT_GT(core::Placeholders(list).ExpandedLength("<P0><P0>"), core::kMaxExpandedLength);
    EXPECT_EQ(core::Placeholders(list).ExpandedLength("<P0><P1>"), 16384u + 8192u);
}

// The bound is the longest command line Windows starts: 32,766 characters, as
// it counts the terminating zero in its 32,767.
TEST(Placeholders, TheBoundIs32766Characters)
{
    EXPECT_EQ(core::kMaxExpandedLength, 32766u);
    const core::Placeholders at({{"A", std::string(16383, 'a')}, {"B", std::string(32766, 'b')}});
    EXPECT_EQ(at.ValueLength(1), 32766u);
    EXPECT_EQ(at.ExpandedLength("<A><A>"), 32766u);
    EXPECT_GT(at.ExpandedLength("<A><A>x"), core::kMaxExpandedLength);
    const core::Placeholders beyond({{"B", std::string(32767, 'b')}});
    EXPECT_GT(beyond.ValueLength(0), core::kMaxExpandedLength);
}

TEST(Placeholders, LongChainsOfRecords)
{
    // Every record uses the next one: the expansion goes 5000 levels deep.
    Properties list;
    for (int i = 0; i < 5000; ++i)
        list.push_back({"R" + std::to_string(i), "<R" + std::to_string(i + 1) + ">"});
    list.push_back({"R5000", "end"});
    const core::Placeholders expansion(list);
    EXPECT_EQ(expansion.Expand("<R0>"), "end");
    EXPECT_EQ(expansion.ValueLength(0), 3u);
}

} // namespace
