// What the window tells assistive technology, and what it does when asked to act. With a modal
// panel open the window is that panel, as a dialog: its title and summary, for the version
// history its timeline (one item per version, the selected one marked) and its three buttons,
// its lines and its confirmation. Otherwise it is the main region naming the current folder with
// its state: the item count, loading, or a load error with a way to retry, and the search popup
// while it is open. The ids given to the nodes here are the ones perform_semantic_action acts on.
#include "app/files_app.hpp"
#include "app/placeholders.hpp"
#include "history/history_view.hpp"
#include "i18n/i18n.hpp"
#include "panels/panel_draw.hpp"
#include "search/search_session.hpp"

#include <morv_base/uuid.hpp>
#include <morv_ui/access.hpp>

namespace file_explorer {
using folder::display_path;
using folder::HistoryVersion;
using history::history_timeline_access_nodes;
using identities::IdentityDirectory;
using panels::confirm_message_id;
using panels::ConfirmKind;
using panels::HistoryPanelState;
using panels::ModalPanel;
using panels::panel_row_access_nodes;
using search::SearchPopup;
using search::WindowSearchResults;

namespace {

using morv_ui::AccessNode;
using morv_ui::Role;

// An id with this prefix is read as a version's UUID in perform_semantic_action.
constexpr std::string_view kVersionPrefix = "files-history-version:";
// search_node builds these ids as the prefix plus the hit's row across all groups;
// perform_semantic_action parses that row back.
constexpr std::string_view kResultPrefix = "files-search-result:";

// What a confirmation button's action costs, read out with its label.
const char* confirm_detail_id(ConfirmKind kind) {
    // Each confirmation kind maps to the message that explains what its button costs. Several
    // delete kinds share the permanent-loss text.
    switch (kind) {
    case ConfirmKind::DestructiveEviction:
        return "files-destructive-eviction-loss";
    case ConfirmKind::PermanentDelete:
    case ConfirmKind::RemoteDelete:
    case ConfirmKind::EmptyTrash:
        return "files-permanent-delete-loss";
    case ConfirmKind::MergeApply:
        return "files-merge-apply-safe-detail";
    case ConfirmKind::NearbyIncoming:
        return "files-nearby-consent-detail";
    case ConfirmKind::NearbyFailed:
        return "files-nearby-retry-detail";
    case ConfirmKind::NearbyDecline:
        return "files-nearby-declined";
    case ConfirmKind::NearbyCancel:
        return "files-nearby-cancelled";
    }
    // This is reached only for a value the switch does not name.
    return "files-permanent-delete-loss";
}

// Separators go only between items: {"a", "b", "c"} with ". " gives "a. b. c", and an empty list
// gives "".
std::string joined(const std::vector<std::string>& lines, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += lines[i];
    }
    return out;
}

AccessNode button(std::string_view id, std::string label) {
    return AccessNode(Role::Button).with_id(id).with_label(std::move(label));
}

// The timeline and the buttons of the version history, as the panel shows them.
void add_history_nodes(std::vector<AccessNode>& children, const HistoryPanelState& history,
                       const IdentityDirectory& people) {
    using panels::HistoryKeyboard;
    // Each control reports focus only when the panel's keyboard part is its own, so at most one of
    // the four is focused.
    const auto on = [&](HistoryKeyboard part) {
        return history.keyboard == part;
    };
    children.push_back(AccessNode(Role::List)
                           .with_label(i18n::message("files-history-timeline-a11y"))
                           .with_children(history_timeline_access_nodes(history, people))
                           .with_focused(on(HistoryKeyboard::Versions)));
    children.push_back(
        button("files-history-show-activity", i18n::message("files-history-show-activity"))
            .with_focused(on(HistoryKeyboard::Activity)));
    // The compare button's label follows the compare toggle, while its id stays the same, which is
    // what perform_semantic_action matches.
    children.push_back(
        button("files-history-compare", i18n::message(history.compare ? "files-history-hide-compare"
                                                                      : "files-history-compare"))
            .with_focused(on(HistoryKeyboard::Compare)));
    const HistoryVersion* selected = history.selected_version();
    // With no selection, `current` is false. When the selected version is current, the restore
    // button reads as the current-version label, and perform_semantic_action then does not
    // restore.
    const bool current = selected != nullptr && history.is_current(*selected);
    children.push_back(button("files-history-restore",
                              i18n::message(current ? "files-history-current-version-label"
                                                    : "files-history-restore-selected"))
                           .with_focused(on(HistoryKeyboard::Restore)));
}

// The dialog's value joins the panel's lines with ". ", and its description wraps the summary in
// the close hint.
AccessNode dialog_node(const ModalPanel& panel, bool focused, const IdentityDirectory& people) {
    AccessNode dialog = AccessNode(Role::Dialog)
                            .with_label(panel.title)
                            .with_description(i18n::message_with_args("files-a11y-dialog-close",
                                                                      {{"summary", panel.summary}}))
                            .with_value(joined(panel.lines, ". "))
                            .with_focused(focused);
    dialog.modal = true;
    dialog.focusable = true;
    std::vector<AccessNode> children;
    children.push_back(AccessNode(Role::Heading).with_label(panel.title));
    children.push_back(AccessNode(Role::Description).with_label(panel.summary));
    // The timeline and its buttons are added only for the version history panel.
    if (panel.history) {
        add_history_nodes(children, *panel.history, people);
    }
    for (AccessNode& line : panel_row_access_nodes(panel)) {
        children.push_back(std::move(line));
    }
    // The second button comes before the confirm button in the children.
    if (panel.second) {
        children.push_back(AccessNode(Role::Button)
                               .with_label(i18n::message(confirm_message_id(*panel.second)))
                               .with_description(i18n::message(confirm_detail_id(*panel.second)))
                               .with_focused(panel.second_focused));
    }
    if (panel.confirm) {
        children.push_back(AccessNode(Role::Button)
                               .with_label(i18n::message(confirm_message_id(*panel.confirm)))
                               .with_description(i18n::message(confirm_detail_id(*panel.confirm)))
                               .with_focused(!(panel.second && panel.second_focused)));
    }
    return std::move(dialog).with_children(std::move(children));
}

// The open search popup: its field, then one list per group whose items can be activated.
AccessNode search_node(const SearchPopup& popup) {
    std::vector<AccessNode> children;
    // The field is added only when the input reports an accessibility node.
    if (auto field = popup.input().accessibility()) {
        children.push_back(std::move(*field).with_label(i18n::message("files-search-title")));
    }
    const WindowSearchResults& results = popup.results();
    // `row` keeps counting across groups, while the position restarts in each group: groups of 3
    // and 2 hits get ids 0 to 4 and positions 1/3 to 3/3, then 1/2 to 2/2.
    size_t row = 0;
    for (const auto& group : results.groups) {
        std::vector<AccessNode> items;
        for (size_t i = 0; i < group.rows.size(); ++i, ++row) {
            items.push_back(AccessNode(Role::ListItem)
                                .with_id("files-search-result:" + std::to_string(row))
                                .with_label(group.rows[i].title)
                                .with_description(group.rows[i].detail)
                                .with_selected(popup.highlighted() == row)
                                .with_position(i + 1, group.rows.size()));
        }
        children.push_back(
            AccessNode(Role::List).with_label(group.name).with_children(std::move(items)));
    }
    // Notes follow the result lists as plain text.
    for (auto& note : popup.note_texts()) {
        children.push_back(AccessNode(Role::StaticText).with_label(std::move(note)));
    }
    return AccessNode(Role::Dialog)
        .with_id("files.search")
        .with_label(i18n::message("files-search-title"))
        .with_children(std::move(children));
}

} // namespace

