// The root widget's side of the remote accounts: starting a remote file operation after
// checking it against the accounts and the last listings, applying its outcome (status
// message, listings, the remote folder panel, a refresh after a download), and the details
// panel.
#include "app/files_app.hpp"
#include "i18n/i18n.hpp"
#include "remote/remote_worker.hpp"

#include <morv_base/utf8.hpp>

#include <fmt/format.h>

#include <algorithm>

namespace file_explorer {

namespace {

// Operations that name an href of the last listing, and the exact item count of each.
struct OperationShape {
    std::string_view name;
    size_t items;
    bool names_listed_href;
};
constexpr OperationShape kOperations[] = {
    {"browse", 2, false}, {"create-folder", 3, false}, {"download", 3, true},
    {"delete", 3, true},  {"rename", 4, true},
};

constexpr size_t kPanelLineLimit = 512;

} // namespace

std::expected<void, std::string>
FileExplorerWidget::start_remote_operation(std::vector<std::string> arguments) {
    // A download goes into the current folder, which inside an archive is no folder to write.
    if (!arguments.empty() && arguments[0] == "download" && containing_archive()) {
        return std::unexpected(i18n::message("files-archive-read-only"));
    }
    if (arguments.empty()) {
        return std::unexpected(std::string("missing remote DAV operation"));
    }
    if (arguments.size() < 2) {
        return std::unexpected(std::string("missing remote account id"));
    }
    const std::string account_id = arguments[1];
    const auto account = published_account(account_id);
    if (!account) {
        return std::unexpected(std::string("remote account is no longer available"));
    }
    if (account->disabled) {
        return std::unexpected(std::string("remote account is disabled"));
    }
    if (jobs_.remote_operation()) {
        return std::unexpected(std::string("a remote operation is already running"));
    }
    const std::string& operation = arguments[0];
    if (operation == "download" || operation == "delete" || operation == "rename") {
        const auto listing = remote_listings_.find(account_id);
        const bool listed =
            arguments.size() >= 3 && listing != remote_listings_.end() &&
            std::any_of(listing->second.begin(), listing->second.end(),
                        [&arguments](const RemoteEntry& e) { return e.href == arguments[2]; });
        if (!listed) {
            return std::unexpected(std::string("remote file is no longer available"));
        }
    }
    const bool well_formed = std::any_of(
        std::begin(kOperations), std::end(kOperations), [&](const OperationShape& shape) {
            return shape.name == operation && shape.items == arguments.size();
        });
    if (!well_formed) {
        return std::unexpected(std::string("invalid remote file operation"));
    }
    RemoteWorker worker = effective_remote_worker();
    auto started = jobs_.start_remote(
        account_id, [account_id, arguments = std::move(arguments), folder = folder_.location,
                     worker = std::move(worker)] { return worker(account_id, arguments, folder); });
    if (!started) {
        return started;
    }
    set_status_message("Running remote file operation\u2026");
    return {};
}

FileExplorerWidget::RemoteWorker FileExplorerWidget::effective_remote_worker() const {
    if (services_.remote_worker) {
        return services_.remote_worker;
    }
    if (remote_worker_) {
        return remote_worker_;
    }
    DavEnvironment env = dav_environment_ ? *dav_environment_ : system_dav_environment();
    return [env = std::move(env)](const std::string& id, const std::vector<std::string>& args,
                                  const std::filesystem::path& folder) {
        return remote_dav_worker(id, args, folder, env);
    };
}

void FileExplorerWidget::apply_remote_outcome(const std::string& account_id,
                                              RemoteDavOutcome outcome) {
    // A listing asked for after a change made from the panel refreshes that panel in place.
    const bool quiet = remote_quiet_refresh_ == account_id;
    remote_quiet_refresh_.reset();
    const bool panel_shows_account =
        modal_panel_ && modal_panel_->remote && modal_panel_->remote->account_id == account_id;
    if (const auto* error = std::get_if<DavError>(&outcome.value)) {
        set_status_message(std::string(error->message()));
    } else if (auto* listing = std::get_if<RemoteDavOutcome::Listing>(&outcome.value)) {
        const size_t count = listing->entries.size();
        const auto row = find_remote_account(account_id);
        ModalPanel panel;
        panel.title = row ? fmt::format("{} files", row->label) : std::string("Remote files");
        panel.summary = "Remote folder";
        for (const auto& entry : listing->entries) {
            if (panel.lines.size() == kPanelLineLimit) {
                break;
            }
            panel.lines.push_back(
                fmt::format("{} \u00B7 {}", entry.is_collection ? "Folder" : "File", entry.name));
        }
        if (panel.lines.empty()) {
            panel.lines.emplace_back("This remote folder is empty.");
        }
        RemoteFolderPart part;
        part.account_id = account_id;
        part.has_entries = count > 0;
        remote_listings_.insert_or_assign(account_id, std::move(listing->entries));
        if (!quiet) {
            panel.remote = std::move(part);
            open_panel(std::move(panel));
            set_status_message(fmt::format("Loaded {} remote item(s)", count));
        } else if (panel_shows_account) {
            // The rows keep their place; the picked row stays picked while it still exists, and
            // a name being typed or a question asked meanwhile stays.
            const RemoteFolderPart& was = *modal_panel_->remote;
            if (part.has_entries && was.selected && *was.selected < panel.lines.size()) {
                part.selected = was.selected;
            }
            part.first_row = std::min(was.first_row, panel.lines.size() - 1);
            part.prompt = was.prompt;
            part.typing = was.typing;
            panel.confirm = modal_panel_->confirm;
            panel.confirm_remote = modal_panel_->confirm_remote;
            panel.remote = std::move(part);
            open_panel(std::move(panel));
        }
    } else if (const auto* downloaded = std::get_if<RemoteDavOutcome::Downloaded>(&outcome.value)) {
        set_status_message(
            fmt::format("Downloaded to {}", morv_base::lossy_utf8(downloaded->path.native())));
        refresh_keeping_selection();
    } else if (const auto* message = std::get_if<RemoteDavOutcome::Message>(&outcome.value)) {
        set_status_message(message->text);
        // The listing no longer matches the server: its entries wait for the next browse.
        remote_listings_.erase(account_id);
        // A change made from the account's open panel: the panel is listed again, and the
        // confirmation stays the status message.
        if (panel_shows_account && start_remote_operation({"browse", account_id})) {
            remote_quiet_refresh_ = account_id;
            set_status_message(message->text);
        }
    }
    structure_dirty_ = true;
}

void FileExplorerWidget::show_remote_account_details(const RemoteAccountRow& row,
                                                     bool sign_in_hint) {
    open_panel(remote_account_details_panel(row, sign_in_hint));
}

} // namespace file_explorer
