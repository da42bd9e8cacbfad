// The root's share of search: the record search advanced from sync and from every folder load,
// the three providers handed to the toolkit, and the window's own search popup, which asks
// the current listing and the same providers and runs the hit the user picks: a folder entry
// is selected, a collaborative record revealed in its folder.
#include "app/files_app.hpp"
#include "folder/records.hpp"
#include "i18n/i18n.hpp"
#include "search/search_entries.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/utf8.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace file_explorer {

using morv_ui::Event;
using morv_ui::EventKind;
using morv_ui::Key;
using morv_ui::PointerButton;

ScanStepResult FileExplorerWidget::step_record_search() {
    return search_->step_record_search();
}

std::vector<std::shared_ptr<morv_ui::SearchProvider>> FileExplorerWidget::search_providers() const {
    return search_->providers();
}

void FileExplorerWidget::mirror_remote_accounts() {
    const CatalogHandle& handle = search_->remote_accounts();
    std::set<std::string> published;
    for (const RemoteAccountSearchEntry& account : remote_->accounts_section().entries()) {
        morv_ui::SearchResult entry = search_entry_with_detail(
            encode_action_address(handle.name, account.title, account.action), account.detail);
        entry.icon = account.icon;
        (void)upsert_search_entry(handle.catalog, account.key, account.search_text,
                                  std::move(entry));
        published.insert(account.key);
    }
    std::vector<std::string> gone;
    {
        auto guard = handle.catalog.read();
        for (const auto& [key, record] : guard.state().entries) {
            if (!published.contains(key)) {
                gone.push_back(key);
            }
        }
    }
    if (!gone.empty()) {
        (void)handle.catalog.remove(gone);
    }
}

// ---- The popup ------------------------------------------------------------------------------

void FileExplorerWidget::open_search(std::string_view initial) {
    if (modal_panel_) {
        return;
    }
    menus_.close();
    morv_ui::TextInput& input = search_popup_->input();
    if (!initial.empty()) {
        input.set_text(initial);
    } else {
        input.select_all(); // the last query, ready to be typed over
    }
    input.set_focus(true);
    search_open_ = true;
    run_search();
}

void FileExplorerWidget::close_search() {
    search_open_ = false;
    search_popup_->input().set_focus(false);
}

void FileExplorerWidget::run_search(bool keep_place) {
    const std::string name = morv_base::last_component(folder_.location.native());
    const std::string folder_name =
        name.empty() ? display_path(folder_.location, home_) : morv_base::lossy_utf8(name);
    const std::optional<size_t> highlighted = search_popup_->highlighted();
    const double scroll = search_popup_->scroll();
    search_popup_->set_results(run_window_search(
        search_popup_->query(), folder_.entries, search_names_,
        i18n::message_with_args("files-search-in-folder", {{"name", folder_name}}),
        search_->providers()));
    search_saw_scan_finished_ = search_->scan_finished();
    search_popup_->set_indexing_note(search_saw_scan_finished_
                                         ? std::nullopt
                                         : std::optional(i18n::message("files-search-indexing")));
    if (keep_place && highlighted) {
        search_popup_->set_highlight(*highlighted);
        search_popup_->scroll_by(scroll);
    }
}

void FileExplorerWidget::refresh_search_after_sync(const ScanStepResult* step) {
    if (!search_open_) {
        return;
    }
    const bool records_moved = step != nullptr && (step->changed || !step->entries.empty());
    const bool listing_moved = !search_names_.holds(folder_.entries);
    if (records_moved || listing_moved || search_->scan_finished() != search_saw_scan_finished_) {
        run_search(true);
    }
}

void FileExplorerWidget::handle_search_event(const Event& event, morv_ui::EventContext& ctx) {
    SearchPopup& popup = *search_popup_;
    morv_ui::TextInput& input = popup.input();
    ctx.handled = true; // nothing behind the popup sees input while it is open
    const morv_ui::Point p = event.position();
    switch (event.kind) {
    case EventKind::KeyPress: {
        const bool primary = event.modifiers.primary();
        if (event.is_key_press(Key::Escape)) {
            close_search();
            return;
        }
        if (event.is_key_press(Key::Enter)) {
            if (auto row = popup.highlighted()) {
                pick_search_row(*row);
            }
            return;
        }
        const long page = 8;
        if (event.key == Key::Down || event.key == Key::Up || event.key == Key::PageDown ||
            event.key == Key::PageUp) {
            const long step = (event.key == Key::PageDown || event.key == Key::PageUp) ? page : 1;
            popup.move_highlight(event.key == Key::Down || event.key == Key::PageDown ? step
                                                                                      : -step);
            return;
        }
        if (event.key == Key::Tab) {
            return; // the popup has one field: focus stays in it
        }
        if (primary && !event.key && (event.unmodified == "f" || event.text == "f")) {
            input.select_all();
            return;
        }
        input.set_focus(true);
        input.handle_event(event, ctx);
        if (input.take_dirty()) {
            run_search();
        }
        return;
    }
    case EventKind::PointerPress:
        if (!popup.card().contains(p)) {
            close_search(); // a press beside the popup dismisses it, and only that
            return;
        }
        if (event.button == PointerButton::Primary) {
            if (auto row = popup.row_at(p)) {
                pick_search_row(*row);
                return;
            }
            input.handle_event(event, ctx);
        }
        return;
    case EventKind::PointerMove:
        if (input.is_selecting()) {
            input.handle_event(event, ctx);
        } else if (auto row = popup.row_at(p)) {
            popup.set_highlight(*row);
        }
        return;
    case EventKind::PointerRelease:
        input.handle_event(event, ctx);
        return;
    case EventKind::Scroll:
        if (popup.card().contains(p)) {
            popup.scroll_by(event.scroll_dy);
        }
        return;
    default:
        return;
    }
}

