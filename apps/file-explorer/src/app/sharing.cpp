// The sharing commands of the executor: the sharing panel and the four share jobs. The checks,
// requests and panel texts live in sharing/; this only hands them the window's state.
#include "app/files_app.hpp"
#include "sharing/share_commands.hpp"
#include "sharing/sharing_panel.hpp"

namespace file_explorer {
using folder::FileEntry;

namespace {

// Runs the share command's guards and starts its job; the status says what happened.
bool start_share_command(FileExplorerWidget& w, const sharing::ShareCommand& command) {
    const std::optional<FileEntry> focused = w.focused_entry();
    w.set_status_message(sharing::start_share_command(
        command, {focused ? &*focused : nullptr, w.roots(), w.identities(), w.jobs()}));
    return true;
}

} // namespace

bool FileExplorerWidget::run(cmd::ShowSharing&) {
    const std::optional<FileEntry> focused = focused_entry();
    if (!focused) {
        return false;
    }
    open_panel(sharing::sharing_panel(*focused, identities()));
    return true;
}

bool FileExplorerWidget::run(cmd::CreateOneUseLink&) {
    return start_share_command(*this, sharing::OneUseLinkCommand{});
}

bool FileExplorerWidget::run(cmd::ShareWithPerson& c) {
    return start_share_command(*this, sharing::PersonShareCommand{c.key});
}

bool FileExplorerWidget::run(cmd::ShareWithOptions& c) {
    return start_share_command(*this, sharing::OptionsShareCommand{c.keys, c.options});
}

bool FileExplorerWidget::run(cmd::RevokeShare& c) {
    return start_share_command(*this, sharing::RevokeCommand{c.grant_id});
}

} // namespace file_explorer
