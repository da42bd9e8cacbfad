// The root widget's side of the remote accounts: the remote session's view of the window, and
// the handlers of the remote command kinds, each a call into the session.
#include "app/files_app.hpp"
#include "menus/open_menus.hpp"
#include "remote/remote_session.hpp"

namespace file_explorer {
using panels::ModalPanel;
using remote::RemoteAccountUse;
using remote::RemoteMenuItem;
using remote::RemoteSessionContext;

// Each callback captures this, so the context must not outlive the widget that built it. The
// session reaches the window's status, panel, menus, folder and accounts only through these
// callbacks.
RemoteSessionContext FileExplorerWidget::remote_context() {
    RemoteSessionContext ctx;
    ctx.jobs = &jobs_;
    ctx.set_status = [this](std::string text) {
        set_status_message(std::move(text));
    };
    ctx.set_failure = [this](std::string text) {
        set_failure_message(std::move(text));
    };
    ctx.mark_dirty = [this] {
        structure_dirty_ = true;
    };
    // The pointer aims into modal_panel_ and holds only until the panel is replaced or closed; it
    // is null when no panel is open.
    ctx.shown_panel = [this]() -> ModalPanel* {
        return modal_panel_ ? &*modal_panel_ : nullptr;
    };
    ctx.open_panel = [this](ModalPanel panel) {
        open_panel(std::move(panel));
    };
    // Separator items become separator lines, and other items become entries with their label and
    // command. The request point is noted before the menu opens there.
    ctx.open_menu = [this](std::vector<RemoteMenuItem> items, morv_ui::Point at) {
        std::vector<CommandMenuItem> menu;
        for (RemoteMenuItem& item : items) {
            menu.push_back(item.separator ? CommandMenuItem::separator_line()
                                          : CommandMenuItem{std::move(item.label),
                                                            std::move(item.command), std::nullopt});
        }
        menus_->note_request(at);
        open_command_menu(std::move(menu), at, at.y);
    };
    ctx.current_folder = [this] {
        return folder_.location;
    };
    ctx.in_archive = [this] {
        return containing_archive().has_value();
    };
    ctx.relist_folder = [this] {
        refresh_keeping_selection();
    };
    ctx.account_use = [this](std::string_view account_id) {
        const auto account = published_account(account_id);
        // An id the published accounts do not know is Gone, whatever it once was; only a known
        // account's disabled flag decides between Disabled and Usable.
        return !account            ? RemoteAccountUse::Gone
               : account->disabled ? RemoteAccountUse::Disabled
                                   : RemoteAccountUse::Usable;
    };
    // Hands back the service's worker as it is, empty when none is set, without the fallbacks
    // effective_remote_worker applies.
    ctx.service_worker = [this] {
        return services_.remote_worker;
    };
    return ctx;
}

bool FileExplorerWidget::run(cmd::ShowRemoteAccounts&) {
    // The menu opens where the last menu request was made, or at the pointer when there was none.
    open_remote_accounts_menu(last_menu_request().value_or(pointer_.at));
    return true;
}

bool FileExplorerWidget::run(cmd::RunRemoteOperation& c) {
    // Reports the command as handled whatever run_operation does with the arguments.
    remote_->run_operation(c.arguments);
    return true;
}

bool FileExplorerWidget::run(cmd::BeginRemoteName& c) {
    return remote_->begin_name(std::move(c));
}

bool FileExplorerWidget::run(cmd::ConfirmRemoteDelete& c) {
    return remote_->ask_delete(std::move(c));
}

bool FileExplorerWidget::run(cmd::ShowRemoteAccountDetails& c) {
    remote_->show_account_details(c.account_id, c.sign_in_hint);
    return true;
}

} // namespace file_explorer
