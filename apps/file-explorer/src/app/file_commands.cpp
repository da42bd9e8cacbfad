// File commands: new folder, rename, trash and undo, copy, cut and paste, restore, delete,
// empty trash, new files from templates, and the archive flows. Each runs synchronously on
// the UI thread, re-lists the folder where it changed something and ends in one status
// message.
#include "app/files_app.hpp"
#include "archive/archive.hpp"
#include "fileops/fileops.hpp"
#include "i18n/i18n.hpp"
#include "i18n/shown_text.hpp"
#include "panels/status_line.hpp"
#include "views/rename_session.hpp"

#include <morv_base/path_components.hpp>
#include <morv_base/utf8.hpp>

#include <morv_ui/scene.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace file_explorer {
using commands::AskedBy;
using folder::FileEntry;
using panels::ConfirmKind;
using panels::ModalPanel;

namespace {

std::string failed(std::string_view id, const fileops::Error& error) {
    return i18n::message_with_args(id, {{"error", i18n::shown_text(error.text)}});
}

// The status of an archive flow as the window shows it, or in English as another program is
// answered with it.
enum class Reader { Window, Program };
std::string flow_text(const archive::FlowStatus& status, Reader reader = Reader::Window) {
    i18n::MessageArgs args;
    for (const auto& arg : status.args) {
        std::visit(
            [&](const auto& value) {
                // A system's error text reads in the window's language.
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>) {
                    args.emplace_back(arg.name, arg.name == "error" && reader == Reader::Window
                                                    ? i18n::shown_text(value)
                                                    : value);
                } else {
                    args.emplace_back(arg.name, value);
                }
            },
            arg.value);
    }
    if (!status.failures.empty()) {
        std::vector<std::string> failures;
        for (const auto& failure : status.failures) {
            const i18n::MessageArgs failure_args{{"name", failure.name},
                                                 {"error", reader == Reader::Window
                                                               ? i18n::shown_text(failure.error)
                                                               : failure.error}};
            failures.push_back(
                reader == Reader::Window
                    ? i18n::message_with_args("files-archive-extract-failure", failure_args)
                    : i18n::answer_text("files-archive-extract-failure", failure_args));
        }
        args.emplace_back("failures", fmt::format("{}", fmt::join(failures, "; ")));
    }
    return reader == Reader::Window ? i18n::message_with_args(status.message_id, args)
                                    : i18n::answer_text(status.message_id, args);
}

// How an archive flow ends: what was not done (nothing to act on, a failure, some archives
// failing beside others) stays on the status line as long as a failure and is the refusal.
std::expected<bool, std::string> flow_answer(FileExplorerWidget& w,
                                             const archive::FlowStatus& status) {
    if (status.reload) {
        w.reload();
    }
    if (!status.failed) {
        w.set_status_message(flow_text(status));
        return true;
    }
    w.set_failure_message(flow_text(status));
    return std::unexpected(flow_text(status, Reader::Program));
}

// How a write that a program asked for ends: the folder listed again, or the file system's
// text of the failure as the refusal, with the window left as it was.
std::expected<bool, std::string> program_answer(FileExplorerWidget& w,
                                                const fileops::Result<fileops::Path>& done) {
    if (!done) {
        return std::unexpected(done.error().text);
    }
    w.reload();
    return true;
}

} // namespace

// ---- Rename ---------------------------------------------------------------------------------

void FileExplorerWidget::begin_rename() {
    const auto focus = folder_.selection.cursor();
    if (!focus || *focus >= folder_.entries->size()) {
        return;
    }
    rename_->begin(*focus, (*folder_.entries)[*focus]);
    status_->clear();
    structure_dirty_ = true;
}

std::expected<bool, std::string> FileExplorerWidget::commit_rename() {
    if (!rename_->active()) {
        return false;
    }
    // The row only means the entry it pointed at while that entry is still there: after a
    // re-listing another item may sit at that row, and it must never be renamed instead.
    const std::optional<FileEntry> found = rename_->entry_in(*folder_.entries);
    if (!found) {
        cancel_rename();
        return false;
    }
    const FileEntry& entry = *found;
    const std::string new_name(fileops::trim_white_space(rename_->text()));
    // The shown name of an item whose name is not UTF-8 differs from its real bytes;
    // committing it unchanged must not rename the item to its display form.
    if (new_name.empty() || new_name == morv_base::last_component(entry.path.native()) ||
        new_name == entry.name) {
        cancel_rename();
        return false;
    }
    auto renamed = fileops::rename_item(entry.path, new_name);
    if (!renamed) {
        // Rename mode stays on so the name can be corrected.
        set_failure_message(failed("files-rename-failed", renamed.error()));
        return std::unexpected(std::move(renamed.error().text));
    }
    cancel_rename();
    reload();
    set_status_message(i18n::message("files-renamed"));
    return true;
}

void FileExplorerWidget::cancel_rename() {
    rename_->end();
}

