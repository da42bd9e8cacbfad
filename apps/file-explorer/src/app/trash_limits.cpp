// What the trash folders let the window offer where it is: the menus' items, the toolbar's
// Extract, the folders a drag shows as targets and the published actions' availability, each
// judged as the executor's trash guard judges the very command it runs (app/trash_guard.cpp),
// so that an item is offered exactly where its command works and shown unavailable, with the
// reason, elsewhere.
#include "actions/contracts.hpp"
#include "actions/resource_state.hpp"
#include "app/files_app.hpp"
#include "app/trash_writes.hpp"
#include "menus/menu_builder.hpp"
#include "views/drag_session.hpp"

#include <map>

namespace file_explorer {
using commands::AskedBy;
namespace fs = std::filesystem;

namespace {

// The unavailability a published action carries while the trash would refuse its command.
std::optional<actions::Unavailability> unavailable(TrashWriteVerdict verdict) {
    if (trash_write_runs(verdict)) {
        return std::nullopt;
    }
    return actions::in_trash(std::string(trash_refusal_text(verdict).reason));
}

} // namespace

menus::TrashRefusals FileExplorerWidget::menu_trash_refusals() const {
    menus::TrashRefusals refused;
    refused.new_items = trash_refuses(cmd::NewFolder{});
    refused.rename = trash_refuses(cmd::BeginRename{});
    refused.cut = trash_refuses(cmd::Cut{});
    refused.paste = trash_refuses(cmd::Paste{});
    refused.extract_archive = trash_refuses(cmd::ExtractBrowsedArchive{});
    // In the Trash the same item deletes for good, which works there.
    refused.move_to_trash = !in_trash_folder() && any_in_a_trash(selected_paths(), *trash_spots());
    return refused;
}

void FileExplorerWidget::note_trash_limits(actions::ResourceState& state) const {
    state.new_items_refused = unavailable(trash_verdict(cmd::NewFolder{{}, AskedBy::Program}));
    state.paste_refused = unavailable(trash_verdict(cmd::Paste{AskedBy::Program}));
    // An entry's command acts on that entry alone (it is selected first).
    state.entry_refusals = [spots = trash_spots()](const folder::FileEntry& entry) {
        const std::vector<fs::path> item{entry.path};
        actions::EntryRefusals refused;
        refused.rename = unavailable(judge_trash_write(TrashWriteKind::Rename, {}, item, *spots));
        refused.cut = unavailable(judge_trash_write(TrashWriteKind::Take, {}, item, *spots));
        if (any_in_a_trash(item, *spots)) {
            refused.trash = actions::in_trash(std::string(kInTrashAlreadyReason));
        }
        return refused;
    };
}

void FileExplorerWidget::judge_drops() {
    // A drag carries the same items until it ends: each folder it meets is judged once.
    struct Judged {
        std::vector<fs::path> items;
        std::map<fs::path, bool> takes;
    };
    drag_->set_drop_acceptance([this, judged = std::make_shared<Judged>()](
                                   const fs::path& target, const std::vector<fs::path>& items) {
        if (judged->items != items) {
            judged->items = items;
            judged->takes.clear();
        }
        auto [verdict, fresh] = judged->takes.try_emplace(target, false);
        if (fresh) {
            verdict->second = !trash_refuses(cmd::DropItems{items, target});
        }
        return verdict->second;
    });
}

} // namespace file_explorer
