#pragma once
// Drawing the modal panel: the scrim over the window, the panel with its title and summary, the
// general body (rows and the action button) and the close box. The version-history body is
// drawn by the history room between the summary and the close box.
#include "panels/modal_panel.hpp"

#include <morv_ui/access.hpp>
#include <morv_ui/geometry.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <vector>

namespace file_explorer::panels {

// The scrim over `bounds` around the panel rectangle `panel_rect`.
void draw_panel_scrim(morv_ui::Scene& scene, const morv_ui::Theme& theme,
                      const morv_ui::Rect& bounds, const morv_ui::Rect& panel_rect);

// The panel's surface (its first command, opaque), its title and its summary. Answers the
// panel's rectangle.
morv_ui::Rect draw_panel_frame(morv_ui::Scene& scene, const morv_ui::TextRenderer& text,
                               const morv_ui::Theme& theme, const morv_ui::Rect& bounds,
                               const ModalPanel& panel);

// The rows of a panel without a history part, then its action button when it confirms
// something.
void draw_general_body(morv_ui::Scene& scene, const morv_ui::TextRenderer& text,
                       const morv_ui::Theme& theme, const morv_ui::Rect& bounds,
                       const ModalPanel& panel);

// The close box over the area a press closes the panel in, with the close icon in it: a user
// sees how to leave a panel without acting on it.
void draw_panel_close_box(morv_ui::Scene& scene, const morv_ui::Theme& theme,
                          const morv_ui::Rect& panel_rect);

// The general panel's rows as static text nodes, in row order.
std::vector<morv_ui::AccessNode> panel_row_access_nodes(const ModalPanel& panel);

} // namespace file_explorer::panels
