// The sharing commands of the executor: the sharing panel and the four share jobs. The checks,
// requests and panel texts live in sharing/; this only hands them the window's state.
#include "files_app.hpp"
#include "sharing/share_commands.hpp"
#include "sharing/sharing_panel.hpp"

namespace file_explorer {

// Works on the entry under the cursor, if its index is in range. handled turns false only for
// commands outside this group, so the caller can try other groups. ShowSharing with no focused
// entry is handled but returns false. The four share jobs go through `start`, which hands sharing
// the focused entry (possibly null), the roots, the identity directory and the job queue, shows
// the resulting status and returns true.
bool FileExplorerWidget::run_sharing_command(AppCommand& command, bool& handled) {
    handled = true;
    const FileEntry* focused = nullptr;
    if (auto focus = selection_.cursor(); focus && *focus < entries_->size()) {
        focused = &(*entries_)[*focus];
    }
    const auto start = [&](sharing::ShareCommand share) {
        set_status_message(
            sharing::start_share_command(share, {focused, roots_, identities_.directory(), jobs_}));
        return true;
    };
    return std::visit(
        [&](auto& c) -> bool {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, cmd::ShowSharing>) {
                if (!focused) {
                    return false;
                }
                // The panel takes keyboard focus, and the structure is marked for rebuilding.
                modal_panel_ = sharing::sharing_panel(*focused, identities_.directory());
                panel_focused_ = true;
                structure_dirty_ = true;
                return true;
            } else if constexpr (std::is_same_v<T, cmd::CreateOneUseLink>) {
                return start(sharing::OneUseLinkCommand{});
            } else if constexpr (std::is_same_v<T, cmd::ShareWithPerson>) {
                return start(sharing::PersonShareCommand{c.key});
            } else if constexpr (std::is_same_v<T, cmd::ShareWithOptions>) {
                return start(sharing::OptionsShareCommand{c.keys, c.options});
            } else if constexpr (std::is_same_v<T, cmd::RevokeShare>) {
                return start(sharing::RevokeCommand{c.grant_id});
            } else {
                handled = false;
                return false;
            }
        },
        command);
}

} // namespace file_explorer