std::optional<morv_ui::AccessNode> FileExplorerWidget::accessibility() const {
    // While a modal panel is open, the dialog replaces the whole main region.
    if (modal_panel_) {
        return dialog_node(*modal_panel_, panel_focused_, identities());
    }
    const std::string path = display_path(folder_.location, folders_.home);
    std::string value;
    // The value is chosen by precedence: a load error first, then loading, then the item count,
    // and the empty-folder text last.
    if (load_.error) {
        value = i18n::message_with_args("files-a11y-load-error", {{"error", *load_.error}});
    } else if (load_.loading) {
        value = i18n::message_with_args("files-loading-folder", {{"path", path}});
    } else if (!folder_.entries->empty()) {
        value = status_text();
    } else {
        value = empty_folder_text();
    }
    AccessNode region = AccessNode(Role::Region)
                            .with_label(i18n::message("files-a11y-activity"))
                            .with_description(i18n::message_with_args("files-a11y-current-folder",
                                                                      {{"path", path}}))
                            .with_value(std::move(value))
                            .with_state_flag(load_.error.has_value());
    // A placeholder that shows an error gains the "files-retry-folder" button, whose id the retry
    // branch of perform_semantic_action matches.
    if (const std::optional<PlaceholderTexts> texts = placeholder_texts(*this)) {
        AccessNode placeholder = AccessNode(Role::Region)
                                     .with_label(texts->title)
                                     .with_description(texts->detail)
                                     .with_state_flag(texts->error);
        if (texts->error) {
            placeholder =
                std::move(placeholder)
                    .with_child(button("files-retry-folder", i18n::message("files-try-again")));
        }
        region = std::move(region).with_child(std::move(placeholder));
    }
    if (search_->is_open()) {
        region = std::move(region).with_child(search_node(search_->popup()));
    }
    return region;
}

