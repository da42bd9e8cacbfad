// Loading folders, moving through them, and the selection and view commands.
#include "archive/archive.hpp"
#include "fileops.hpp"
#include "files_app.hpp"
#include "i18n.hpp"

#include <base/path_components.hpp>
#include <base/utf8.hpp>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

namespace file_explorer {

namespace {

// An entry's key across a re-listing: its record id when it has one, else its path.
struct EntryKey {
    std::optional<std::array<uint8_t, 16>> record_id;
    std::filesystem::path path;
};

EntryKey key_of(const FileEntry& e) {
    if (e.record_id)
        return {e.record_id, {}};
    return {std::nullopt, e.path};
}

bool matches(const EntryKey& key, const FileEntry& e) {
    if (key.record_id)
        return e.record_id && *e.record_id == *key.record_id;
    return e.path == key.path;
}

// The entries of a folder, or of a folder inside a browsed archive (read-only: no times and
// no per-item records).
std::expected<std::vector<FileEntry>, std::string>
list_folder_or_archive(const std::filesystem::path& path) {
    auto location = archive::find_containing_archive(path);
    if (!location) {
        return list_directory(path);
    }
    auto children = archive::read_archive_folder(location->archive, location->inner);
    if (!children) {
        return std::unexpected(children.error());
    }
    for (auto& entry : *children) {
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

void FileExplorerWidget::cancel_rename() {
    rename_target_.reset();
    rename_target_path_.reset();
    rename_text_.clear();
}

void FileExplorerWidget::load_folder(const std::filesystem::path& path) {
    loading_ = true;
    selection_.clear();
    load_error_.reset();
    last_click_.reset();
    status_message_.reset();
    // A rename is tied to an entry of the old listing; the new listing may hold another
    // entry at that index, so the rename ends here rather than renaming the wrong item.
    cancel_rename();

    if (fileops::is_trash_folder(path)) {
        (void)fileops::ensure_trash_dir(); // a trash that can't be made just lists as missing
    }

    auto listed = list_folder_or_archive(path);
    if (!listed) {
        entries_.clear();
        load_error_ =
            i18n::message_with_args("files-directory-read-failed", {{"error", listed.error()}});
    } else {
        if (!show_hidden_) {
            std::erase_if(*listed, [](const FileEntry& e) { return !is_visible_entry(e); });
        }
        sort_entries(static_cast<SortKey>(sort_column_), descending_, *listed);
        entries_ = std::move(*listed);
    }
    current_folder_ = path;
    if (!load_error_ && containing_archive()) {
        status_message_ = i18n::message("files-archive-read-only");
    }
    loading_ = false;
    structure_dirty_ = true;
}

void FileExplorerWidget::navigate_to(const std::filesystem::path& path) {
    if (path != current_folder_) {
        back_.push_back(current_folder_);
        forward_.clear();
    }
    load_folder(path);
}

void FileExplorerWidget::reload() {
    load_folder(std::filesystem::path(current_folder_));
}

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
    auto parent = morv_base::parent_path(current_folder_);
    if (!parent.empty()) {
        navigate_to(parent);
    }
}

void FileExplorerWidget::refresh_keeping_selection() {
    std::vector<EntryKey> keys;
    for (size_t i : selection_.selected()) {
        if (i < entries_.size())
            keys.push_back(key_of(entries_[i]));
    }
    std::optional<EntryKey> focus_key;
    if (auto c = selection_.cursor(); c && *c < entries_.size()) {
        focus_key = key_of(entries_[*c]);
    }

    auto listed = list_directory(current_folder_);
    if (!listed)
        return;
    if (!show_hidden_) {
        std::erase_if(*listed, [](const FileEntry& e) { return !is_visible_entry(e); });
    }
    sort_entries(static_cast<SortKey>(sort_column_), descending_, *listed);
    if (*listed == entries_)
        return;

    morv_ui::SelectionModel selection;
    std::optional<size_t> focus;
    for (size_t i = 0; i < listed->size(); ++i) {
        const FileEntry& e = (*listed)[i];
        if (std::any_of(keys.begin(), keys.end(),
                        [&](const EntryKey& k) { return matches(k, e); })) {
            selection.toggle(i);
        }
        if (!focus && focus_key && matches(*focus_key, e))
            focus = i;
    }
    selection.set_cursor(focus);
    entries_ = std::move(*listed);
    selection_ = std::move(selection);
    structure_dirty_ = true;
}

std::optional<std::filesystem::path> FileExplorerWidget::click_entry(size_t index) {
    const auto now = clock_->now();
    if (last_click_ && last_click_->first == index && now - last_click_->second < multi_click_ &&
        index < entries_.size()) {
        last_click_.reset();
        return entries_[index].path;
    }
    selection_.select_only(index);
    last_click_ = std::pair(index, now);
    return std::nullopt;
}

std::vector<std::filesystem::path> FileExplorerWidget::selected_paths() const {
    std::vector<std::filesystem::path> out;
    for (size_t i : selection_.selected()) {
        if (i < entries_.size())
            out.push_back(entries_[i].path);
    }
    return out;
}

void FileExplorerWidget::set_zoom(int32_t step) {
    step = std::clamp(step, -2, 6);
    if (step == zoom_step_)
        return;
    zoom_step_ = step;
    if (config_)
        save_zoom(*config_, step);
}

void FileExplorerWidget::set_sort_key(SortKey key) {
    sort_column_ = static_cast<uint8_t>(key);
    sort_entries(key, descending_, entries_);
}

void FileExplorerWidget::flip_sort_direction() {
    descending_ = !descending_;
    sort_entries(static_cast<SortKey>(sort_column_), descending_, entries_);
}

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
    modal_panel_ = std::move(panel);
    structure_dirty_ = true;
}

void FileExplorerWidget::open_path(const std::filesystem::path& path) {
    // Opening files with the desktop's applications is not wired yet; folders are entered.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        navigate_to(path);
    }
}

} // namespace file_explorer
