// The trash operations that may hold many items: restore, delete for good, empty and undo.
// Each runs as trash work off the window's thread, so that the window and whoever invoked it
// over the bus get their answer at once; its outcome lists the trash again and ends in one
// status message (and finishes a long-running operation that waited for it).
#include "app/files_app.hpp"
#include "fileops/fileops.hpp"
#include "i18n/i18n.hpp"
#include "i18n/shown_text.hpp"

#include <morv_ui/desktop.hpp>

namespace file_explorer {
using jobs::RunningOperationKind;

namespace {

// The answer another program gets while earlier trash work runs; the window says it too.
constexpr std::string_view kTrashBusy = "the Trash is still busy with an earlier operation";

std::expected<size_t, std::string> counted(const fileops::Result<size_t>& result) {
    if (!result) {
        return std::unexpected(result.error().text);
    }
    return *result;
}

std::string failed(std::string_view id, const std::string& error) {
    return i18n::message_with_args(id, {{"error", i18n::shown_text(error)}});
}

} // namespace

std::expected<bool, std::string>
FileExplorerWidget::start_trash_work(TrashWork::Kind kind, size_t asked,
                                     std::function<std::expected<size_t, std::string>()> body,
                                     std::vector<std::filesystem::path> record) {
    if (trash_work_running_) {
        set_failure_message(i18n::message("files-trash-busy"));
        return std::unexpected(std::string(kTrashBusy));
    }
    trash_work_running_ = true;
    std::function<TrashWork()> work = [kind, asked, body = std::move(body), record] {
        return TrashWork{kind, asked, body(), record};
    };
    std::function<TrashWork(std::string_view)> failure = [kind, asked,
                                                          record](std::string_view text) {
        return TrashWork{kind, asked, std::unexpected(std::string(text)), record};
    };
    if (trash_work_inline_) {
        // Where the window lists on the calling thread, the work runs there too.
        jobs::launch_job<TrashWork>(trash_work_, std::move(work), std::move(failure), {},
                                    [](std::function<void()> task) {
                                        task();
                                        return true;
                                    });
        poll_trash_work();
    } else {
        jobs::launch_job<TrashWork>(trash_work_, std::move(work), std::move(failure),
                                    &morv_ui::wake_event_loop);
    }
    return true;
}

void FileExplorerWidget::poll_trash_work() {
    auto outcome = trash_work_.take();
    if (!outcome) {
        return;
    }
    trash_work_running_ = false;
    // Items before a failing one may be done already: list what is left.
    reload();
    structure_dirty_ = true;
    const auto& done = outcome->done;
    std::optional<jobs::FinishedOperation::Failure> failure;
    if (!done) {
        failure = jobs::FinishedOperation::Failure{"files.trash_failed", done.error(), false};
    }
    switch (outcome->kind) {
    case TrashWork::Kind::Restore:
        if (!done) {
            set_failure_message(failed("files-restore-failed", done.error()));
        } else {
            set_status_message(i18n::message_with_args("files-restored", {{"count", *done}}));
        }
        break;
    case TrashWork::Kind::Delete:
        if (!done) {
            set_failure_message(failed("files-delete-failed", done.error()));
        } else {
            set_status_message(
                i18n::message_with_args("files-permanently-deleted", {{"count", *done}}));
        }
        break;
    case TrashWork::Kind::Empty:
        if (!done) {
            set_failure_message(failed("files-empty-trash-failed", done.error()));
        } else if (*done == 0) {
            set_status_message(i18n::message("files-trash-already-empty"));
        } else {
            set_status_message(i18n::message_with_args("files-emptied-trash", {{"count", *done}}));
        }
        break;
    case TrashWork::Kind::Undo:
        if (!done) {
            set_failure_message(failed("files-undo-trash-failed", done.error()));
            break;
        }
        // Items trashed while the undo ran have a record of their own, which stays.
        if (undo_record_ == outcome->record) {
            undo_record_.reset();
        }
        if (*done == outcome->asked) {
            set_status_message(
                i18n::message_with_args("files-undo-trash-restored", {{"count", *done}}));
        } else {
            set_status_message(i18n::message("files-undo-trash-unavailable"));
        }
        break;
    }
    jobs_.finish_running_operation(RunningOperationKind::TrashWork, std::move(failure));
}

std::expected<bool, std::string> FileExplorerWidget::undo_trash() {
    if (!undo_record_) {
        set_status_message(i18n::message("files-undo-trash-unavailable"));
        return true;
    }
    // Only when every item of the record is still in the trash does undo bring them back.
    return start_trash_work(
        TrashWork::Kind::Undo, undo_record_->size(),
        [record = *undo_record_]() -> std::expected<size_t, std::string> {
            auto present = fileops::select_trash_items(record);
            if (!present || present->size() != record.size()) {
                return 0;
            }
            return counted(fileops::restore_from_trash(record));
        },
        *undo_record_);
}

std::expected<bool, std::string> FileExplorerWidget::empty_trash() {
    undo_record_.reset();
    return start_trash_work(TrashWork::Kind::Empty, 0,
                            [] { return counted(fileops::empty_trash()); });
}

std::expected<bool, std::string> FileExplorerWidget::run(cmd::UndoTrash&) {
    return undo_trash();
}

std::expected<bool, std::string> FileExplorerWidget::run(cmd::RestoreFromTrash&) {
    auto paths = selected_paths();
    if (paths.empty()) {
        return true;
    }
    undo_record_.reset();
    const size_t asked = paths.size();
    return start_trash_work(TrashWork::Kind::Restore, asked, [paths = std::move(paths)] {
        return counted(fileops::restore_from_trash(paths));
    });
}

std::expected<bool, std::string> FileExplorerWidget::run(cmd::DeletePermanently& c) {
    undo_record_.reset();
    const size_t asked = c.paths.size();
    return start_trash_work(TrashWork::Kind::Delete, asked, [paths = std::move(c.paths)] {
        return counted(fileops::delete_from_trash(paths));
    });
}

std::expected<bool, std::string> FileExplorerWidget::run(cmd::EmptyTrash&) {
    return empty_trash();
}

} // namespace file_explorer
