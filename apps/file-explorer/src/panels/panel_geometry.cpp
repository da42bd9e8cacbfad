// The modal panel's geometry: one set of numbers for drawing and for hit testing.
#include "panels/panel_geometry.hpp"

#include <algorithm>

namespace file_explorer::panels {

namespace {

// Without wrapping, a panel grows by at most this many rows; a remote folder panel's further rows
// scroll.
constexpr size_t kMaxGeneralRows = 14;
// A sheet whose lines wrap keeps every line whole: it takes as many rows as the window's
// height allows.
constexpr size_t kMaxWrappedRows = 40;
// Row text starts 38 right of the panel's left edge and stays 24 clear of its right edge.
constexpr double kRowTextInset = 38 + 24;
// A history panel narrower than this stacks its version list above the detail column instead of
// beside it.
constexpr double kNarrowBelow = 620;
constexpr double kRowHeight = 52;
// History rows are 52 tall, one every 58, so a 6-pixel gap separates them.
constexpr double kRowPitch = 58;
// General rows: the first text line 88 below the panel's top, one every 27.
constexpr double kGeneralRowsTop = 88;
// The same 27 per row grows the general panel's height in modal_panel_rect, so the rows and the
// panel stay in step.
constexpr double kGeneralRowPitch = 27;
// The band at the panel's foot that holds a remote question line, and its name field while a
// name is typed.
constexpr double kQuestionBand = 34;
// The question line plus the 32-high name field under it.
constexpr double kNameBand = 66;
// The general panel's action button takes this much of the panel's foot.
constexpr double kButtonBand = 58;

size_t max_rows(const ModalPanel& panel) {
    return panel.wrap_lines ? kMaxWrappedRows : kMaxGeneralRows;
}

// The window's width clamped to 320..680, less a 32 margin: a 1000-wide window gives 648, while a
// 200-wide one still gives 288.
double general_panel_width(double window_width) {
    return std::clamp(window_width, 320.0, 680.0) - 32;
}

// How much lower the rows start because the summary goes on over more rows than one.
double summary_extra(const ModalPanel& panel) {
    // Only a wrapping sheet's fitted summary can take several rows; for example, three summary
    // rows push the rows down by two kSummaryPitch.
    const size_t rows = panel.wrap_lines ? panel.summary_rows.size() : 0;
    return rows > 1 ? kSummaryPitch * static_cast<double>(rows - 1) : 0.0;
}

bool has_prompt(const ModalPanel& panel) {
    return panel.remote && panel.remote->prompt;
}

double prompt_band(const ModalPanel& panel) {
    if (!has_prompt(panel)) {
        return 0;
    }
    return panel.remote->typing ? kNameBand : kQuestionBand;
}

// The bottom of the prompt band: above the action button when there is one.
double prompt_band_bottom(const morv_ui::Rect& p, const ModalPanel& panel) {
    // The band ends 18 above the panel's foot, or above the button band when the panel confirms
    // something.
    return p.bottom - 18 - (panel.confirm ? kButtonBand : 0);
}

// None unless the panel is open and has a history part; the layout is derived afresh from the
// panel's rectangle on each call.
std::optional<HistoryLayout> open_history_layout(const morv_ui::Rect& bounds,
                                                 const std::optional<ModalPanel>& panel) {
    if (!panel || !panel->history) {
        return std::nullopt;
    }
    return history_layout(modal_panel_rect(bounds, *panel));
}

} // namespace

morv_ui::Rect modal_panel_rect(const morv_ui::Rect& bounds, const ModalPanel& panel) {
    const double avail_w = bounds.width();
    const double avail_h = bounds.height();
    double width = 0;
    double height = 0;
    // The history panel keeps a 32 margin inside the window within fixed limits: a 1200x800 window
    // gives 888x648.
    if (panel.history) {
        width = std::clamp(avail_w - 32, 280.0, 888.0);
        height = std::clamp(avail_h - 32, 360.0, 648.0);
    } else {
        width = general_panel_width(avail_w);
        const size_t rows = std::min(panel_row_count(panel), max_rows(panel));
        // For example, 5 rows with a confirmation and no prompt give 116 + 135 + 58 = 309. The 180
        // floor is applied after the window cap, so a window lower than 212 still gets a 180-high
        // panel.
        height = rows == 0 ? 143.0 : 116.0 + 27.0 * static_cast<double>(rows);
        height += summary_extra(panel);
        if (panel.confirm) {
            height += kButtonBand;
        }
        height += prompt_band(panel);
        height = std::max(std::min(height, avail_h - 32), 180.0);
    }
    // Centred on both axes; a panel larger than the window overhangs both edges equally.
    const double x0 = bounds.left + (avail_w - width) / 2;
    const double y0 = bounds.top + (avail_h - height) / 2;
    return {x0, y0, x0 + width, y0 + height};
}

std::optional<morv_ui::Rect> panel_action_button_rect(const morv_ui::Rect& bounds,
                                                      const std::optional<ModalPanel>& panel) {
    if (!panel || !panel->confirm) {
        return std::nullopt;
    }
    const morv_ui::Rect p = modal_panel_rect(bounds, *panel);
    // One button spans the foot, 24 in from each side, 36 high, ending 14 above the bottom.
    const morv_ui::Rect band{p.left + 24, p.bottom - 50, p.right - 24, p.bottom - 14};
    if (!panel->second) {
        return band;
    }
    // With two buttons, the confirmation takes the right half and the second action the left, 12
    // apart: a panel spanning 0..648 gives 330..624 and 24..318.
    const double middle = (band.left + band.right) / 2;
    return morv_ui::Rect{middle + 6, band.top, band.right, band.bottom};
}

std::optional<morv_ui::Rect> panel_second_button_rect(const morv_ui::Rect& bounds,
                                                      const std::optional<ModalPanel>& panel) {
    if (!panel || !panel->confirm || !panel->second) {
        return std::nullopt;
    }
    const morv_ui::Rect p = modal_panel_rect(bounds, *panel);
    const morv_ui::Rect band{p.left + 24, p.bottom - 50, p.right - 24, p.bottom - 14};
    const double middle = (band.left + band.right) / 2;
    return morv_ui::Rect{band.left, band.top, middle - 6, band.bottom};
}

// The fitted rows count only once they have been fitted; until then each line is one row. `row` in
// the two helpers below must be under this count.
size_t panel_row_count(const ModalPanel& panel) {
    return panel.wrap_lines && !panel.rows.empty() ? panel.rows.size() : panel.lines.size();
}

const std::string& panel_row_text(const ModalPanel& panel, size_t row) {
    return panel.wrap_lines && !panel.rows.empty() ? panel.rows[row].text : panel.lines[row];
}

bool panel_row_continues(const ModalPanel& panel, size_t row) {
    return panel.wrap_lines && !panel.rows.empty() && panel.rows[row].continues;
}

// A 1000-wide window gives 648 - 62 = 586.
double general_row_text_width(const morv_ui::Rect& bounds) {
    return general_panel_width(bounds.width()) - kRowTextInset;
}

double panel_summary_width(const morv_ui::Rect& bounds) {
    return general_panel_width(bounds.width()) - 48;
}

std::vector<std::string> panel_summary_rows(const ModalPanel& panel) {
    if (panel.wrap_lines && !panel.summary_rows.empty()) {
        return panel.summary_rows;
    }
    return {panel.summary};
}

// Counts rows from the first shown while each row's top stays at or above `last_top` and the cap
// holds; a first row past the end gives none.
size_t general_rows_shown(const morv_ui::Rect& bounds, const ModalPanel& panel) {
    if (panel.history) {
        return 0;
    }
    const morv_ui::Rect p = modal_panel_rect(bounds, panel);
    const size_t first = panel.remote ? panel.remote->first_row : 0;
    const size_t count = panel_row_count(panel);
    const size_t left = first < count ? count - first : 0;
    // The lowest top a row may have: 26 above the panel's foot, above any prompt band and the
    // button band.
    const double last_top = p.bottom - 26 - prompt_band(panel) - (panel.confirm ? kButtonBand : 0);
    size_t shown = 0;
    const double rows_top = p.top + kGeneralRowsTop + summary_extra(panel);
    while (shown < left && shown < max_rows(panel) &&
           rows_top + kGeneralRowPitch * static_cast<double>(shown) <= last_top) {
        ++shown;
    }
    return shown;
}

std::optional<morv_ui::Rect> general_row_rect(const morv_ui::Rect& bounds, const ModalPanel& panel,
                                              size_t shown_index) {
    // Only shown rows have a rectangle, so callers may dereference it for any index under
    // general_rows_shown.
    if (shown_index >= general_rows_shown(bounds, panel)) {
        return std::nullopt;
    }
    const morv_ui::Rect p = modal_panel_rect(bounds, panel);
    const double y = p.top + kGeneralRowsTop + summary_extra(panel) +
                     kGeneralRowPitch * static_cast<double>(shown_index);
    // The rectangle runs from 5 above the text line to 22 below it, 27 high, the same as the
    // pitch, so neighbouring rows meet without overlap.
    return morv_ui::Rect{p.left + 16, y - 5, p.right - 16, y + 22};
}

std::optional<morv_ui::Point> remote_prompt_label_at(const morv_ui::Rect& bounds,
                                                     const ModalPanel& panel) {
    if (!has_prompt(panel)) {
        return std::nullopt;
    }
    const morv_ui::Rect p = modal_panel_rect(bounds, panel);
    // The label sits 4 below the top of the prompt band, above the name field when one is shown.
    return morv_ui::Point{p.left + 24, prompt_band_bottom(p, panel) - prompt_band(panel) + 4};
}

std::optional<morv_ui::Rect> remote_prompt_rect(const morv_ui::Rect& bounds,
                                                const ModalPanel& panel) {
    if (!has_prompt(panel) || !panel.remote->typing) {
        return std::nullopt;
    }
    const morv_ui::Rect p = modal_panel_rect(bounds, panel);
    const double bottom = prompt_band_bottom(p, panel);
    // The 32-high field ends 6 above the band's bottom; in the 66 band it starts 28 below the
    // band's top, under the label.
    return morv_ui::Rect{p.left + 24, bottom - 38, p.right - 24, bottom - 6};
}

morv_ui::Rect panel_close_box_rect(const morv_ui::Rect& p) {
    // A 40-square box, 8 in from the right edge and 6 down from the top; the icon below is 28
    // square, 6 inside it.
    return {p.right - 48, p.top + 6, p.right - 8, p.top + 46};
}

morv_ui::Rect panel_close_icon_rect(const morv_ui::Rect& p) {
    return {p.right - 42, p.top + 12, p.right - 14, p.top + 40};
}

HistoryLayout history_layout(const morv_ui::Rect& p) {
    HistoryLayout out;
    const double w = p.width();
    out.narrow = w < kNarrowBelow;
    // Narrow: the list takes a strip from 78 down to 198 below the top, ending higher when needed
    // to leave 230 at the foot for the detail column, which then starts at the left margin.
    if (out.narrow) {
        out.timeline = {p.left + 20, p.top + 78, p.right - 20,
                        std::min(p.top + 198, p.bottom - 230)};
        out.detail_x = p.left + 20;
    } else {
        // Wide: the list takes the left 44% of the width, and the detail column starts at 48%.
        out.timeline = {p.left + 20, p.top + 88, p.left + 0.44 * w, p.bottom - 22};
        out.detail_x = p.left + 0.48 * w;
    }
    out.detail_width = p.right - out.detail_x - 20;
    const double right = p.right - 20;
    // The three buttons are 36 high, one every 44 up from the foot, with Restore lowest, 18 above
    // the bottom.
    out.activity = {out.detail_x, p.bottom - 142, right, p.bottom - 106};
    out.compare = {out.detail_x, p.bottom - 98, right, p.bottom - 62};
    out.restore = {out.detail_x, p.bottom - 54, right, p.bottom - 18};
    return out;
}

std::optional<morv_ui::Rect> history_row_in(const morv_ui::Rect& timeline, size_t index) {
    // Rows stop at the first that would end below the area; the list never holds more than a
    // record's few versions, so the index stays small.
    const double top = timeline.top + kRowPitch * static_cast<double>(index);
    // For example, index 2 spans 116 to 168 below the timeline's top and is shown only if 168
    // still fits.
    const double bottom = top + kRowHeight;
    if (bottom > timeline.bottom) {
        return std::nullopt;
    }
    return morv_ui::Rect{timeline.left, top, timeline.right, bottom};
}

std::optional<morv_ui::Rect> history_timeline_rect(const morv_ui::Rect& bounds,
                                                   const std::optional<ModalPanel>& panel) {
    // Each history helper below answers none unless a history panel is open.
    auto layout = open_history_layout(bounds, panel);
    return layout ? std::optional(layout->timeline) : std::nullopt;
}

std::optional<morv_ui::Rect> history_row_rect(const morv_ui::Rect& bounds,
                                              const std::optional<ModalPanel>& panel,
                                              size_t index) {
    auto layout = open_history_layout(bounds, panel);
    return layout ? history_row_in(layout->timeline, index) : std::nullopt;
}

std::optional<morv_ui::Rect> history_button_rect_activity(const morv_ui::Rect& bounds,
                                                          const std::optional<ModalPanel>& panel) {
    auto layout = open_history_layout(bounds, panel);
    return layout ? std::optional(layout->activity) : std::nullopt;
}

std::optional<morv_ui::Rect> history_button_rect_compare(const morv_ui::Rect& bounds,
                                                         const std::optional<ModalPanel>& panel) {
    auto layout = open_history_layout(bounds, panel);
    return layout ? std::optional(layout->compare) : std::nullopt;
}

std::optional<morv_ui::Rect> history_button_rect_restore(const morv_ui::Rect& bounds,
                                                         const std::optional<ModalPanel>& panel) {
    auto layout = open_history_layout(bounds, panel);
    return layout ? std::optional(layout->restore) : std::nullopt;
}

} // namespace file_explorer::panels
