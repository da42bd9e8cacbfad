// The trash guard of the executor: a command that would put an item into a trash folder
// without its record, or take a trashed item out of its "files" folder without restoring it,
// is refused; a cut pasted or a move dropped into the trash trashes the items properly. The
// same judgement, made before a command is offered, decides what the menus, the toolbar and the
// published resources show available (app/trash_limits.cpp).
#include "app/files_app.hpp"
#include "app/trash_writes.hpp"
#include "fileops/fileops.hpp"
#include "i18n/i18n.hpp"
#include "i18n/shown_text.hpp"

#include <morv_base/path_components.hpp>

#include <sys/stat.h>

#include <algorithm>

namespace file_explorer {
using commands::AppCommand;
using commands::AskedBy;

std::optional<TrashWrite> FileExplorerWidget::trash_write_of(const AppCommand& command) const {
    const std::filesystem::path& here = folder_.location;
    const auto create = [&](AskedBy asked_by) {
        return TrashWrite{TrashWriteKind::Create, here, {}, asked_by};
    };
    return std::visit(
        [&](const auto& c) -> std::optional<TrashWrite> {
            using Kind = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<Kind, cmd::Paste>) {
                if (clipboard_.paths.empty()) {
                    return std::nullopt;
                }
                return TrashWrite{clipboard_.cut ? TrashWriteKind::Move : TrashWriteKind::Copy,
                                  here, clipboard_.paths, c.asked_by};
            } else if constexpr (std::is_same_v<Kind, cmd::Cut>) {
                // What is cut is meant to be moved: what can't leave its trash is not taken.
                auto paths = selected_paths();
                if (paths.empty()) {
                    return std::nullopt;
                }
                return TrashWrite{TrashWriteKind::Take, {}, std::move(paths), AskedBy::Window};
            } else if constexpr (std::is_same_v<Kind, cmd::DropItems>) {
                if (c.paths.empty()) {
                    return std::nullopt;
                }
                return TrashWrite{TrashWriteKind::Move, c.target, c.paths, AskedBy::Window};
            } else if constexpr (std::is_same_v<Kind, cmd::NewFolder> ||
                                 std::is_same_v<Kind, cmd::NewFileFromTemplate>) {
                return create(c.asked_by);
            } else if constexpr (std::is_same_v<Kind, cmd::ShowNewFileMenu>) {
                return create(AskedBy::Window); // its templates could only be refused here
            } else if constexpr (std::is_same_v<Kind, cmd::Compress> ||
                                 std::is_same_v<Kind, cmd::ExtractSelected>) {
                return create(AskedBy::Window);
            } else if constexpr (std::is_same_v<Kind, cmd::ExtractBrowsedArchive>) {
                const auto archive = containing_archive();
                if (!archive) {
                    return std::nullopt;
                }
                return TrashWrite{
                    TrashWriteKind::Create, morv_base::parent_path(*archive), {}, AskedBy::Window};
            } else if constexpr (std::is_same_v<Kind, cmd::BeginRename>) {
                const auto focused = focused_entry();
                if (!focused) {
                    return std::nullopt;
                }
                return TrashWrite{TrashWriteKind::Rename, {}, {focused->path}, AskedBy::Window};
            } else if constexpr (std::is_same_v<Kind, cmd::CommitRename>) {
                if (c.asked_by != AskedBy::Program) {
                    return std::nullopt; // the window's rename began with BeginRename
                }
                return TrashWrite{TrashWriteKind::Rename, {}, {c.path}, AskedBy::Program};
            } else {
                return std::nullopt;
            }
        },
        command);
}

const std::shared_ptr<const fileops::TrashSpots>& FileExplorerWidget::trash_spots() const {
    if (!load_.trash_spots) {
        load_.trash_spots = std::make_shared<const fileops::TrashSpots>();
    }
    return load_.trash_spots;
}

TrashWriteVerdict FileExplorerWidget::trash_verdict(const AppCommand& command) const {
    const std::optional<TrashWrite> write = trash_write_of(command);
    if (!write) {
        return TrashWriteVerdict::Allowed;
    }
    return judge_trash_write(write->kind, write->destination, write->sources, *trash_spots());
}

bool FileExplorerWidget::trash_refuses(const AppCommand& command) const {
    return !trash_write_runs(trash_verdict(command));
}

std::optional<std::expected<bool, std::string>>
FileExplorerWidget::trash_guard(const AppCommand& command) {
    std::optional<TrashWrite> write = trash_write_of(command);
    if (!write) {
        return std::nullopt;
    }
    // Judged anew: the places found when the folder was loaded may have changed since.
    const TrashWriteVerdict verdict =
        judge_trash_write(write->kind, write->destination, write->sources);
    if (verdict == TrashWriteVerdict::Allowed) {
        return std::nullopt;
    }
    if (verdict != TrashWriteVerdict::TrashInstead) {
        const TrashRefusalText text = trash_refusal_text(verdict);
        set_status_message(i18n::message(text.message_id));
        return std::unexpected(std::string(text.answer));
    }
    auto trashed = trash_items(write->sources);
    if (std::holds_alternative<cmd::Paste>(command)) {
        // Trashed items are gone from their old place; only the others can be pasted again.
        std::erase_if(clipboard_.paths, [](const std::filesystem::path& path) {
            struct stat st {};
            return ::lstat(path.c_str(), &st) != 0;
        });
    }
    if (!trashed && write->asked_by == AskedBy::Program) {
        return std::unexpected(std::move(trashed.error()));
    }
    return true;
}

std::expected<void, std::string>
FileExplorerWidget::trash_items(const std::vector<std::filesystem::path>& paths) {
    auto trashed = fileops::move_to_trash(paths);
    if (!trashed) {
        // Items before the failing one are already in the trash: show what is left.
        reload();
        set_failure_message(i18n::message_with_args(
            "files-delete-failed", {{"error", i18n::shown_text(trashed.error().text)}}));
        return std::unexpected(trashed.error().text);
    }
    // The trash reports where each item went, so undo restores exactly these items, also
    // from the trash of another volume, and never an item someone else trashed meanwhile.
    if (trashed->size() == paths.size()) {
        undo_record_ = std::move(*trashed);
    } else {
        undo_record_.reset();
    }
    reload();
    set_status_message(i18n::message_with_args("files-moved-to-trash", {{"count", paths.size()}}));
    return {};
}

} // namespace file_explorer
