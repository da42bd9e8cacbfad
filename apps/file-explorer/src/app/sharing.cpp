// The sharing commands of the executor: the sharing panel and the four share jobs. The checks,
// requests and panel texts live in sharing/; this only hands them the window's state.
#include "app/files_app.hpp"
#include "sharing/share_commands.hpp"
#include "sharing/sharing_panel.hpp"

namespace file_explorer {
using folder::FileEntry;

namespace {

// Runs the share command's guards and starts its job; the status says what happened, and a
// command that started nothing answers with that same text as its refusal.
std::expected<bool, std::string> start_share_command(FileExplorerWidget& w,
                                                     const sharing::ShareCommand& command) {
    const std::optional<FileEntry> focused = w.focused_entry();
    auto started = sharing::start_share_command(
        command, {focused ? &*focused : nullptr, w.roots(), w.identities(), w.jobs()});
    if (!started) {
        w.set_status_message(started.error());
        return std::unexpected(std::move(started.error()));
    }
    w.set_status_message(std::move(*started));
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

std::expected<bool, std::string> FileExplorerWidget::run(cmd::CreateOneUseLink&) {
    return start_share_command(*this, sharing::OneUseLinkCommand{});
}

std::expected<bool, std::string> FileExplorerWidget::run(cmd::ShareWithPerson& c) {
    return start_share_command(*this, sharing::PersonShareCommand{c.key});
}

std::expected<bool, std::string> FileExplorerWidget::run(cmd::ShareWithOptions& c) {
    return start_share_command(*this, sharing::OptionsShareCommand{c.keys, c.options});
}

std::expected<bool, std::string> FileExplorerWidget::run(cmd::RevokeShare& c) {
    return start_share_command(*this, sharing::RevokeCommand{c.grant_id});
}

} // namespace file_explorer
