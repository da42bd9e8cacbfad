// Loading folders, moving through them, and the selection and view commands.
#include "app/files_app.hpp"
#include "app/working_leftovers.hpp"
#include "archive/archive.hpp"
#include "desktop/opener.hpp"
#include "fileops/fileops.hpp"
#include "i18n/i18n.hpp"
#include "i18n/shown_text.hpp"
#include "panels/shortcut_sheet.hpp"
#include "panels/status_line.hpp"
#include "remote/remote_session.hpp"
#include "search/search_session.hpp"
#include "views/drag_session.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/utf8.hpp>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

namespace file_explorer {
using desktop::open_path_or_document;
using desktop::open_terminal_in;
using desktop::OpenOutcome;
using folder::FileEntry;
using folder::list_directory;
using folder::Listing;
using folder::mime_for_path;
using folder::SortKey;

namespace {

// The Trash place: the home trash folder's items, then those of the user's trash folders on
// other volumes, each row with its own path (so a command names the item by its trash folder
// and name). A volume's trash that can't be listed is left out.
std::expected<Listing, std::string> list_trash_place(const std::filesystem::path& home_files) {
    auto listed = list_directory(home_files);
    if (!listed) {
        return listed;
    }
    for (const auto& folder : fileops::volume_trash_files_dirs()) {
        if (auto more = list_directory(folder)) {
            for (const FileEntry& entry : *more) {
                listed->push_back(entry);
            }
        }
    }
    return listed;
}

} // namespace

// The entries of a folder, or of a folder inside a browsed archive (read-only: no times and
// no per-item records).

std::expected<Listing, std::string> list_folder_or_archive(const std::filesystem::path& path) {
    auto location = archive::find_containing_archive(path);
    if (!location) {
        if (fileops::is_trash_folder(path)) {
            return list_trash_place(path);
        }
        auto listed = list_directory(path);
        if (listed && recover_listed_working_items(path, *listed)) {
            listed = list_directory(path);
        }
        return listed;
    }
    auto children = archive::read_archive_folder(location->archive, location->inner);
    if (!children) {
        return std::unexpected(children.error());
    }
    for (auto& entry : *children) {
        entry.modified.reset();
        entry.mime = entry.is_dir ? "inode/directory" : mime_for_path(entry.path.native());
    }
    return Listing(*children);
}

void FileExplorerWidget::note_location() {
    // Frames, menus and commands ask for the containing archive and the trash many times per
    // second; the calls that find them run once per loaded folder instead.
    auto location = archive::find_containing_archive(folder_.location);
    load_.containing_archive = location ? std::optional(location->archive) : std::nullopt;
    // A trash folder is known by where it really is, not by the path that reached it; only
    // the user's own trash acts as the Trash, while any trash folder takes no new items.
    // The places are kept for what the menus, the toolbar and the published resources judge
    // while the folder is shown; the executor judges each command anew.
    using Spot = fileops::TrashSpot;
    load_.trash_spots = std::make_shared<const fileops::TrashSpots>();
    const Spot spot = load_.trash_spots->of_folder(folder_.location);
    load_.trash_files = fileops::is_trash_folder(folder_.location) ||
                        (spot == Spot::Files && fileops::is_users_trash_files(folder_.location));
}

void FileExplorerWidget::load_folder(const std::filesystem::path& path) {
    search_->forget_awaited_reveal(); // asked for in the folder left, or before this move
    folder_.selection.clear();
    load_.error.reset();
    pointer_.last_click.reset();
    if (!drag_->running()) {
        drag_->disarm();
    }
    status_->clear();
    drag_->rows().clear();
    // A rename is tied to an entry of the old listing; the new listing may hold another
    // entry at that index, so the rename ends here rather than renaming the wrong item.
    cancel_rename();

    if (fileops::is_trash_folder(path)) {
        (void)fileops::ensure_trash_dir(); // a trash that can't be made just lists as missing
    }
    start_load(path);
    if (search_->records().step_record_search().incomplete) {
        status_->set(kSearchNeedsRefresh);
    }
    // The accounts may have been edited since: publish them again.
    remote_->republish_accounts();
    mirror_remote_accounts();
    structure_dirty_ = true;
}

void FileExplorerWidget::navigate_to(const std::filesystem::path& path) {
    if (path != folder_.location) {
        folder_.back.push_back(folder_.location);
        folder_.forward.clear();
    }
    load_folder(path);
}

void FileExplorerWidget::reveal(const std::filesystem::path& path) {
    // Only an entry that is there and is no folder is revealed; a place that is missing
    // (a share still being mounted) is opened as given, to show why it can't be listed.
    struct stat st {};
    const bool entry = ::lstat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
    if (!entry || !path.has_relative_path()) {
        navigate_to(path);
        return;
    }
    navigate_to(path.parent_path());
    // A large folder is still being listed: the entry is selected when its listing lands.
    search_->reveal_when_listed(path);
}

void FileExplorerWidget::reload() {
    load_folder(std::filesystem::path(folder_.location));
}

void FileExplorerWidget::go_back() {
    if (folder_.back.empty())
        return;
    auto target = std::move(folder_.back.back());
    folder_.back.pop_back();
    folder_.forward.push_back(folder_.location);
    load_folder(target);
}

void FileExplorerWidget::go_forward() {
    if (folder_.forward.empty())
        return;
    auto target = std::move(folder_.forward.back());
    folder_.forward.pop_back();
    folder_.back.push_back(folder_.location);
    load_folder(target);
}

void FileExplorerWidget::go_up() {
    auto parent = morv_base::parent_path(folder_.location);
    if (!parent.empty()) {
        navigate_to(parent);
    }
}

std::optional<std::filesystem::path> FileExplorerWidget::click_entry(size_t index) {
    if (index >= folder_.entries->size()) {
        return std::nullopt; // indices from widgets are never trusted
    }
    const auto now = clock_->now();
    if (pointer_.last_click && pointer_.last_click->first == index &&
        now - pointer_.last_click->second < pointer_.multi_click &&
        index < folder_.entries->size()) {
        pointer_.last_click.reset();
        return (*folder_.entries)[index].path;
    }
    folder_.selection.select_only(index);
    pointer_.last_click = std::pair(index, now);
    return std::nullopt;
}

std::vector<std::filesystem::path> FileExplorerWidget::selected_paths() const {
    return folder_.selected_paths();
}

void FileExplorerWidget::set_zoom(int32_t step) {
    step = std::clamp(step, -2, 6);
    if (step == look_.zoom_step)
        return;
    look_.zoom_step = step;
    if (folders_.config)
        save_zoom(*folders_.config, step);
}

// A new order keeps the selection on its entries, and forgets the last click, whose row may
// now hold another entry.
void FileExplorerWidget::set_sort_key(SortKey key) {
    folder_.set_sort(key, folder_.descending);
    pointer_.last_click.reset();
    structure_dirty_ = true;
}

void FileExplorerWidget::flip_sort_direction() {
    folder_.set_sort(static_cast<SortKey>(folder_.sort_column), !folder_.descending);
    pointer_.last_click.reset();
    structure_dirty_ = true;
}

void FileExplorerWidget::set_sort_direction(bool descending) {
    if (descending != folder_.descending)
        flip_sort_direction();
}

std::optional<std::string> FileExplorerWidget::window_title() const {
    std::string folder;
    if (in_trash_folder()) {
        folder = i18n::message("files-place-trash");
    } else {
        const std::string name = morv_base::last_component(folder_.location.native());
        folder = morv_base::lossy_utf8(name.empty() ? folder_.location.native() : name);
    }
    return i18n::message_with_args("files-window-title", {{"folder", folder}});
}

void FileExplorerWidget::show_shortcuts() {
    open_panel(panels::shortcut_sheet(i18n::current_language()));
}

std::expected<void, std::string> FileExplorerWidget::open_path(const std::filesystem::path& path) {
    // The opener says only through its exit status that no application takes the file: a
    // failure goes to the status line, and every end to whoever waits for this very open.
    const std::string name = morv_base::lossy_utf8(path.filename().native());
    LaunchedOpen launch{name, {}};
    auto on_exit = [slot = opener_ends_, end = launch.end, name](int status) {
        end.store(status);
        if (status != 0) {
            slot.store({name, status});
            morv_ui::wake_event_loop();
        }
    };
    auto outcome = open_path_or_document(path, {std::move(on_exit), clock_});
    if (!outcome) {
        set_failure_message(i18n::message_with_args(
            "files-open-failed", {{"name", name}, {"error", i18n::shown_text(outcome.error())}}));
        return std::unexpected(outcome.error());
    }
    switch (outcome->kind) {
    case OpenOutcome::Kind::Browse:
        navigate_to(outcome->browse);
        break;
    case OpenOutcome::Kind::Status:
        set_status_message(std::move(outcome->status));
        break;
    case OpenOutcome::Kind::InsideArchive:
        // Nothing inside an archive is extracted behind the user's back.
        set_failure_message(i18n::message("files-archive-open-after-extract"));
        return std::unexpected(i18n::answer_text("files-archive-open-after-extract"));
    case OpenOutcome::Kind::Opened:
        break;
    case OpenOutcome::Kind::Launched:
        launched_open_ = std::move(launch);
        break;
    }
    return {};
}

std::expected<void, std::string> FileExplorerWidget::open_terminal() {
    auto started = open_terminal_in(folder_.location);
    if (!started) {
        set_failure_message(i18n::message_with_args(
            "files-terminal-failed", {{"error", i18n::shown_text(started.error())}}));
    }
    return started;
}

} // namespace file_explorer
