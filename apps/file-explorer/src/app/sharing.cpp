// The sharing commands of the executor: the sharing panel and the four share jobs. The checks,
// requests and panel texts live in sharing/; this only hands them the window's state.
#include "app/files_app.hpp"
#include "sharing/share_commands.hpp"
#include "sharing/sharing_panel.hpp"

namespace file_explorer {

namespace {

std::optional<FileEntry> entry_at_focus(const Listing& entries,
                                        const morv_ui::SelectionModel& selection) {
    if (auto focus = selection.cursor(); focus && *focus < entries.size()) {
        return entries[*focus];
    }
    return std::nullopt;
}

} // namespace

bool FileExplorerWidget::start_share_command(const sharing::ShareCommand& command) {
    const std::optional<FileEntry> focused = entry_at_focus(*folder_.entries, folder_.selection);
    set_status_message(sharing::start_share_command(
        command, {focused ? &*focused : nullptr, roots_, identities_.directory(), jobs_}));
    return true;
}

bool FileExplorerWidget::run(cmd::ShowSharing&) {
    const std::optional<FileEntry> focused = entry_at_focus(*folder_.entries, folder_.selection);
    if (!focused) {
        return false;
    }
    open_panel(sharing::sharing_panel(*focused, identities_.directory()));
    return true;
}

bool FileExplorerWidget::run(cmd::CreateOneUseLink&) {
    return start_share_command(sharing::OneUseLinkCommand{});
}

bool FileExplorerWidget::run(cmd::ShareWithPerson& c) {
    return start_share_command(sharing::PersonShareCommand{c.key});
}

bool FileExplorerWidget::run(cmd::ShareWithOptions& c) {
    return start_share_command(sharing::OptionsShareCommand{c.keys, c.options});
}

bool FileExplorerWidget::run(cmd::RevokeShare& c) {
    return start_share_command(sharing::RevokeCommand{c.grant_id});
}

} // namespace file_explorer
