// Longest-common-subsequence line diff over the first 120 lines of each side.
#include "history/line_diff.hpp"

#include <algorithm>
#include <cstdint>

namespace file_explorer::history {

// Empty text gives no lines, and a final "\n" adds no empty line: "a\n" gives ["a"], while
// "a\n\nb" gives ["a", "", "b"].
std::vector<std::string_view> split_lines(std::string_view text, size_t limit) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size() && lines.size() < limit) {
        const size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        size_t stop = end;
        // Only a "\r" right before "\n" is dropped; one anywhere else stays in the line.
        if (stop > start && text[stop - 1] == '\r') {
            --stop;
        }
        lines.push_back(text.substr(start, stop - start));
        start = end + 1;
    }
    return lines;
}

std::vector<DiffLine> line_diff(std::string_view older, std::string_view current) {
    const std::vector<std::string_view> a = split_lines(older);
    const std::vector<std::string_view> b = split_lines(current);
    const size_t n = a.size();
    const size_t m = b.size();
    // L[i][j]: the longest common subsequence of a[i..] and b[j..]; the last row and column
    // stay zero. At most 121 x 121 counts, each at most 120.
    std::vector<uint16_t> table((n + 1) * (m + 1), 0);
    auto at = [&](size_t i, size_t j) -> uint16_t& {
        return table[i * (m + 1) + j];
    };
    // Filled from the bottom-right corner, so each cell reads its right, lower and diagonal
    // neighbours after they are set.
    for (size_t i = n; i-- > 0;) {
        for (size_t j = m; j-- > 0;) {
            at(i, j) = a[i] == b[j] ? static_cast<uint16_t>(at(i + 1, j + 1) + 1)
                                    : std::max(at(i + 1, j), at(i, j + 1));
        }
    }
    std::vector<DiffLine> out;
    out.reserve(n + m);
    size_t i = 0;
    size_t j = 0;
    while (i < n || j < m) {
        // Equal lines are always taken as kept, before any addition or removal is weighed.
        if (i < n && j < m && a[i] == b[j]) {
            out.push_back({' ', std::string(a[i])});
            ++i;
            ++j;
        } else if (j < m && (i >= n || at(i + 1, j) < at(i, j + 1))) {
            out.push_back({'+', std::string(b[j])});
            ++j;
        } else {
            out.push_back({'-', std::string(a[i])});
            ++i;
        }
    }
    return out;
}

} // namespace file_explorer::history
