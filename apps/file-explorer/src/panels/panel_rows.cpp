// Breaking a sheet's lines into rows of the panel's width.
#include "panels/panel_rows.hpp"

#include "panels/panel_geometry.hpp"

#include <string_view>

namespace file_explorer::panels {

namespace {

// The byte length of the longest prefix of `text`, ending on a character boundary, that fits
// `width`; at least one character, so a row never stays empty.
size_t characters_that_fit(std::string_view text, const morv_ui::TextRenderer& measure, float size,
                           double width) {
    size_t fits = 0;
    size_t end = 0;
    while (end < text.size()) {
        size_t next = end + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) {
            ++next;
        }
        if (fits > 0 && measure.measure(text.substr(0, next), size) > width) {
            break;
        }
        fits = next;
        end = next;
    }
    return fits;
}

std::string_view trim_spaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// Whether the space at `at` lies inside a key combination: next to a "+" or a "/".
bool inside_combination(std::string_view text, size_t at) {
    const auto joins = [](char c) {
        return c == '+' || c == '/';
    };
    return (at > 0 && joins(text[at - 1])) || (at + 1 < text.size() && joins(text[at + 1]));
}

void wrap_one(std::string_view rest, const morv_ui::TextRenderer& text, float size, double width,
              std::vector<PanelRow>& out) {
    bool continues = false;
    rest = trim_spaces(rest);
    do {
        std::string_view piece = rest;
        if (text.measure(rest, size) > width) {
            // The last space before which the row still fits, rather one that keeps a key
            // combination ("Primary + C / X") together.
            size_t cut = std::string_view::npos;
            size_t joined_cut = std::string_view::npos;
            for (size_t space = rest.find(' '); space != std::string_view::npos;
                 space = rest.find(' ', space + 1)) {
                if (text.measure(trim_spaces(rest.substr(0, space)), size) > width) {
                    break;
                }
                (inside_combination(rest, space) ? joined_cut : cut) = space;
            }
            if (cut == std::string_view::npos) {
                cut = joined_cut;
            }
            if (cut == std::string_view::npos || trim_spaces(rest.substr(0, cut)).empty()) {
                cut = characters_that_fit(rest, text, size, width);
            }
            piece = trim_spaces(rest.substr(0, cut));
            rest = trim_spaces(rest.substr(cut));
        } else {
            rest = {};
        }
        out.push_back(PanelRow{std::string(piece), continues});
        continues = true;
    } while (!rest.empty());
}

} // namespace

std::vector<PanelRow> wrap_lines(const std::vector<std::string>& lines,
                                 const morv_ui::TextRenderer& text, float size, double width) {
    std::vector<PanelRow> rows;
    rows.reserve(lines.size());
    for (const std::string& line : lines) {
        wrap_one(line, text, size, width, rows);
    }
    return rows;
}

void fit_panel_rows(ModalPanel& panel, const morv_ui::Rect& bounds,
                    const morv_ui::TextRenderer& text, float size) {
    if (!panel.wrap_lines || panel.history) {
        return;
    }
    panel.rows = wrap_lines(panel.lines, text, size, general_row_text_width(bounds));
    panel.summary_rows.clear();
    for (PanelRow& row : wrap_lines({panel.summary}, text, size, panel_summary_width(bounds))) {
        panel.summary_rows.push_back(std::move(row.text));
    }
}

} // namespace file_explorer::panels
