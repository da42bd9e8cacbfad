// The remote session's accounts and operations: publishing the accounts section, starting a
// remote file operation after checking it against the accounts and the last listings, and
// applying its outcome (status message, listings, the remote folder panel, a refresh after a
// download).
#include "remote/remote_session.hpp"
#include "i18n/i18n.hpp"
#include "i18n/shown_text.hpp"
#include "remote/remote_worker.hpp"

#include <morv_base/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace file_explorer::remote {
using commands::AppCommand;
using jobs::DavError;
using jobs::RemoteDavOutcome;
using jobs::RemoteEntry;
using panels::ModalPanel;
using panels::RemoteFolderPart;

namespace {

// Operations that name an href of the last listing, and the exact item count of each.
struct OperationShape {
    std::string_view name;
    // The exact argument count, including the operation name and the account id: browse is
    // [browse, id], create-folder adds a path, download and delete add an href, and rename adds an
    // href and a new name.
    size_t items;
    bool names_listed_href;
};
constexpr OperationShape kOperations[] = {
    {"browse", 2, false}, {"create-folder", 3, false}, {"download", 3, true},
    {"delete", 3, true},  {"rename", 4, true},
};

// Caps the rows a listing panel shows, while `listings_` still keeps every entry, so row i and
// entry i match for the first 512 entries.
constexpr size_t kPanelLineLimit = 512;

// Gives no separator, so the item's `separator` keeps its default of false.
RemoteMenuItem remote_item(std::string label, AppCommand command) {
    return {std::move(label), std::move(command)};
}

} // namespace

RemoteSession::RemoteSession(RemoteSessionContext context)
    : ctx_(std::move(context)), accounts_(remote_accounts_section(load_remote_accounts())),
      name_input_(morv_ui::TextInput::local()) {
    name_input_->with_kind(1).with_id("files.remote_name_input");
}

void RemoteSession::republish_accounts() {
    // The pre-increment gives each republish a generation higher than any published before it,
    // starting at 1.
    publish_remote_accounts(accounts_, load_remote_accounts(), ++accounts_generation_);
}

void RemoteSession::open_accounts_menu(morv_ui::Point at) {
    std::vector<RemoteMenuItem> items;
    for (const RemoteAccountRow& row : load_remote_accounts()) {
        std::string label =
            fmt::format("{} \u00B7 {}", row.label, i18n::shown_text(row.status.label()));
        // Every loaded account becomes an item: disabled ones open their details without the
        // sign-in hint, and the others start a browse.
        if (row.status.code == RemoteAccountStatus::Code::Disabled) {
            // Listing it would be refused; its details say why.
            items.push_back(remote_item(std::move(label),
                                        cmd::ShowRemoteAccountDetails{row.account_id, false}));
        } else {
            items.push_back(
                remote_item(std::move(label), cmd::RunRemoteOperation{{"browse", row.account_id}}));
        }
    }
    // Because disabled accounts also get items, this is empty only when no account was loaded at
    // all.
    if (items.empty()) {
        ctx_.set_failure(i18n::shown_text(DavError{DavError::Code::Unavailable}.message()));
        return;
    }
    ctx_.open_menu(std::move(items), at);
}

void RemoteSession::show_account_details(const RemoteAccountRow& row, bool sign_in_hint) {
    ctx_.open_panel(remote_account_details_panel(row, sign_in_hint));
}

void RemoteSession::show_account_details(std::string_view account_id, bool sign_in_hint) {
    const auto row = find_remote_account(account_id);
    // The account may have been removed since the caller got its id, so the lookup can come back
    // empty.
    if (!row) {
        ctx_.set_failure(i18n::message("files-remote-account-gone"));
        return;
    }
    show_account_details(*row, sign_in_hint);
}

