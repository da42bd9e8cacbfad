/*
 * Ties the record search, the popup and the shown folder together. open gives the input the
 * keyboard and runs the query, run rebuilds the popup's groups from the folder listing and the
 * record search's providers, and sync advances an unfinished scan one step per call and reruns the
 * query when the records, the listing or the scan's finished state changed. Picking a row either
 * selects a listed entry or resolves a provider hit through its provider and runs its encoded
 * action through the context. A reveal leaves pending_reveal_ for the next frame's scroll, or
 * waits in awaited_reveal_ until listing_landed reports the folder's listing.
 */
#include "search/search_session.hpp"

#include "folder/listing.hpp"
#include "folder/records.hpp"
#include "i18n/i18n.hpp"
#include "search/search_entries.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/utf8.hpp>

#include <set>
#include <utility>

namespace file_explorer::search {
using folder::display_path;
using folder::FolderState;
using folder::load_record_id_attribute;

using morv_ui::Event;
using morv_ui::EventKind;
using morv_ui::Key;
using morv_ui::PointerButton;

SearchSession::SearchSession(std::vector<std::filesystem::path> record_roots,
                             SearchSessionContext context)
    : context_(std::move(context)), records_(std::move(record_roots)) {}

void SearchSession::open(std::string_view initial) {
    morv_ui::TextInput& input = popup_.input();
    if (!initial.empty()) {
        input.set_text(initial);
    } else {
        // An empty initial text keeps the input's previous query and selects it instead of
        // clearing it.
        input.select_all(); // the last query, ready to be typed over
    }
    input.set_focus(true);
    open_ = true;
    // Runs without keep_place, so any earlier highlight and scroll are not put back.
    run();
}

void SearchSession::close() {
    open_ = false;
    popup_.input().set_focus(false);
}

void SearchSession::run(bool keep_place) {
    const FolderState& folder = context_.folder;
    // The group is named after the folder's last component, e.g. "/srv/data/docs" gives "docs"; a
    // root such as "/" has none and falls back to the display path, which may use the home folder.
    const std::string name = morv_base::last_component(folder.location.native());
    const std::string folder_name =
        name.empty() ? display_path(folder.location, context_.home) : morv_base::lossy_utf8(name);
    // Read before set_results replaces the results, so that keep_place can restore them
    // afterwards.
    const std::optional<size_t> highlighted = popup_.highlighted();
    const double scroll = popup_.scroll();
    popup_.set_results(run_window_search(
        popup_.query(), folder.entries, names_,
        i18n::message_with_args("files-search-in-folder", {{"name", folder_name}}),
        records_.providers()));
    // Kept so that sync reruns once when the scan finishes, which drops the indexing note.
    saw_scan_finished_ = records_.scan_finished();
    popup_.set_indexing_note(
        saw_scan_finished_ ? std::nullopt : std::optional(i18n::message("files-search-indexing")));
    // Only a rerun under an unchanged query restores the place; the saved scroll is applied
    // through scroll_by after the highlight.
    if (keep_place && highlighted) {
        popup_.set_highlight(*highlighted);
        popup_.scroll_by(scroll);
    }
}

// A step runs only while the scan is unfinished, even with the popup closed, so indexing keeps
// going in the background.
bool SearchSession::sync() {
    std::optional<ScanStepResult> step;
    if (!records_.scan_finished()) {
        step = records_.step_record_search();
    }
    if (open_) {
        // A step counts as a change when it reports one or returns entries.
        const bool records_moved = step && (step->changed || !step->entries.empty());
        // True when names_ were worked out for another listing, or the listing they came from is
        // gone.
        const bool listing_moved = !names_.holds(context_.folder.entries);
        if (records_moved || listing_moved || records_.scan_finished() != saw_scan_finished_) {
            run(true);
        }
    }
    // False when no step ran because the scan had already finished.
    return step && step->incomplete;
}

// handled is set before the switch, so even events the popup ignores (a non-primary press, a
// scroll outside the card) reach nothing behind it.
void SearchSession::handle_event(const Event& event, morv_ui::EventContext& ctx) {
    morv_ui::TextInput& input = popup_.input();
    ctx.handled = true; // nothing behind the popup sees input while it is open
    const morv_ui::Point p = event.position();
    switch (event.kind) {
    case EventKind::KeyPress: {
        const bool primary = event.modifiers.primary();
        if (event.is_key_press(Key::Escape)) {
            close();
            return;
        }
        if (event.is_key_press(Key::Enter)) {
            if (auto row = popup_.highlighted()) {
                pick_row(*row);
            }
            return;
        }
        const long page = 8;
        if (event.key == Key::Down || event.key == Key::Up || event.key == Key::PageDown ||
            event.key == Key::PageUp) {
            // Arrow keys move the highlight by one row, page keys by eight rows; Down and PageDown
            // move forward, Up and PageUp back.
            const long step = (event.key == Key::PageDown || event.key == Key::PageUp) ? page : 1;
            popup_.move_highlight(event.key == Key::Down || event.key == Key::PageDown ? step
                                                                                       : -step);
            return;
        }
        if (event.key == Key::Tab) {
            return; // the popup has one field: focus stays in it
        }
        // Primary plus f with no named key selects the query text instead of typing an f; the text
        // or the unmodified key is checked, so either form matches.
        if (primary && !event.key && (event.unmodified == "f" || event.text == "f")) {
            input.select_all();
            return;
        }
        input.set_focus(true);
        input.handle_event(event, ctx);
        // take_dirty reports a change of text only once, so the query reruns once per edit, not on
        // caret moves.
        if (input.take_dirty()) {
            run();
        }
        return;
    }
    case EventKind::PointerPress:
        if (!popup_.card().contains(p)) {
            close(); // a press beside the popup dismisses it, and only that
            return;
        }
        if (event.button == PointerButton::Primary) {
            if (auto row = popup_.row_at(p)) {
                pick_row(*row);
                return;
            }
            // A primary press on the card that is not on a row goes to the input, e.g. to place
            // the caret.
            input.handle_event(event, ctx);
        }
        return;
    case EventKind::PointerMove:
        // While a text selection is being dragged, moves go to the input; otherwise hovering over
        // a row highlights it.
        if (input.is_selecting()) {
            input.handle_event(event, ctx);
        } else if (auto row = popup_.row_at(p)) {
            popup_.set_highlight(*row);
        }
        return;
    case EventKind::PointerRelease:
        // Every release goes to the input, so a selection drag ends even when the pointer was
        // released off the field.
        input.handle_event(event, ctx);
        return;
    case EventKind::Scroll:
        if (popup_.card().contains(p)) {
            popup_.scroll_by(event.scroll_dy);
        }
        return;
    default:
        return;
    }
}

void SearchSession::draw(const morv_ui::Rect& window, morv_ui::DrawContext& ctx) {
    popup_.place(window, ctx.theme);
    popup_.draw(ctx);
}

bool SearchSession::pick_row(size_t index) {
    const WindowSearchRow* found = popup_.results().row(index);
    if (found == nullptr) {
        return false;
    }
    // The row is copied here because selecting an entry or running the action can replace the
    // popup's results, and the pointer would then dangle.
    const WindowSearchRow row = *found; // the results may be replaced below
    bool ran = false;
    if (row.entry) {
        ran = select_revealed(*row.entry);
        if (!ran) {
            context_.status(i18n::message("files-search-gone"));
        }
    } else if (row.address) {
        const auto providers = records_.providers();
        std::optional<morv_actions::Resource> resource;
        // The index comes from the run that built the row; a provider list that is now shorter
        // yields no resource and the "gone" status.
        if (row.provider < providers.size()) {
            resource = providers[row.provider]->resolve(*row.address);
        }
        const morv_actions::ActionSpec* spec =
            resource ? resource->find_action(row.address->action) : nullptr;
        std::optional<morv_actions::EncodedAction> action;
        if (spec != nullptr && spec->encoder) {
            // The action is encoded with empty arguments; an action that is missing, has no
            // encoder or fails to encode all end in the same status.
            if (auto encoded = (*spec->encoder)(morv_actions::ActionArgs{})) {
                action = std::move(*encoded);
            }
        }
        if (!action) {
            context_.status(i18n::message("files-search-gone"));
        } else {
            ran = context_.run_action(*action);
        }
    }
    // The popup closes only when something ran, so a failed pick leaves it open with the status
    // shown; a row with neither an entry nor an address runs nothing and shows no status.
    if (ran) {
        close();
    }
    context_.changed();
    return ran;
}

std::expected<void, std::string> SearchSession::reveal_record(const morv_base::Uuid& id) {
    const std::optional<std::filesystem::path> path = context_.record_path(id);
    if (!path) {
        return std::unexpected("collaborative record is not indexed yet");
    }
    // The index may be older than the disk: the item must still carry the record.
    if (load_record_id_attribute(*path) != id) {
        return std::unexpected("collaborative record is no longer available");
    }
    const std::filesystem::path parent = morv_base::parent_path(*path);
    // Navigates only when the record lives in another folder; a path without a parent stays in the
    // folder shown.
    if (!parent.empty() && !morv_base::same_path(parent, context_.folder.location)) {
        context_.navigate(parent);
    }
    // The record id is passed along, so the entry carrying it matches even when its listed path is
    // not this one.
    reveal_when_listed(*path, id);
    return {};
}

void SearchSession::reveal_when_listed(const std::filesystem::path& path,
                                       const std::optional<morv_base::Uuid>& record) {
    // A context with no listed callback counts as listed and selects at once.
    if (!context_.listed || context_.listed()) {
        select_revealed(path, record);
        return;
    }
    // The folder is the one shown at this point; listing_landed compares it with the folder shown
    // when the listing arrives.
    awaited_reveal_ = AwaitedReveal{context_.folder.location, path, record};
}

bool SearchSession::listing_landed(bool listed) {
    // The wait is cleared whatever follows, so a failed listing or one of another folder drops the
    // reveal instead of keeping it.
    auto awaited = std::exchange(awaited_reveal_, std::nullopt);
    if (!awaited || !listed || !morv_base::same_path(awaited->folder, context_.folder.location)) {
        return false;
    }
    return select_revealed(awaited->path, awaited->record);
}

bool SearchSession::select_revealed(const std::filesystem::path& path,
                                    const std::optional<morv_base::Uuid>& record) {
    FolderState& folder = context_.folder;
    const auto& entries = *folder.entries;
    // The first entry matching the record or the path is selected; the rest are not looked at.
    for (size_t row = 0; row < entries.size(); ++row) {
        if ((record && entries[row].record_id == *record) || entries[row].path == path) {
            folder.selection.select_only(row);
            // Keeps the listed entry's own path, which may differ from the path asked for when the
            // match was by record.
            pending_reveal_ = entries[row].path;
            if (context_.revealed) {
                context_.revealed();
            }
            context_.changed();
            return true;
        }
    }
    return false;
}

std::optional<size_t> SearchSession::take_revealed_row() {
    if (!pending_reveal_) {
        return std::nullopt;
    }
    // The row is looked up at take time, so a listing changed since still finds the entry's new
    // row, or none when it is gone.
    const std::optional<size_t> row = context_.folder.row_of(*pending_reveal_);
    pending_reveal_.reset();
    return row;
}

void SearchSession::mirror_remote_accounts(const std::vector<MirroredSearchEntry>& accounts) {
    const CatalogHandle& handle = records_.remote_accounts();
    std::set<std::string> published;
    // Each account is upserted under its key with an action address built from the catalog's name,
    // its title and its action; with a repeated key the later account overwrites the earlier.
    for (const MirroredSearchEntry& account : accounts) {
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

} // namespace file_explorer::search