void FileExplorerWidget::select_and_rename(const std::filesystem::path& path) {
    reload();
    settle_listing(); // the new item's row is needed now
    const auto& listed = *folder_.entries;
    auto found = std::find_if(listed.begin(), listed.end(),
                              [&](const FileEntry& e) { return e.path == path; });
    if (found != listed.end()) {
        folder_.selection.select_only(static_cast<size_t>(found - listed.begin()));
        content_.reveal_cursor = true; // the editor is drawn over the row, so the row must show
        begin_rename();
    }
}

void FileExplorerWidget::draw_rename_editor(morv_ui::DrawContext& ctx) {
    rename_->draw(ctx, content_rect());
}

// ---- Trash ----------------------------------------------------------------------------------

std::expected<void, std::string> FileExplorerWidget::move_selection_to_trash() {
    auto paths = selected_paths();
    if (paths.empty()) {
        return {};
    }
    if (in_trash_folder()) {
        ModalPanel panel;
        panel.title =
            i18n::message_with_args("files-permanent-delete-title", {{"count", paths.size()}});
        panel.summary =
            i18n::message_with_args("files-permanent-delete-summary", {{"count", paths.size()}});
        panel.lines.push_back(i18n::message("files-permanent-delete-loss"));
        panel.confirm = ConfirmKind::PermanentDelete;
        for (const auto& path : paths) {
            panel.confirm_paths.push_back(path.native());
        }
        open_panel(std::move(panel));
        return {};
    }
    return trash_items(paths);
}

void FileExplorerWidget::confirm_empty_trash() {
    // Hidden items count: the listing hides them, yet emptying removes them.
    auto counted = fileops::count_trash_entries();
    const size_t count = counted ? *counted : folder_.entries->size();
    if (count == 0) {
        set_status_message(i18n::message("files-trash-already-empty"));
        return;
    }
    ModalPanel panel;
    panel.title = i18n::message("files-empty-trash-title");
    panel.summary = i18n::message_with_args("files-empty-trash-summary", {{"count", count}});
    panel.lines.push_back(i18n::message("files-permanent-delete-loss"));
    panel.confirm = ConfirmKind::EmptyTrash;
    open_panel(std::move(panel));
}

// ---- Clipboard ------------------------------------------------------------------------------

std::expected<bool, std::string> FileExplorerWidget::paste(AskedBy asked_by) {
    if (clipboard_.paths.empty()) {
        return true;
    }
    const std::filesystem::path destination = folder_.location;
    const std::vector<std::filesystem::path> items = clipboard_.paths;
    const bool cut = clipboard_.cut;
    const auto outcomes = fileops::transfer_items(items, destination, cut);
    size_t failures = 0;
    std::vector<std::filesystem::path> remaining;
    // The first failed item and why, for the status line.
    const fileops::ItemOutcome* first_failure = nullptr;
    for (const auto& outcome : outcomes) {
        if (!outcome.result) {
            ++failures;
            remaining.push_back(outcome.source);
            if (first_failure == nullptr) {
                first_failure = &outcome;
            }
        }
    }
    if (cut) {
        // Moved items are gone from their old place; only the failed ones can be pasted again.
        clipboard_.paths = std::move(remaining);
    }
    reload();
    if (failures == 0) {
        if (asked_by == AskedBy::Window) {
            set_status_message(i18n::message_with_args("files-pasted", {{"count", items.size()}}));
        }
        return true;
    }
    // A paste with any failed item is refused, also where others were pasted: the caller hears
    // of each failed item by its path.
    std::vector<std::string> texts;
    for (const auto& outcome : outcomes) {
        if (!outcome.result) {
            texts.push_back(fmt::format("{}: {}", morv_base::lossy_utf8(outcome.source.native()),
                                        outcome.result.error().text));
        }
    }
    auto refusal = std::unexpected(fmt::format("paste failed: {}", fmt::join(texts, "; ")));
    if (asked_by == AskedBy::Program) {
        return refusal;
    }
    const std::string base = morv_base::last_component(first_failure->source.native());
    const std::string name =
        morv_base::lossy_utf8(base.empty() ? first_failure->source.native() : base);
    const fileops::Error& error = first_failure->result.error();
    const size_t pasted = items.size() - failures;
    if (failures == 1 && pasted == 0 && error.kind == fileops::ErrorKind::IntoItself) {
        // A folder pasted into itself (or one of its subfolders): that is all there is to say.
        set_failure_message(i18n::message_with_args("files-paste-into-itself", {{"name", name}}));
    } else if (pasted > 0) {
        set_failure_message(i18n::message_with_args("files-pasted-with-failures",
                                                    {{"count", pasted},
                                                     {"failed", failures},
                                                     {"name", name},
                                                     {"error", i18n::shown_text(error.text)}}));
    } else if (failures == 1) {
        set_failure_message(i18n::message_with_args(
            "files-paste-failed", {{"name", name}, {"error", i18n::shown_text(error.text)}}));
    } else {
        set_failure_message(i18n::message_with_args(
            "files-paste-failed-more",
            {{"name", name}, {"error", i18n::shown_text(error.text)}, {"more", failures - 1}}));
    }
    return refusal;
}

