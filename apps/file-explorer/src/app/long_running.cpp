// Long-running actions: a remote file operation, a share link, a nearby send, trash work
// (restore, purge, empty, undo) or a file handed to the desktop's opener cannot finish while
// the invoker waits. The invoker starts it with an operation id and collects the outcome later
// by that id. One such operation runs at a time, whatever its kind; its mark remembers the kind
// of job it waits for and a deadline, so only that job's outcome ends it and a reply that never
// comes ends it as a failure instead of blocking every later start (an opener that is still
// there by then is an application showing the file: that open succeeded).
#include "actions/payloads.hpp"
#include "app/files_app.hpp"
#include "desktop/opener.hpp"

namespace file_explorer {
using jobs::RunningOperationKind;

namespace {

// A share link and a remote operation have their own timeouts inside their jobs; this is the
// last resort. A nearby send waits for another device, which may never answer.
constexpr std::chrono::minutes kJobDeadline{15};
constexpr std::chrono::seconds kNearbySendDeadline{120};
// The opener's waiter tells an end within desktop::kOpenerVerdictWindow of its start; an open
// whose opener has not ended a second after that is an application showing the file.
constexpr std::chrono::seconds kOpenerVerdictDeadline =
    desktop::kOpenerVerdictWindow + std::chrono::seconds(1);

morv_ui::StartOutcome refused(std::string text) {
    return {morv_ui::StartOutcome::Kind::Refused, std::nullopt, std::move(text)};
}

morv_ui::StartOutcome started() {
    return {morv_ui::StartOutcome::Kind::Started, std::nullopt, {}};
}

} // namespace

morv_ui::StartOutcome
FileExplorerWidget::start_resource_operation(const morv_ui::OperationId& id,
                                             const morv_ui::ResourceInvocation& inv) {
    const auto now = clock_->now();
    poll_started_open(); // an opener that ended well does not wake the window
    (void)jobs_.expire_running_operation(now);
    if (jobs_.operation_running()) {
        return refused("another file operation is still running");
    }
    if (inv.action_id != "files.remote-dav") {
        const bool trash_work_before = trash_work_running();
        launched_open_.reset();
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
        if (!trash_work_before && trash_work_running()) {
            // A restore, purge, empty or undo of many items goes on after this answer.
            jobs_.mark_operation_running(id, RunningOperationKind::TrashWork, now + kJobDeadline);
            return started();
        }
        if (inv.action_id == "files.nearby-send") {
            jobs_.mark_operation_running(id, RunningOperationKind::NearbySend,
                                         now + kNearbySendDeadline);
            return started();
        }
        if (launched_open_) {
            // The file went to the desktop's opener: whether an application took it is known
            // only when the opener ends.
            started_open_ = std::exchange(launched_open_, std::nullopt);
            jobs_.mark_operation_running(id, RunningOperationKind::OpenFile,
                                         now + kOpenerVerdictDeadline);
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
    // The window's own remote operations are checked and started the same way, with the same
    // refusals (the read-only guard of a browsed archive included).
    if (auto began = start_remote_operation(std::move(*args)); !began) {
        return refused(std::move(began.error()));
    }
    jobs_.mark_operation_running(id, RunningOperationKind::RemoteDav, now + kJobDeadline);
    return started();
}

} // namespace file_explorer
