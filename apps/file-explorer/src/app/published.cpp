// What the window publishes through the action library: the view of its state that the
// resource builders read, the resource tree, the lookup by address, the folder resource and
// the list of action ids this root handles. Everything is rebuilt from the state on each call,
// but for the pieces of listed entries' descriptions, which depend on no entry.
#include "actions/contracts.hpp"
#include "actions/folder_resource.hpp"
#include "actions/resource_tree.hpp"
#include "app/files_app.hpp"
#include "fileops/fileops.hpp"
#include "remote/remote_session.hpp"
#include "search/search_session.hpp"

#include <morv_ui/button.hpp>

namespace file_explorer {
using remote::find_remote_account;
using remote::RemoteAccountRow;
using remote::RemoteAccountStatus;
using sidebar::Favourite;

// The accounts the action library sees come from the injected service's list when one is set.
// Otherwise there is one entry per row of the remote session's accounts section, counted as
// disabled only when its status code is Disabled.
std::vector<actions::PublishedAccount> FileExplorerWidget::published_accounts() const {
    if (services_.remote_accounts) {
        return services_.remote_accounts();
    }
    std::vector<actions::PublishedAccount> accounts;
    for (const RemoteAccountRow& row : remote_->accounts_section().rows()) {
        accounts.push_back(
            {row.account_id, row.label, row.status.code == RemoteAccountStatus::Code::Disabled});
    }
    return accounts;
}

// Looks one account up by id through the same two sources as published_accounts. With a service
// set, its whole list is fetched and scanned, and an unknown id gives none without falling back to
// the session's rows.
std::optional<actions::PublishedAccount>
FileExplorerWidget::published_account(std::string_view account_id) const {
    if (services_.remote_accounts) {
        for (auto& account : services_.remote_accounts()) {
            if (account.account_id == account_id) {
                // The list is a temporary kept alive by the loop, so the match is moved out of it
                // rather than copied.
                return std::move(account);
            }
        }
        return std::nullopt;
    }
    const auto row = find_remote_account(account_id);
    if (!row) {
        return std::nullopt;
    }
    return actions::PublishedAccount{row->account_id, row->label,
                                     row->status.code == RemoteAccountStatus::Code::Disabled};
}

// Returns true when the service or the session's details panel took the request. It returns false
// only when no service is set and the id matches no remote account row.
bool FileExplorerWidget::show_published_account_details(const actions::PublishedAccount& account,
                                                        bool sign_in_hint) {
    if (services_.show_account_details) {
        services_.show_account_details(account, sign_in_hint);
        return true;
    }
    const auto row = find_remote_account(account.account_id);
    if (!row) {
        return false;
    }
    show_remote_account_details(*row, sign_in_hint);
    return true;
}

std::optional<std::filesystem::path>
FileExplorerWidget::published_record_path(const morv_base::Uuid& id) const {
    // The service gets the id as its record address; without a service, the search session's
    // records resolve the bare id.
    if (services_.record_path) {
        return services_.record_path(actions::record_address(id));
    }
    return search_->records().record_path(id);
}

std::optional<morv_actions::Resource>
FileExplorerWidget::published_record_resource(std::string_view address) const {
    if (services_.record_resource) {
        return services_.record_resource(address);
    }
    return search_->records().record_resource(address);
}

// Adds to lookup_state the templates listed from the templates folder, when such a folder exists,
// and a copy of the remote session's listings. Lookups and descriptions go through lookup_state
// alone and never pay for these two.
actions::ResourceState FileExplorerWidget::resource_state() const {
    actions::ResourceState state = lookup_state();
    if (auto folder = fileops::templates_dir()) {
        state.templates = fileops::list_templates(*folder);
    }
    state.remote_listings = {remote_->listings().begin(), remote_->listings().end()};
    return state;
}

// Taken fresh on every call from the folder, favourites, clipboard, undo record, accounts and
// nearby lists; nothing here is cached between calls.
actions::ResourceState FileExplorerWidget::lookup_state() const {
    actions::ResourceState state;
    state.current_folder = folder_.location;
    state.entries = folder_.entries;
    state.in_trash = in_trash_folder();
    for (const Favourite& favourite : favourites()) {
        state.favourites.push_back({favourite.label, favourite.path});
    }
    state.clipboard_empty = clipboard_.paths.empty();
    note_trash_limits(state);
    state.has_undo_record = undo_record_.has_value();
    state.accounts = published_accounts();
    auto lists = published_nearby();
    state.transfers = std::move(lists.transfers);
    state.destinations = std::move(lists.destinations);
    state.devices = std::move(lists.devices);
    // The retry button's resources are published only while the last listing of the folder has an
    // error.
    if (load_.error) {
        state.retry_resources = retry_button_->resources(morv_actions::ActionContext{});
    }
    return state;
}

morv_actions::Resource FileExplorerWidget::build_folder_resource() const {
    return actions::build_folder_resource(lookup_state());
}

// The same fixed list on every call, whatever the state.
std::vector<std::string> FileExplorerWidget::handled_action_ids() const {
    return {"files.refresh",
            "files.new-folder",
            "files.paste",
            "files.new-from-template",
            "files.open",
            "files.reveal-record",
            "files.folder-command",
            "files.entry-command",
            "files.nearby-send",
            "files.nearby-decide",
            "files.nearby-retry",
            "files.nearby-cancel",
            "files.rename",
            "files.share-link",
            "files.remote-account",
            "files.remote-dav",
            "morv.ui.control.invoke"};
}

std::vector<morv_actions::Resource>
FileExplorerWidget::resources(const morv_actions::ActionContext&) const {
    // The operation types are declared before building on each call, as resource_for and
    // describe_resource also do.
    actions::declare_files_operation_types();
    return actions::published_resources(resource_state());
}

// Only a request whose first half is zero and second half nonzero gets the folder resource. Any
// other request still gets an answer, one with no resource, never none: (0, 5) gets the resource,
// while (0, 0) and (3, 5) get an empty answer.
std::optional<morv_ui::FolderResourceAnswer>
FileExplorerWidget::folder_resource(uint64_t request_a, uint64_t request_b) const {
    morv_ui::FolderResourceAnswer answer;
    if (request_a == 0 && request_b != 0) {
        answer.resource = build_folder_resource();
    }
    return answer;
}

std::optional<morv_actions::Resource>
FileExplorerWidget::resource_for(const morv_actions::ActionContext&,
                                 std::string_view address) const {
    actions::declare_files_operation_types();
    // Built on lookup_state, so templates and remote listings are not in what an address can
    // resolve. Record addresses go to published_record_resource through the callback.
    return actions::published_resource_for(
        lookup_state(), address,
        [this](std::string_view record) { return published_record_resource(record); });
}

std::optional<std::string> FileExplorerWidget::describe_resource(std::string_view address) const {
    actions::declare_files_operation_types();
    // Same lookup as resource_for, plus entry_descriptions_, the kept pieces of entry descriptions
    // that depend on no entry.
    return actions::describe_published_resource(
        lookup_state(), address,
        [this](std::string_view record) { return published_record_resource(record); },
        entry_descriptions_);
}

} // namespace file_explorer