// ---- Archives -------------------------------------------------------------------------------

std::expected<bool, std::string> FileExplorerWidget::extract_browsed_archive() {
    auto location = archive::find_containing_archive(folder_.location);
    if (!location) {
        return false;
    }
    folder_.selection.clear();
    std::filesystem::path destination = morv_base::parent_path(location->archive);
    if (destination.empty()) {
        destination = folder_.location;
    }
    const auto target =
        archive::numbered_folder_target(destination, archive::extract_base_name(location->archive));
    auto extracted = archive::extract_archive(location->archive, target);
    if (extracted) {
        set_status_message(
            i18n::message_with_args("files-archive-extracted", {{"count", extracted->size()}}));
    } else {
        const std::string name =
            morv_base::lossy_utf8(morv_base::last_component(location->archive.native()));
        set_failure_message(i18n::message_with_args(
            "files-archive-extract-failed",
            {{"name", name}, {"error", i18n::shown_text(extracted.error())}}));
        return std::unexpected(i18n::answer_text("files-archive-extract-failed",
                                                 {{"name", name}, {"error", extracted.error()}}));
    }
    return true;
}

// ---- Handlers, one per command kind ---------------------------------------------------------

std::expected<bool, std::string> FileExplorerWidget::run(cmd::NewFolder& c) {
    if (c.asked_by == AskedBy::Program) {
        return program_answer(*this, fileops::create_folder(folder_.location, c.name));
    }
    auto created =
        fileops::create_folder(folder_.location, i18n::message("files-new-folder-default-name"));
    if (!created) {
        set_failure_message(failed("files-new-folder-failed", created.error()));
        return std::unexpected(std::move(created.error().text));
    }
    select_and_rename(*created);
    set_status_message(i18n::message("files-created-folder"));
    return true;
}

bool FileExplorerWidget::run(cmd::BeginRename&) {
    begin_rename();
    return true;
}

std::expected<bool, std::string> FileExplorerWidget::run(cmd::CommitRename& c) {
    if (c.asked_by == AskedBy::Program) {
        return program_answer(*this, fileops::rename_item(c.path, c.name));
    }
    if (auto renamed = commit_rename(); !renamed) {
        return renamed;
    }
    return true;
}

bool FileExplorerWidget::run(cmd::CancelRename&) {
    cancel_rename();
    return true;
}

std::expected<bool, std::string> FileExplorerWidget::run(cmd::TrashSelection&) {
    if (auto trashed = move_selection_to_trash(); !trashed) {
        return std::unexpected(std::move(trashed.error()));
    }
    return true;
}

bool FileExplorerWidget::run(cmd::Copy&) {
    return put_selection_on_clipboard(false);
}

bool FileExplorerWidget::run(cmd::Cut&) {
    return put_selection_on_clipboard(true);
}

bool FileExplorerWidget::put_selection_on_clipboard(bool cut) {
    clipboard_.paths = selected_paths();
    clipboard_.cut = cut;
    set_status_message(i18n::message_with_args(cut ? "files-cut" : "files-copied",
                                               {{"count", clipboard_.paths.size()}}));
    return true;
}

std::expected<bool, std::string> FileExplorerWidget::run(cmd::Paste& c) {
    return paste(c.asked_by);
}

std::expected<bool, std::string> FileExplorerWidget::run(cmd::ExtractSelected&) {
    return flow_answer(*this, archive::extract_archives_here(selected_paths(), folder_.location));
}

std::expected<bool, std::string> FileExplorerWidget::run(cmd::ExtractBrowsedArchive&) {
    return extract_browsed_archive();
}

std::expected<bool, std::string> FileExplorerWidget::run(cmd::Compress&) {
    return flow_answer(*this, archive::compress_here(selected_paths(), folder_.location));
}

std::expected<bool, std::string> FileExplorerWidget::run(cmd::NewFileFromTemplate& c) {
    auto created = fileops::copy_item(c.path, folder_.location);
    if (c.asked_by == AskedBy::Program) {
        return program_answer(*this, created);
    }
    if (!created) {
        set_failure_message(failed("files-new-file-failed", created.error()));
        return std::unexpected(std::move(created.error().text));
    }
    select_and_rename(*created);
    set_status_message(i18n::message("files-created-file"));
    return true;
}

bool FileExplorerWidget::run(cmd::SetSidebarTarget& c) {
    places_.context_target = c.path;
    return false;
}

bool FileExplorerWidget::run(cmd::ConfirmEmptyTrash&) {
    confirm_empty_trash();
    return true;
}

} // namespace file_explorer
