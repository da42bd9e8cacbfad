// Long-running actions: a remote file operation, a share link or a nearby send cannot finish
// while the invoker waits. The invoker starts it with an operation id and collects the outcome
// later by that id. One such operation runs at a time, whatever its kind; its mark remembers
// the kind of job it waits for and a deadline, so only that job's outcome ends it and a reply
// that never comes ends it as a failure instead of blocking every later start.
#include "actions/payloads.hpp"
#include "app/files_app.hpp"

namespace file_explorer {

namespace {

// A share link and a remote operation have their own timeouts inside their jobs; this is the
// last resort. A nearby send waits for another device, which may never answer.
constexpr std::chrono::minutes kJobDeadline{15};
constexpr std::chrono::seconds kNearbySendDeadline{120};

morv_ui::StartOutcome refused(std::string text) {
    return {morv_ui::StartOutcome::Kind::Refused, std::nullopt, std::move(text)};
}

morv_ui::StartOutcome started() {
    return {morv_ui::StartOutcome::Kind::Started, std::nullopt, {}};
}

bool is_exact_remote_form(const std::vector<std::string>& args) {
    const std::string& op = args[0];
    const size_t n = args.size();
    return (op == "browse" && n == 2) || (op == "create-folder" && n == 3) ||
           (op == "download" && n == 3) || (op == "delete" && n == 3) || (op == "rename" && n == 4);
}

} // namespace

morv_ui::StartOutcome
FileExplorerWidget::start_resource_operation(const morv_ui::OperationId& id,
                                             const morv_ui::ResourceInvocation& inv) {
    const auto now = clock_->now();
    (void)jobs_.expire_running_operation(now);
    if (jobs_.operation_running()) {
        return refused("another file operation is still running");
    }
    if (inv.action_id != "files.remote-dav") {
        auto answer = invoke_action(inv.operation_type, inv.action_id, inv.payload);
        if (!answer) {
            return refused(std::move(answer.error()));
        }
        if (!*answer) {
            return {morv_ui::StartOutcome::Kind::NotSupported, std::nullopt, {}};
        }
        if (inv.action_id == "files.share-link") {
            jobs_.mark_operation_running(id, RunningOperationKind::ShareLink, now + kJobDeadline);
            return started();
        }
        if (inv.action_id == "files.nearby-send") {
            jobs_.mark_operation_running(id, RunningOperationKind::NearbySend,
                                         now + kNearbySendDeadline);
            return started();
        }
        return {morv_ui::StartOutcome::Kind::FinishedAtOnce, morv_ui::InvokeResult::done(), {}};
    }

    if (inv.operation_type != 1) {
        return refused("remote file operations must be effect actions");
    }
    auto args = actions::decode_text_list(inv.payload);
    if (!args) {
        return refused(std::move(args.error()));
    }
    if (args->empty()) {
        return refused("missing remote DAV operation");
    }
    if (args->size() < 2) {
        return refused("missing remote account id");
    }
    const std::string& account_id = (*args)[1];
    std::optional<actions::PublishedAccount> account;
    if (services_.remote_accounts) {
        for (auto& row : services_.remote_accounts()) {
            if (row.account_id == account_id) {
                account = std::move(row);
                break;
            }
        }
    } else if (auto row = find_remote_account(account_id)) {
        // Read afresh, as the window's own remote operations do.
        account = actions::PublishedAccount{
            row->account_id, row->label, row->status.code == RemoteAccountStatus::Code::Disabled};
    }
    if (!account) {
        return refused("remote account is no longer available");
    }
    if (account->disabled) {
        return refused("remote account is disabled");
    }
    if (jobs_.remote_operation()) {
        return refused("a remote operation is already running");
    }
    const std::string& operation = (*args)[0];
    if (operation == "download" || operation == "delete" || operation == "rename") {
        auto listing = remote_listings_.find(account_id);
        const bool listed = args->size() >= 3 && listing != remote_listings_.end() &&
                            std::ranges::any_of(listing->second, [&](const RemoteEntry& e) {
                                return e.href == (*args)[2];
                            });
        if (!listed) {
            return refused("remote file is no longer available");
        }
    }
    if (!is_exact_remote_form(*args)) {
        return refused("invalid remote file operation");
    }
    RemoteWorker worker = services_.remote_worker ? RemoteWorker(services_.remote_worker)
                                                  : effective_remote_worker();
    auto run = [worker = std::move(worker), account_id, arguments = *args,
                folder = folder_.location] {
        return worker(account_id, arguments, folder);
    };
    if (auto began = jobs_.start_remote(account_id, std::move(run)); !began) {
        return refused(std::move(began.error()));
    }
    jobs_.mark_operation_running(id, RunningOperationKind::RemoteDav, now + kJobDeadline);
    set_status_message("Running remote file operation\u2026");
    return started();
}

} // namespace file_explorer