std::expected<void, std::string>
RemoteSession::start_operation(std::vector<std::string> arguments) {
    // A download goes into the current folder, which inside an archive is no folder to write.
    if (!arguments.empty() && arguments[0] == "download" && ctx_.in_archive()) {
        return std::unexpected(i18n::message("files-archive-read-only"));
    }
    if (arguments.empty()) {
        return std::unexpected(std::string("missing remote DAV operation"));
    }
    // From here on, `arguments[1]` is the account id that every operation needs.
    if (arguments.size() < 2) {
        return std::unexpected(std::string("missing remote account id"));
    }
    const std::string account_id = arguments[1];
    switch (ctx_.account_use(account_id)) {
    case RemoteAccountUse::Gone:
        return std::unexpected(std::string("remote account is no longer available"));
    case RemoteAccountUse::Disabled:
        return std::unexpected(std::string("remote account is disabled"));
    case RemoteAccountUse::Usable:
        break;
    }
    // Only one remote operation runs at a time across all accounts, so a second request is refused
    // rather than queued.
    if (ctx_.jobs->remote_operation()) {
        return std::unexpected(std::string("a remote operation is already running"));
    }
    const std::string& operation = arguments[0];
    if (operation == "download" || operation == "delete" || operation == "rename") {
        // The href in `arguments[2]` must appear in this account's last listing. The listing is
        // missing before the first browse and after a change erases it, so a second delete of the
        // same href is refused until a new browse arrives.
        const auto listing = listings_.find(account_id);
        // The size check comes first so `arguments[2]` is never read when it is absent.
        const bool listed =
            arguments.size() >= 3 && listing != listings_.end() &&
            std::any_of(listing->second.begin(), listing->second.end(),
                        [&arguments](const RemoteEntry& e) { return e.href == arguments[2]; });
        if (!listed) {
            return std::unexpected(std::string("remote file is no longer available"));
        }
    }
    // Rejects unknown names and wrong counts. For example, ["rename", "acc", "/a.txt"] has 3 items
    // where rename needs 4, so it is refused.
    const bool well_formed = std::any_of(
        std::begin(kOperations), std::end(kOperations), [&](const OperationShape& shape) {
            return shape.name == operation && shape.items == arguments.size();
        });
    if (!well_formed) {
        return std::unexpected(std::string("invalid remote file operation"));
    }
    RemoteWorker worker = effective_worker();
    // The lambda holds its own copies of the id, the arguments, the folder as it is now and the
    // worker. The worker thread therefore touches nothing of the session, and a download lands in
    // the folder that was current when it started.
    auto started = ctx_.jobs->start_remote(
        account_id, [account_id, arguments = std::move(arguments), folder = ctx_.current_folder(),
                     worker = std::move(worker)] { return worker(account_id, arguments, folder); });
    // A refusal from the jobs is passed on unchanged, and the status is left as it was.
    if (!started) {
        return started;
    }
    ctx_.set_status(i18n::message("files-remote-operation-running"));
    return {};
}

void RemoteSession::run_operation(std::vector<std::string> arguments) {
    if (auto started = start_operation(std::move(arguments)); !started) {
        ctx_.set_failure(i18n::shown_text(started.error()));
    }
}

RemoteWorker RemoteSession::effective_worker() const {
    if (RemoteWorker service = ctx_.service_worker()) {
        return service;
    }
    if (worker_) {
        return worker_;
    }
    // The environment is copied into the worker when it is made, so a later `set_dav_environment`
    // does not reach an operation already built.
    DavEnvironment env = dav_environment_ ? *dav_environment_ : system_dav_environment();
    return [env = std::move(env)](const std::string& id, const std::vector<std::string>& args,
                                  const std::filesystem::path& folder) {
        return remote_dav_worker(id, args, folder, env);
    };
}

void RemoteSession::poll() {
    // Empty while no operation has finished, and then nothing changes and the window is not marked
    // dirty.
    auto result = ctx_.jobs->poll_remote();
    if (!result)
        return;
    apply_outcome(result->account_id, std::move(result->outcome));
}

