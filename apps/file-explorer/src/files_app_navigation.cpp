// Loading folders, moving through them, and the selection and view commands.
#include "archive/archive.hpp"
#include "fileops.hpp"
#include "files_app.hpp"
#include "folder_trace.hpp"
#include "i18n.hpp"
#include "opener.hpp"

#include <base/path_components.hpp>
#include <base/utf8.hpp>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

namespace file_explorer {

namespace {

// An entry's key across a re-listing: its record id when it has one, else its path.
struct EntryKey {
    // Set only for entries that carry a record id; the path is then left empty and `matches` never
    // looks at it.
    std::optional<std::array<uint8_t, 16>> record_id;
    std::filesystem::path path;
};

// The record id is preferred, so an entry whose path changed between listings still matches; only
// entries without an id fall back to their path.
EntryKey key_of(const FileEntry& e) {
    if (e.record_id)
        return {e.record_id, {}};
    return {std::nullopt, e.path};
}

// An id key matches only an entry carrying the same id. An entry without an id never matches it,
// even at the same path.
bool matches(const EntryKey& key, const FileEntry& e) {
    if (key.record_id)
        return e.record_id && *e.record_id == *key.record_id;
    return e.path == key.path;
}

// The entries of a folder, or of a folder inside a browsed archive (read-only: no times and
// no per-item records).
std::expected<std::vector<FileEntry>, std::string>
list_folder_or_archive(const std::filesystem::path& path) {
    // A path inside a browsed archive is read through the archive reader; any other path goes to
    // list_directory, and its error is passed through as it is.
    auto location = archive::find_containing_archive(path);
    if (!location) {
        return list_directory(path);
    }
    auto children = archive::read_archive_folder(location->archive, location->inner);
    if (!children) {
        return std::unexpected(children.error());
    }
    for (auto& entry : *children) {
        // Archive items carry no time. Their type is judged from the name, and folders get
        // inode/directory.
        entry.modified.reset();
        entry.mime = entry.is_dir ? "inode/directory" : mime_for_path(entry.path.native());
    }
    return children;
}

} // namespace

bool FileExplorerWidget::in_trash_folder() const {
    return fileops::is_trash_folder(current_folder_);
}

std::optional<std::filesystem::path> FileExplorerWidget::containing_archive() const {
    if (auto location = archive::find_containing_archive(current_folder_)) {
        return location->archive;
    }
    return std::nullopt;
}

// Every piece of per-listing state that names an index into the old entries is dropped first. On a
// failed listing the entries become empty and the error text is kept, but current_folder_ still
// moves to `path`.
void FileExplorerWidget::load_folder(const std::filesystem::path& path) {
    loading_ = true;
    selection_.clear();
    load_error_.reset();
    last_click_.reset();
    // A drag already pressed on an item keeps its armed state across the load.
    if (!pressed_drag_item_) {
        armed_drag_.reset();
    }
    status_message_.reset();
    drop_targets_.clear();
    // A rename is tied to an entry of the old listing; the new listing may hold another
    // entry at that index, so the rename ends here rather than renaming the wrong item.
    cancel_rename();

    if (fileops::is_trash_folder(path)) {
        (void)fileops::ensure_trash_dir(); // a trash that can't be made just lists as missing
    }

    auto listed = list_folder_or_archive(path);
    if (!listed) {
        replace_entries({});
        load_error_ =
            i18n::message_with_args("files-directory-read-failed", {{"error", listed.error()}});
    } else {
        if (!show_hidden_) {
            std::erase_if(*listed, [](const FileEntry& e) { return !is_visible_entry(e); });
        }
        // Sorting comes before replace_entries, so the stored entries are always in the current
        // sort order.
        sort_entries(static_cast<SortKey>(sort_column_), descending_, *listed);
        replace_entries(std::move(*listed));
    }
    // Set before containing_archive(), which reads current_folder_ to decide on the read-only
    // note.
    current_folder_ = path;
    if (!load_error_ && containing_archive()) {
        status_message_ = i18n::message("files-archive-read-only");
    }
    loading_ = false;
    // The accounts may have been edited since: publish them again.
    publish_remote_accounts(remote_accounts_, load_remote_accounts(),
                            ++remote_accounts_generation_);
    structure_dirty_ = true;
    trace_current_folder(current_folder_);
}

// Only a real change of folder enters the history: navigating to the current folder just reloads
// it, leaving both stacks alone. Any new navigation drops the forward history.
void FileExplorerWidget::navigate_to(const std::filesystem::path& path) {
    if (path != current_folder_) {
        back_.push_back(current_folder_);
        forward_.clear();
    }
    load_folder(path);
}

void FileExplorerWidget::reload() {
    // A copy is passed, so the argument does not alias current_folder_, which load_folder assigns.
    load_folder(std::filesystem::path(current_folder_));
}

// back_ and forward_ are two stacks. Going back moves the current folder onto forward_ and loads
// the top of back_, bypassing navigate_to so that forward_ is not cleared.
void FileExplorerWidget::go_back() {
    if (back_.empty())
        return;
    auto target = std::move(back_.back());
    back_.pop_back();
    forward_.push_back(current_folder_);
    load_folder(target);
}

void FileExplorerWidget::go_forward() {
    if (forward_.empty())
        return;
    auto target = std::move(forward_.back());
    forward_.pop_back();
    back_.push_back(current_folder_);
    load_folder(target);
}

void FileExplorerWidget::go_up() {
    // At the root the parent is empty and nothing happens.
    auto parent = morv_base::parent_path(current_folder_);
    if (!parent.empty()) {
        navigate_to(parent);
    }
}

// Re-lists in place and carries the selection and cursor over by key, finding them again among the
// sorted new rows. If the listing fails, or matches the current entries exactly, nothing changes,
// and the selection and last click stay as they were.
void FileExplorerWidget::refresh_keeping_selection() {
    std::vector<EntryKey> keys;
    for (size_t i : selection_.selected()) {
        if (i < entries_->size())
            keys.push_back(key_of((*entries_)[i]));
    }
    std::optional<EntryKey> focus_key;
    if (auto c = selection_.cursor(); c && *c < entries_->size()) {
        focus_key = key_of((*entries_)[*c]);
    }

    auto listed = list_directory(current_folder_);
    if (!listed)
        return;
    if (!show_hidden_) {
        std::erase_if(*listed, [](const FileEntry& e) { return !is_visible_entry(e); });
    }
    sort_entries(static_cast<SortKey>(sort_column_), descending_, *listed);
    if (*listed == *entries_)
        return;

    std::vector<size_t> selected;
    std::optional<size_t> focus;
    for (size_t i = 0; i < listed->size(); ++i) {
        const FileEntry& e = (*listed)[i];
        if (std::any_of(keys.begin(), keys.end(),
                        [&](const EntryKey& k) { return matches(k, e); })) {
            selected.push_back(i);
        }
        // The cursor lands on the first new entry matching its key; selected keys can match
        // several entries.
        if (!focus && focus_key && matches(*focus_key, e))
            focus = i;
    }
    replace_entries(std::move(*listed));
    selection_ = morv_ui::SelectionModel::from(selected, focus);
    // The last click named an index of the old listing; another entry may sit there now.
    last_click_.reset();
    structure_dirty_ = true;
}

// A second click on the same index within multi_click_ returns that entry's path and clears the
// click, so a third click starts over. Any other click selects only that entry. For example, with
// a multi_click_ of 400 ms, clicks on row 3 at 0 ms and 200 ms open row 3.
std::optional<std::filesystem::path> FileExplorerWidget::click_entry(size_t index) {
    if (index >= entries_->size()) {
        return std::nullopt; // indices from widgets are never trusted
    }
    const auto now = clock_->now();
    if (last_click_ && last_click_->first == index && now - last_click_->second < multi_click_ &&
        index < entries_->size()) {
        last_click_.reset();
        return (*entries_)[index].path;
    }
    selection_.select_only(index);
    last_click_ = std::pair(index, now);
    return std::nullopt;
}

std::vector<std::filesystem::path> FileExplorerWidget::selected_paths() const {
    std::vector<std::filesystem::path> out;
    for (size_t i : selection_.selected()) {
        if (i < entries_->size())
            out.push_back((*entries_)[i].path);
    }
    return out;
}

void FileExplorerWidget::set_zoom(int32_t step) {
    // Steps are kept within -2..6, so 9 becomes 6. An unchanged step is not saved again, and
    // without config_ the step is kept only in memory.
    step = std::clamp(step, -2, 6);
    if (step == zoom_step_)
        return;
    zoom_step_ = step;
    if (config_)
        save_zoom(*config_, step);
}

void FileExplorerWidget::set_sort_key(SortKey key) {
    // Re-sorts the entries already shown, without listing the folder again.
    sort_column_ = static_cast<uint8_t>(key);
    sort_entries(key, descending_, *entries_);
}

void FileExplorerWidget::flip_sort_direction() {
    descending_ = !descending_;
    sort_entries(static_cast<SortKey>(sort_column_), descending_, *entries_);
}

// Flips only when the direction differs, so choosing the current direction again does nothing.
void FileExplorerWidget::set_sort_direction(bool descending) {
    if (descending != descending_)
        flip_sort_direction();
}

void FileExplorerWidget::show_shortcuts() {
    ModalPanel panel;
    panel.title = i18n::message("files-shortcuts-title");
    panel.summary = i18n::message("files-shortcuts-summary");
    for (const char* id :
         {"files-shortcuts-primary", "files-shortcuts-navigate", "files-shortcuts-grid",
          "files-shortcuts-open", "files-shortcuts-location", "files-shortcuts-new-folder",
          "files-shortcuts-edit", "files-shortcuts-hidden", "files-shortcuts-size",
          "files-shortcuts-context", "files-shortcuts-close"}) {
        panel.lines.push_back(i18n::message(id));
    }
    // Replaces any panel already shown.
    modal_panel_ = std::move(panel);
    structure_dirty_ = true;
}

void FileExplorerWidget::open_path(const std::filesystem::path& path) {
    // Failures to start an application are not shown: the desktop reports its own.
    (void)open_path_or_document(*this, path);
}

} // namespace file_explorer
