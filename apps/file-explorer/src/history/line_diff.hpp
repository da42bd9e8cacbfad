#pragma once
// The line-by-line comparison of a version's text with the current text, as the history panel
// shows it: at most the first 120 lines of each side, a longest-common-subsequence table, and a
// walk that puts a removal before an addition when both are equally good. The cost is bounded
// (a table of at most 121 x 121 counts) whatever the size of the texts.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::history {

inline constexpr size_t kDiffMaxLines = 120;

struct DiffLine {
    char sign = ' '; // ' ' kept, '-' only in the version, '+' only in the current text
    std::string text;
    bool operator==(const DiffLine&) const = default;
};

// The lines of a text: "\n" or "\r\n" ends a line (neither is part of it); a last line without
// an ending still counts; at most `limit` lines are kept. The views point into `text`.
std::vector<std::string_view> split_lines(std::string_view text, size_t limit = kDiffMaxLines);

// The version's text `older` against the current text `current`.
std::vector<DiffLine> line_diff(std::string_view older, std::string_view current);

} // namespace file_explorer::history