void RemoteSession::apply_outcome(const std::string& account_id, RemoteDavOutcome outcome) {
    // A listing asked for after a change made from the panel refreshes that panel in place.
    const bool quiet = quiet_refresh_ == account_id;
    quiet_refresh_.reset();
    const RemoteFolderPart* shown = shown_part();
    // Taken from the panel open before the outcome is applied, so that later branches know whether
    // the panel they would replace belongs to this account.
    const bool panel_shows_account = shown != nullptr && shown->account_id == account_id;
    if (const auto* error = std::get_if<DavError>(&outcome.value)) {
        ctx_.set_failure(i18n::shown_text(error->message()));
    } else if (auto* listing = std::get_if<RemoteDavOutcome::Listing>(&outcome.value)) {
        // Counted before the entries are moved into `listings_` below.
        const size_t count = listing->entries.size();
        const auto row = find_remote_account(account_id);
        ModalPanel panel;
        panel.title =
            row ? i18n::message_with_args("files-remote-account-files", {{"account", row->label}})
                : i18n::message("files-remote-files");
        panel.summary = i18n::message("files-remote-folder-summary");
        for (const auto& entry : listing->entries) {
            if (panel.lines.size() == kPanelLineLimit) {
                break;
            }
            panel.lines.push_back(i18n::message_with_args(
                entry.is_collection ? "files-remote-row-folder" : "files-remote-row-file",
                {{"name", entry.name}}));
        }
        if (panel.lines.empty()) {
            panel.lines.push_back(i18n::message("files-remote-folder-empty"));
        }
        RemoteFolderPart part;
        part.account_id = account_id;
        // Judged from the whole listing, not the capped rows, though the two agree on whether it
        // is empty.
        part.has_entries = count > 0;
        listings_.insert_or_assign(account_id, std::move(listing->entries));
        // A quiet listing for an account whose panel is no longer open is only stored, and nothing
        // is shown.
        if (!quiet) {
            panel.remote = std::move(part);
            ctx_.open_panel(std::move(panel));
            ctx_.set_status(i18n::message_with_args("files-remote-loaded", {{"count", count}}));
        } else if (panel_shows_account) {
            // The rows keep their place; the picked row stays picked while it still exists, and
            // a name being typed or a question asked meanwhile stays.
            const ModalPanel& open = *ctx_.shown_panel();
            const RemoteFolderPart& was = *open.remote;
            // Keeps the selection only while its index still exists. For example, with 5 rows and
            // row 4 picked, a listing of 4 rows drops the pick.
            if (part.has_entries && was.selected && *was.selected < panel.lines.size()) {
                part.selected = was.selected;
            }
            // The lines are never empty here because of the placeholder row, so the subtraction
            // cannot wrap. For example, `first_row` 10 with 3 lines becomes 2.
            part.first_row = std::min(was.first_row, panel.lines.size() - 1);
            part.prompt = was.prompt;
            part.typing = was.typing;
            panel.confirm = open.confirm;
            panel.confirm_remote = open.confirm_remote;
            panel.remote = std::move(part);
            ctx_.open_panel(std::move(panel));
        }
    } else if (const auto* downloaded = std::get_if<RemoteDavOutcome::Downloaded>(&outcome.value)) {
        ctx_.set_status(
            i18n::message_with_args("files-remote-downloaded", {{"path", downloaded->path}}));
        // Lists the current folder again so that the new file shows there.
        ctx_.relist_folder();
    } else if (const auto* message = std::get_if<RemoteDavOutcome::Message>(&outcome.value)) {
        ctx_.set_status(i18n::shown_text(message->text));
        // The listing no longer matches the server: its entries wait for the next browse.
        listings_.erase(account_id);
        // A change made from the account's open panel: the panel is listed again, and the
        // confirmation stays the status message.
        if (panel_shows_account && start_operation({"browse", account_id})) {
            // Marks the browse just started so its listing updates this panel in place. The
            // message is set again because `start_operation` has just replaced it with the running
            // notice.
            quiet_refresh_ = account_id;
            ctx_.set_status(i18n::shown_text(message->text));
        }
    }
    // Runs for every outcome, including an error.
    ctx_.mark_dirty();
}

} // namespace file_explorer::remote