bool FileExplorerWidget::perform_semantic_action(std::string_view id,
                                                 const morv_ui::SemanticAction& action) {
    using Kind = morv_ui::SemanticActionKind;
    bool changed = false;
    if (id == "files-retry-folder") {
        // Retry reacts only to the default action. Refresh decides whether anything changed.
        changed = action.is(Kind::Default) && run_command(cmd::Refresh{});
    } else if (id.starts_with(kVersionPrefix)) {
        // A version item: activating, focusing or selecting it selects the version, as a
        // click on its row does.
        const std::optional<morv_base::Uuid> version =
            morv_base::parse_uuid(id.substr(kVersionPrefix.size()));
        // An id that does not parse as a UUID does nothing. Focus and select are accepted here as
        // well as the default action.
        if (version &&
            (action.is(Kind::Default) || action.is(Kind::Focus) || action.is(Kind::Select))) {
            changed = run_command(cmd::PreviewVersion{*version});
        }
    } else if (id.starts_with(kResultPrefix)) {
        // A hit of the open search popup, by its row in the popup's current results.
        const std::string_view digits = id.substr(kResultPrefix.size());
        // Only 1 to 9 plain digits are accepted, so the row is at most 999,999,999 and fits even a
        // 32-bit size_t. This path returns directly and never sets structure_dirty_.
        if (!search_->is_open() || !action.is(Kind::Default) || digits.empty() ||
            digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string_view::npos) {
            return false;
        }
        size_t row = 0;
        // The digits are accumulated left to right: "42" becomes 0*10+4 = 4, then 4*10+2 = 42.
        for (char c : digits) {
            row = row * 10 + static_cast<size_t>(c - '0');
        }
        return pick_search_row(row);
    } else if (action.is(Kind::Default) && modal_panel_ && modal_panel_->history) {
        // The buttons act on the selected version, as pressing them does.
        const HistoryPanelState& history = *modal_panel_->history;
        const HistoryVersion* selected = history.selected_version();
        const std::optional<morv_base::Uuid> version =
            selected != nullptr ? morv_base::parse_uuid(selected->id) : std::nullopt;
        // With no selected version, or a selected id that is not a UUID, none of the history
        // buttons acts.
        if (!version) {
            return false;
        }
        if (id == "files-history-show-activity") {
            changed = run_command(cmd::ShowActivity{history.path, *version});
        } else if (id == "files-history-compare") {
            changed = run_command(cmd::ToggleCompare{});
        } else if (id == "files-history-restore" && !history.is_current(*selected)) {
            changed = run_command(cmd::RestoreVersion{*version});
        }
    }
    // The accessibility structure is marked for rebuilding only when a command reports a change.
    if (changed) {
        structure_dirty_ = true;
    }
    return changed;
}

} // namespace file_explorer
