#pragma once
// Where the modal panel and its parts lie inside the root's bounds. Drawing and input handling
// both ask these functions, so a part is always hit exactly where it is drawn: the panel, its
// close box, the general panel's rows and action button, the remote folder panel's name field,
// and the version-history panel's timeline, rows, detail column and buttons. Every rectangle is in
// window coordinates.
#include "panels/modal_panel.hpp"

#include <morv_ui/geometry.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace file_explorer::panels {

// The panel's rectangle, centred in `bounds`. A history panel takes most of the window (at most
// 888 x 648); a general panel grows with its rows (at most 14 shown) and its action button.
morv_ui::Rect modal_panel_rect(const morv_ui::Rect& bounds, const ModalPanel& panel);

// The general panel's action button: none without an open panel or a confirmation kind. With a
// second action the band is shared: the confirmation on the right, the second on the left.
std::optional<morv_ui::Rect> panel_action_button_rect(const morv_ui::Rect& bounds,
                                                      const std::optional<ModalPanel>& panel);
std::optional<morv_ui::Rect> panel_second_button_rect(const morv_ui::Rect& bounds,
                                                      const std::optional<ModalPanel>& panel);

// The rows of a general panel: its fitted rows when its lines wrap and have been fitted, else
// its lines, one row each.
size_t panel_row_count(const ModalPanel& panel);
// The text of row `row` (below panel_row_count), and whether it goes on with the line above.
const std::string& panel_row_text(const ModalPanel& panel, size_t row);
bool panel_row_continues(const ModalPanel& panel, size_t row);
// The width a general panel's row text and its summary may take in a window of `bounds`; they
// depend on the window's width only, so rows are fitted before the panel's height is known.
double general_row_text_width(const morv_ui::Rect& bounds);
double panel_summary_width(const morv_ui::Rect& bounds);
// The summary's rows: its fitted rows when the panel's lines wrap, else the summary alone, and
// the top of each, `pitch` apart, from 53 below the panel's top.
std::vector<std::string> panel_summary_rows(const ModalPanel& panel);
inline constexpr double kSummaryTop = 53;
inline constexpr double kSummaryPitch = 20;

// How many rows of a general panel are shown from its first shown row (the remote folder
// panel's scroll position, else the first line), and where the k-th of them lies: the band a
// press picks it in and its highlight is drawn over. Its text starts 5 below the band's top.
size_t general_rows_shown(const morv_ui::Rect& bounds, const ModalPanel& panel);
std::optional<morv_ui::Rect> general_row_rect(const morv_ui::Rect& bounds, const ModalPanel& panel,
                                              size_t shown_index);

// The remote folder panel's question line (its text's top-left corner), while it asks
// something, and its name field, while a name is being typed.
std::optional<morv_ui::Point> remote_prompt_label_at(const morv_ui::Rect& bounds,
                                                     const ModalPanel& panel);
std::optional<morv_ui::Rect> remote_prompt_rect(const morv_ui::Rect& bounds,
                                                const ModalPanel& panel);

// The close box: 48 to 8 units left of the panel's right edge, 6 to 46 below its top. A press
// inside closes the panel, and the box is drawn over exactly this area.
morv_ui::Rect panel_close_box_rect(const morv_ui::Rect& panel_rect);
// The close icon's square, centred in the close box.
morv_ui::Rect panel_close_icon_rect(const morv_ui::Rect& panel_rect);

// The parts of a history panel, given the panel's rectangle.
struct HistoryLayout {
    bool narrow = false;     // the panel is narrower than 620
    morv_ui::Rect timeline;  // the area of the version rows
    double detail_x = 0;     // left edge of the detail column
    double detail_width = 0; // its width
    morv_ui::Rect activity;  // the three buttons of the detail column
    morv_ui::Rect compare;
    morv_ui::Rect restore;
};
HistoryLayout history_layout(const morv_ui::Rect& panel_rect);
// Row i of a timeline area: 52 high with a pitch of 58; none when it does not end inside it.
std::optional<morv_ui::Rect> history_row_in(const morv_ui::Rect& timeline, size_t index);

// The same for the root's state: none unless a panel with a history part is open.
std::optional<morv_ui::Rect> history_timeline_rect(const morv_ui::Rect& bounds,
                                                   const std::optional<ModalPanel>& panel);
std::optional<morv_ui::Rect> history_row_rect(const morv_ui::Rect& bounds,
                                              const std::optional<ModalPanel>& panel, size_t index);
std::optional<morv_ui::Rect> history_button_rect_activity(const morv_ui::Rect& bounds,
                                                          const std::optional<ModalPanel>& panel);
std::optional<morv_ui::Rect> history_button_rect_compare(const morv_ui::Rect& bounds,
                                                         const std::optional<ModalPanel>& panel);
std::optional<morv_ui::Rect> history_button_rect_restore(const morv_ui::Rect& bounds,
                                                         const std::optional<ModalPanel>& panel);

} // namespace file_explorer::panels
