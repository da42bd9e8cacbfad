#pragma once
// The version-history panel's body: the timeline of versions, the selected version's details,
// the comparison with the current version and the three buttons. The texts are built apart
// from the drawing (history_view_texts), so the window can keep them while the panel does not
// change and a frame only records them.
#include "history/line_diff.hpp"
#include "identities/identities.hpp"
#include "panels/modal_panel.hpp"

#include <morv_ui/access.hpp>
#include <morv_ui/geometry.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <optional>
#include <string>
#include <vector>

namespace file_explorer::history {

struct HistoryRowTexts {
    std::string initial;     // the avatar's letter
    std::string action_line; // the action, or the action marked as the current version
    std::string detail_line; // person and time
    bool operator==(const HistoryRowTexts&) const = default;
};

struct HistoryViewTexts {
    std::vector<HistoryRowTexts> rows;
    std::optional<size_t> selected;
    // Present while a version is selected.
    std::optional<std::string> detail_title;
    std::vector<std::string> detail_lines;
    // While nothing is selected the detail column shows the panel's own lines (conflicts and
    // hints) instead.
    std::vector<std::string> overview_lines;
    bool compare = false;
    bool preview_loading = false;
    // Both texts to compare are there.
    std::optional<std::vector<DiffLine>> diff;
    std::string activity_label;
    std::string compare_label;
    std::string restore_label;
    bool restore_emphasis = false;
    // The part that has the keyboard carries the focus ring.
    panels::HistoryKeyboard keyboard = panels::HistoryKeyboard::Versions;
    bool operator==(const HistoryViewTexts&) const = default;
};

// Everything the body shows, as text. `people` names the actors.
HistoryViewTexts history_view_texts(const panels::ModalPanel& panel,
                                    const identities::IdentityDirectory& people);

// Draws the body inside the panel rectangle `panel_rect` (the frame is drawn by the caller).
void draw_history_body(morv_ui::Scene& scene, const morv_ui::TextRenderer& text,
                       const morv_ui::Theme& theme, const morv_ui::Rect& panel_rect,
                       const HistoryViewTexts& texts);

// One button of the detail column; emphasis draws it in the accent colour.
void draw_history_button(const morv_ui::Theme& theme, const morv_ui::Rect& rect,
                         const std::string& label, bool emphasis, morv_ui::Scene& scene,
                         const morv_ui::TextRenderer& text);

// The upper-case form of a label's first character; "?" for an empty label.
std::string avatar_initial(std::string_view label);

// One item per version in list order, keyed by "files-history-version:" and the version's id,
// the selected one marked.
std::vector<morv_ui::AccessNode>
history_timeline_access_nodes(const panels::HistoryPanelState& state,
                              const identities::IdentityDirectory& people);

} // namespace file_explorer::history
