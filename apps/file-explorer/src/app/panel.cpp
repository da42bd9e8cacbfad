// The modal panel on the root: opening and closing it, the command its confirm button runs, and
// its input. While a panel is open it receives every event; its parts are hit through the same
// geometry that draws them.
#include "app/files_app.hpp"
#include "history/panel_picture.hpp"
#include "nearby/nearby_session.hpp"
#include "panels/panel_geometry.hpp"
#include "panels/panel_rows.hpp"
#include "remote/remote_session.hpp"
#include "views/drag_session.hpp"

#include <morv_base/uuid.hpp>
#include <morv_ui/focus.hpp>
#include <morv_ui/text.hpp>

namespace file_explorer {
using commands::AppCommand;
using folder::HistoryVersion;
using panels::ConfirmKind;
using panels::history_button_rect_activity;
using panels::history_button_rect_compare;
using panels::history_button_rect_restore;
using panels::history_row_rect;
using panels::HistoryKeyboard;
using panels::HistoryPanelState;
using panels::modal_panel_rect;
using panels::ModalPanel;
using panels::panel_action_button_rect;
using panels::panel_close_box_rect;
using panels::panel_second_button_rect;

using morv_ui::Event;
using morv_ui::EventContext;
using morv_ui::Key;
using morv_ui::Point;
using morv_ui::PointerButton;

void FileExplorerWidget::open_panel(ModalPanel panel) {
    // The panel takes the input: the release of a drag's button must not drop anything later.
    drag_->end();
    nearby_->panel_leaving();
    jobs_.forget_merge_review();
    modal_panel_ = std::move(panel);
    panel_fit_ = {};
    panel_focused_ = true;
    close_search(); // the panel takes the keyboard
    // With a panel open the root shows no children, so the layout changes.
    structure_dirty_ = true;
}

void FileExplorerWidget::fit_panel_rows(const morv_ui::TextRenderer& text, float size) {
    if (!modal_panel_ || !modal_panel_->wrap_lines) {
        return;
    }
    const PanelFit fit{bounds_.width(), &text, text.measure("Wg", size), size};
    if (fit != panel_fit_) {
        panels::fit_panel_rows(*modal_panel_, bounds_, text, size);
        panel_fit_ = fit;
    }
}

void FileExplorerWidget::close_panel() {
    nearby_->panel_leaving();
    jobs_.forget_merge_review();
    modal_panel_.reset();
    panel_picture_->forget();
    panel_focused_ = false;
    structure_dirty_ = true;
}

std::optional<AppCommand> FileExplorerWidget::confirm_command() const {
    if (!modal_panel_ || !modal_panel_->confirm) {
        return std::nullopt;
    }
    return panel_command(*modal_panel_->confirm);
}

std::optional<AppCommand> FileExplorerWidget::panel_command(ConfirmKind kind) const {
    if (!modal_panel_) {
        return std::nullopt;
    }
    const ModalPanel& panel = *modal_panel_;
    std::vector<std::filesystem::path> paths(panel.confirm_paths.begin(),
                                             panel.confirm_paths.end());
    switch (kind) {
    case ConfirmKind::DestructiveEviction:
        return cmd::EvictDestructive{std::move(paths)};
    case ConfirmKind::PermanentDelete:
        return cmd::DeletePermanently{std::move(paths)};
    case ConfirmKind::EmptyTrash:
        return cmd::EmptyTrash{};
    case ConfirmKind::MergeApply:
        return cmd::ResolveConflict{static_cast<uint8_t>(collab_types::ConflictStrategy::Merge),
                                    panel.confirm_id, panel.confirm_version};
    case ConfirmKind::NearbyIncoming:
        return cmd::ShowNearbyDestinations{panel.confirm_id};
    case ConfirmKind::NearbyFailed:
        return cmd::RetryNearby{panel.confirm_id};
    case ConfirmKind::RemoteDelete:
        return cmd::RunRemoteOperation{panel.confirm_remote};
    case ConfirmKind::NearbyDecline:
        return cmd::DeclineNearby{};
    case ConfirmKind::NearbyCancel:
        return cmd::CancelNearby{panel.confirm_id};
    }
    return std::nullopt;
}

void FileExplorerWidget::select_history_row(size_t row) {
    HistoryPanelState& history = *modal_panel_->history;
    if (row >= history.versions.size()) {
        return;
    }
    if (auto id = morv_base::parse_uuid(history.versions[row].id)) {
        run_command(cmd::PreviewVersion{*id});
        return;
    }
    // An id that is not a UUID has no preview to ask for; the row is still shown.
    history.selected = row;
    history.compare = false;
    structure_dirty_ = true;
}

void FileExplorerWidget::restore_selected_version() {
    const HistoryPanelState& history = *modal_panel_->history;
    const HistoryVersion* version = history.selected_version();
    if (version == nullptr || history.is_current(*version)) {
        return;
    }
    if (auto id = morv_base::parse_uuid(version->id)) {
        run_command(cmd::RestoreVersion{*id});
    }
}

void FileExplorerWidget::show_selected_activity() {
    const HistoryPanelState& history = *modal_panel_->history;
    if (const HistoryVersion* version = history.selected_version()) {
        if (auto id = morv_base::parse_uuid(version->id)) {
            run_command(cmd::ShowActivity{history.path, *id});
        }
    }
}

// The history panel's own keys and buttons; whether the event meant something to it.
bool FileExplorerWidget::handle_history_panel_event(const Event& event) {
    HistoryPanelState& history = *modal_panel_->history;
    const size_t count = history.versions.size();
    if (morv_ui::is_focus_step(event)) {
        // Round the list and the buttons, in reading order.
        constexpr int kParts = 4;
        const int at = static_cast<int>(history.keyboard);
        history.keyboard =
            static_cast<HistoryKeyboard>((at + (event.modifiers.shift ? kParts - 1 : 1)) % kParts);
        return true;
    }
    if ((event.is_key_press(Key::Enter) || event.is_key_press(Key::Space)) &&
        event.modifiers.none() && history.keyboard != HistoryKeyboard::Versions) {
        switch (history.keyboard) {
        case HistoryKeyboard::Activity:
            show_selected_activity();
            break;
        case HistoryKeyboard::Compare:
            run_command(cmd::ToggleCompare{});
            break;
        default:
            restore_selected_version();
            break;
        }
        return true;
    }
    if (event.is_key_press(Key::Down) || event.is_key_press(Key::Up)) {
        if (count == 0) {
            return true;
        }
        size_t row = 0;
        if (history.selected && *history.selected < count) {
            const size_t at = *history.selected;
            row =
                event.is_key_press(Key::Down) ? std::min(at + 1, count - 1) : (at > 0 ? at - 1 : 0);
        }
        select_history_row(row);
        return true;
    }
    if (event.is_key_press(Key::Enter)) {
        restore_selected_version();
        return true;
    }
    if (event.kind == morv_ui::EventKind::KeyPress && !event.key && event.text == "c" &&
        !event.modifiers.primary()) {
        run_command(cmd::ToggleCompare{});
        return true;
    }
    if (!event.is_press(PointerButton::Primary)) {
        return false;
    }
    const Point p = event.position();
    for (size_t row = 0; row < count; ++row) {
        const std::optional<morv_ui::Rect> rect = history_row_rect(bounds_, modal_panel_, row);
        if (!rect) {
            break;
        }
        if (rect->contains(p)) {
            select_history_row(row);
            return true;
        }
    }
    if (auto compare = history_button_rect_compare(bounds_, modal_panel_);
        compare && compare->contains(p)) {
        run_command(cmd::ToggleCompare{});
        return true;
    }
    if (auto restore = history_button_rect_restore(bounds_, modal_panel_);
        restore && restore->contains(p)) {
        restore_selected_version();
        return true;
    }
    if (auto activity = history_button_rect_activity(bounds_, modal_panel_);
        activity && activity->contains(p)) {
        show_selected_activity();
        return true;
    }
    return false;
}

bool FileExplorerWidget::handle_panel_event(const Event& event, EventContext& ctx) {
    // Every event belongs to the panel while it is open.
    ctx.handled = true;
    const morv_ui::Rect panel = modal_panel_rect(bounds_, *modal_panel_);
    const Point p = event.position();
    const bool primary_press = event.is_press(PointerButton::Primary);

    if (primary_press && (!panel.contains(p) || panel_close_box_rect(panel).contains(p))) {
        close_panel();
        return true;
    }
    // The remote folder panel's own keys come first: Escape leaves a name being typed or a
    // question before it closes the panel.
    if (modal_panel_->remote && remote_->handle_event(event, ctx, bounds_)) {
        structure_dirty_ = true;
        return true;
    }
    if (event.is_key_press(Key::Escape)) {
        close_panel();
        return true;
    }
    if (modal_panel_->history) {
        if (handle_history_panel_event(event)) {
            structure_dirty_ = true;
        }
        return true;
    }
    // Two actions: Tab and the side arrows move the keyboard between them.
    if (modal_panel_->second && modal_panel_->confirm &&
        (event.is_key_press(Key::Tab) || event.is_key_press(Key::Left) ||
         event.is_key_press(Key::Right))) {
        bool& second = modal_panel_->second_focused;
        second = event.is_key_press(Key::Tab) ? !second : event.is_key_press(Key::Left);
        structure_dirty_ = true;
        return true;
    }
    const std::optional<morv_ui::Rect> button = panel_action_button_rect(bounds_, modal_panel_);
    const std::optional<morv_ui::Rect> second = panel_second_button_rect(bounds_, modal_panel_);
    const bool second_chosen =
        second && ((primary_press && second->contains(p)) ||
                   (event.is_key_press(Key::Enter) && modal_panel_->second_focused));
    const bool confirm_chosen =
        !second_chosen &&
        ((primary_press && button && button->contains(p)) || event.is_key_press(Key::Enter));
    const std::optional<ConfirmKind> chosen = second_chosen    ? modal_panel_->second
                                              : confirm_chosen ? modal_panel_->confirm
                                                               : std::nullopt;
    if (chosen == ConfirmKind::NearbyDecline || chosen == ConfirmKind::NearbyCancel) {
        // These answer the transfer the panel shows, so they run while it is still open (a
        // panel closed first would count as an offer put aside); then the panel goes.
        if (std::optional<AppCommand> command = panel_command(*chosen);
            command && run_command(std::move(*command))) {
            structure_dirty_ = true;
        }
        if (modal_panel_) {
            close_panel();
        }
        return true;
    }
    if (confirm_chosen) {
        std::optional<AppCommand> command = confirm_command();
        if (modal_panel_->remote) {
            remote_->leave_prompt(); // the folder stays shown while its change runs
        } else {
            close_panel();
        }
        if (command && run_command(std::move(*command))) {
            structure_dirty_ = true;
        }
        return true;
    }
    return false;
}

} // namespace file_explorer
