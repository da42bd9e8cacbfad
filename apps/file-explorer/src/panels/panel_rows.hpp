#pragma once
// Fitting a reading sheet's lines to its panel: each line broken at spaces into rows that fit
// the row width, so a long line goes on below instead of losing its end. A key combination
// ("Primary + C / X") is kept on one row where a space outside it fits; a word wider than a
// whole row is broken between characters.
#include "panels/modal_panel.hpp"

#include <morv_ui/geometry.hpp>
#include <morv_ui/text.hpp>

#include <string>
#include <vector>

namespace file_explorer::panels {

// The rows `lines` take when each row is at most `width` wide at text size `size`: every line
// starts a row, and its text is kept whole and in order across its rows.
std::vector<PanelRow> wrap_lines(const std::vector<std::string>& lines,
                                 const morv_ui::TextRenderer& text, float size, double width);

// Fits the rows and the summary of a panel whose lines wrap to a window of `bounds` (the text
// at `size`); leaves any other panel as it is.
void fit_panel_rows(ModalPanel& panel, const morv_ui::Rect& bounds,
                    const morv_ui::TextRenderer& text, float size);

} // namespace file_explorer::panels
