// The trash guard of the executor: a command that would put an item into a trash folder
// without its record, or take a trashed item out of its "files" folder without restoring it,
// is refused; a cut pasted or a move dropped into the trash trashes the items properly.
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

namespace {

// The answers another program gets; the window shows the same in the user's language.
constexpr std::string_view kNoNewItems = "items can only be moved to the Trash, not copied or "
                                         "created there";
constexpr std::string_view kItemsStay =
    "items in the Trash can only be taken out by restoring them";
constexpr std::string_view kMoveInside =
    "items can't be moved into the Trash's folders; use Move to Trash";
constexpr std::string_view kNoRenames =
    "items inside a folder in the Trash can't be renamed; move them out first";

// A command that puts items somewhere: what it does, where, with which items, and for whom.
struct TrashWrite {
    TrashWriteKind kind = TrashWriteKind::Create;
    std::filesystem::path destination;
    std::vector<std::filesystem::path> sources;
    AskedBy asked_by = AskedBy::Window;
};

} // namespace

std::optional<std::expected<bool, std::string>>
FileExplorerWidget::trash_guard(const AppCommand& command) {
    const std::filesystem::path& here = folder_.location;
    const auto create = [&](AskedBy asked_by) {
        return TrashWrite{TrashWriteKind::Create, here, {}, asked_by};
    };
    std::optional<TrashWrite> write = std::visit(
        [&](const auto& c) -> std::optional<TrashWrite> {
            using Kind = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<Kind, cmd::Paste>) {
                if (clipboard_.paths.empty()) {
                    return std::nullopt;
                }
                return TrashWrite{clipboard_.cut ? TrashWriteKind::Move : TrashWriteKind::Copy,
                                  here, clipboard_.paths, c.asked_by};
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
    if (!write) {
        return std::nullopt;
    }
    switch (judge_trash_write(write->kind, write->destination, write->sources)) {
    case TrashWriteVerdict::Allowed:
        return std::nullopt;
    case TrashWriteVerdict::NoNewItems:
        set_status_message(i18n::message("files-trash-no-new-items"));
        return std::unexpected(std::string(kNoNewItems));
    case TrashWriteVerdict::ItemsStay:
        set_status_message(i18n::message("files-trash-items-stay"));
        return std::unexpected(std::string(kItemsStay));
    case TrashWriteVerdict::MoveInside:
        set_status_message(i18n::message("files-trash-move-inside"));
        return std::unexpected(std::string(kMoveInside));
    case TrashWriteVerdict::NoRenames:
        set_status_message(i18n::message("files-trash-no-renames"));
        return std::unexpected(std::string(kNoRenames));
    case TrashWriteVerdict::TrashInstead:
        break;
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
