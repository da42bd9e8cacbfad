// The history panel's line diff: line splitting, the 120-line cut and the order of removals and
// additions.
#include "history/line_diff.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace file_explorer;
using file_explorer::history::DiffLine;
using file_explorer::history::line_diff;
using file_explorer::history::split_lines;

namespace {

std::string numbered_lines(int count, const std::string& prefix) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += prefix + std::to_string(i) + "\n";
    }
    return out;
}

// Joins each DiffLine's sign character in order, so a whole diff reads as one string: a removal,
// an addition and a kept line give "-+ ".
std::string signs(const std::vector<DiffLine>& diff) {
    std::string out;
    for (const auto& line : diff) {
        out += line.sign;
    }
    return out;
}

} // namespace

// Each case pairs a text with the lines split_lines must return: a final line feed adds no empty
// last line, an empty text gives no lines, and "\r\n" counts as one line ending, so "\r\n" alone
// is one empty line.
TEST(LineDiff, SplitsOnLineFeedAndCarriageReturnLineFeed) {
    struct Case {
        std::string text;
        std::vector<std::string_view> lines;
    } cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb\n", {"a", "b"}},
        {"a\n\nb", {"a", "", "b"}},
        // A carriage return alone does not end a line.
        {"a\rb\n", {"a\rb"}},
        {"\r\n", {""}},
    };
    for (const auto& c : cases) {
        // The text is streamed into the failure message so a failing case can be told apart from
        // the others.
        EXPECT_EQ(split_lines(c.text), c.lines) << c.text;
    }
}

// Each case gives the older and current texts and the full expected diff, in order, with ' ' for
// kept lines, '-' for removed ones and '+' for added ones.
TEST(LineDiff, Cases) {
    struct Case {
        const char* name;
        std::string older, current;
        std::vector<DiffLine> expected;
    } cases[] = {
        {"identical texts keep every line", "a\nb\n", "a\nb\n", {{' ', "a"}, {' ', "b"}}},
        {"one changed line: its removal before its addition",
         "# Title\nShip: Friday\nend\n",
         "# Title\nShip: Monday\nend\n",
         {{' ', "# Title"}, {'-', "Ship: Friday"}, {'+', "Ship: Monday"}, {' ', "end"}}},
        {"CRLF against LF compares equal lines", "a\r\nb\r\n", "a\nb\n", {{' ', "a"}, {' ', "b"}}},
        {"only additions", "", "x\ny\n", {{'+', "x"}, {'+', "y"}}},
        {"only removals", "x\ny\n", "", {{'-', "x"}, {'-', "y"}}},
        {"a line added in the middle", "a\nc\n", "a\nb\nc\n", {{' ', "a"}, {'+', "b"}, {' ', "c"}}},
        {"a tie removes first", "a\nb\n", "b\na\n", {{'-', "a"}, {' ', "b"}, {'+', "a"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(line_diff(c.older, c.current), c.expected) << c.name;
    }
}

TEST(LineDiff, ComparesOnlyTheFirst120LinesOfEachSide) {
    const std::string older = numbered_lines(500, "line ");
    std::string current = numbered_lines(500, "line ");
    current.replace(0, 6, "LINE 0"); // the first line differs
    const auto diff = line_diff(older, current);
    // 120 lines a side: one removal, one addition, 119 kept.
    ASSERT_EQ(diff.size(), 121u);
    EXPECT_EQ(signs(diff).substr(0, 3), "-+ ");
    EXPECT_EQ(diff.back(), (DiffLine{' ', "line 119"}));

    // Everything past line 120 is never looked at: texts that differ only there compare equal.
    const std::string tail_changed = numbered_lines(120, "line ") + "something else\n";
    EXPECT_EQ(signs(line_diff(older, tail_changed)), std::string(120, ' '));
}