bool FileExplorerWidget::pick_search_row(size_t index) {
    const WindowSearchRow* found = search_popup_->results().row(index);
    if (found == nullptr) {
        return false;
    }
    const WindowSearchRow row = *found; // the results may be replaced below
    bool ran = false;
    if (row.entry) {
        ran = select_revealed(*row.entry);
        if (!ran) {
            set_status_message(i18n::message("files-search-gone"));
        }
    } else if (row.address) {
        const auto providers = search_->providers();
        std::optional<morv_actions::Resource> resource;
        if (row.provider < providers.size()) {
            resource = providers[row.provider]->resolve(*row.address);
        }
        const morv_actions::ActionSpec* spec =
            resource ? resource->find_action(row.address->action) : nullptr;
        std::optional<morv_actions::EncodedAction> action;
        if (spec != nullptr && spec->encoder) {
            if (auto encoded = (*spec->encoder)(morv_actions::ActionArgs{})) {
                action = std::move(*encoded);
            }
        }
        if (!action) {
            set_status_message(i18n::message("files-search-gone"));
        } else {
            ran = run_search_action(*action);
        }
    }
    if (ran) {
        close_search();
    }
    structure_dirty_ = true;
    return ran;
}

bool FileExplorerWidget::run_search_action(const morv_actions::EncodedAction& action) {
    if (action.action_id == "files.reveal-record") {
        const nlohmann::json payload = nlohmann::json::parse(action.payload, nullptr, false);
        std::optional<morv_base::Uuid> id;
        if (payload.is_string()) {
            id = morv_base::parse_uuid(payload.get<std::string>());
        }
        auto revealed = id ? reveal_record(*id)
                           : std::expected<void, std::string>(
                                 std::unexpected("invalid collaborative record id"));
        if (!revealed) {
            set_status_message(revealed.error());
            return false;
        }
        return true;
    }
    if (action.action_id == "files.open") {
        // A place: the favourite published under the address opens.
        const nlohmann::json payload = nlohmann::json::parse(action.payload, nullptr, false);
        if (payload.is_string()) {
            const std::string address = payload.get<std::string>();
            for (const Favourite& favourite : sidebar_->favourites) {
                if (place_address(favourite.path) == address) {
                    return open_path(favourite.path).has_value();
                }
            }
        }
        set_status_message("file location is no longer available");
        return false;
    }
    if (action.action_id == "files.remote-account") {
        // An account: its details panel, as its row in the remote accounts does.
        const nlohmann::json payload = nlohmann::json::parse(action.payload, nullptr, false);
        if (payload.is_array() && payload.size() == 2 && payload[0] == "details" &&
            payload[1].is_string()) {
            return run_command(cmd::ShowRemoteAccountDetails{payload[1].get<std::string>()});
        }
    }
    set_status_message(i18n::message("files-search-gone"));
    return false;
}

std::expected<void, std::string> FileExplorerWidget::reveal_record(const morv_base::Uuid& id) {
    const std::optional<std::filesystem::path> path = published_record_path(id);
    if (!path) {
        return std::unexpected("collaborative record is not indexed yet");
    }
    // The index may be older than the disk: the item must still carry the record.
    if (load_record_id_attribute(*path) != id) {
        return std::unexpected("collaborative record is no longer available");
    }
    const std::filesystem::path parent = morv_base::parent_path(*path);
    if (!parent.empty() && !morv_base::same_path(parent, folder_.location)) {
        navigate_to(parent);
    }
    select_revealed(*path, id);
    return {};
}

bool FileExplorerWidget::select_revealed(const std::filesystem::path& path,
                                         const std::optional<morv_base::Uuid>& record) {
    const auto& entries = *folder_.entries;
    for (size_t row = 0; row < entries.size(); ++row) {
        if ((record && entries[row].record_id == *record) || entries[row].path == path) {
            folder_.selection.select_only(row);
            pending_reveal_ = entries[row].path;
            structure_dirty_ = true;
            return true;
        }
    }
    return false;
}

void FileExplorerWidget::scroll_revealed_into_view() {
    if (!pending_reveal_ || !layout_built_) {
        return;
    }
    const std::optional<size_t> row = folder_.row_of(*pending_reveal_);
    pending_reveal_.reset();
    if (!row) {
        return;
    }
    const auto rect =
        morv_ui::find_anchor_by_id(*this, "file_row:" + (*folder_.entries)[*row].name);
    const morv_ui::Rect area = content_rect();
    if (!rect || area.is_empty()) {
        return;
    }
    // The list's header stays at the top of the area: a row under it is not in view either.
    const double header = grid_ ? 0.0 : 30.0 * (1.0 + 0.15 * std::clamp(zoom_step_, -2, 6));
    if (rect->top >= area.top + header && rect->bottom <= area.bottom) {
        return;
    }
    // Bring the row a third of the way down, where the eye looks first.
    scroll_offset_->y = std::max(0.0, scroll_offset_->y + (rect->top - area.top) -
                                          (area.height() - rect->height()) / 3);
    structure_dirty_ = true;
}

} // namespace file_explorer
