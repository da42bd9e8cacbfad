// The root's side of search: the context the search session works through, the providers
// handed to the toolkit, the remote accounts mirrored into the search's catalog, the actions
// of picked hits (a record revealed, a place opened, an account's details shown), and the
// scroll that brings a revealed entry into view.
#include "app/files_app.hpp"
#include "i18n/i18n.hpp"
#include "i18n/shown_text.hpp"
#include "menus/open_menus.hpp"
#include "remote/remote_session.hpp"
#include "search/search_session.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace file_explorer {
using remote::RemoteAccountSearchEntry;
using search::MirroredSearchEntry;
using search::SearchSessionContext;
using sidebar::Favourite;
using sidebar::place_address;

std::vector<std::shared_ptr<morv_ui::SearchProvider>> FileExplorerWidget::search_providers() const {
    return search_->records().providers();
}

SearchSessionContext FileExplorerWidget::search_context() {
    return {
        .folder = folder_,
        .home = folders_.home,
        .status = [this](std::string text) { set_failure_message(std::move(text)); },
        .changed = [this] { structure_dirty_ = true; },
        .navigate = [this](const std::filesystem::path& path) { navigate_to(path); },
        .record_path = [this](const morv_base::Uuid& id) { return published_record_path(id); },
        .run_action =
            [this](const morv_actions::EncodedAction& action) { return run_search_action(action); },
        .listed = [this] { return !load_.loading; },
        .revealed =
            [this] {
                // The row may lie far outside the rows laid out: the cursor brings it in.
                content_.reveal_cursor = true;
                structure_dirty_ = true;
            },
    };
}

void FileExplorerWidget::mirror_remote_accounts() {
    std::vector<MirroredSearchEntry> accounts;
    for (RemoteAccountSearchEntry& account : remote_->accounts_section().entries()) {
        accounts.push_back({std::move(account.key), std::move(account.title),
                            std::move(account.detail), std::move(account.search_text), account.icon,
                            std::move(account.action)});
    }
    search_->mirror_remote_accounts(accounts);
}

// ---- The popup ------------------------------------------------------------------------------

void FileExplorerWidget::open_search(std::string_view initial) {
    if (modal_panel_) {
        return;
    }
    menus_->close();
    search_->open(initial);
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
            set_failure_message(i18n::shown_text(revealed.error()));
            return false;
        }
        return true;
    }
    if (action.action_id == "files.open") {
        // A place: the favourite published under the address opens.
        const nlohmann::json payload = nlohmann::json::parse(action.payload, nullptr, false);
        if (payload.is_string()) {
            const std::string address = payload.get<std::string>();
            for (const Favourite& favourite : places_.sidebar->favourites) {
                if (place_address(favourite.path) == address) {
                    return open_path(favourite.path).has_value();
                }
            }
        }
        set_failure_message(i18n::message("files-search-place-gone"));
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
    set_failure_message(i18n::message("files-search-gone"));
    return false;
}

void FileExplorerWidget::scroll_revealed_into_view() {
    if (!layout_built_) {
        return;
    }
    const std::optional<size_t> row = search_->take_revealed_row();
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
    const double header =
        look_.grid ? 0.0 : 30.0 * (1.0 + 0.15 * std::clamp(look_.zoom_step, -2, 6));
    if (rect->top >= area.top + header && rect->bottom <= area.bottom) {
        return;
    }
    // Bring the row a third of the way down, where the eye looks first.
    content_.scroll_offset->y = std::max(0.0, content_.scroll_offset->y + (rect->top - area.top) -
                                                  (area.height() - rect->height()) / 3);
    structure_dirty_ = true;
}

} // namespace file_explorer
