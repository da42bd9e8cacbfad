/*
 * Starts each kind of background job through launch_job and turns the outcome taken from its slot
 * into what the UI applies. Each start records what its outcome will be matched against (a pending
 * target, a merge key or a remote account) before launching, and the matching poll clears that
 * record once it takes an outcome, so starts and polls pair up on the UI thread. Share and remote
 * polls also end a marked long-running operation of their kind, leaving a finished record that the
 * toolkit collects by id; expiry ends one whose deadline has passed.
 */
#include "jobs/background_jobs.hpp"

#include "i18n/i18n.hpp"
#include "identities/identities.hpp"

namespace file_explorer::jobs {
using identities::IdentityDirectory;
namespace {

// Merges lambdas into one visitor for std::visit over the share outcome variant.
template <class... F> struct Overloaded : F... { using F::operator()...; };

} // namespace

BackgroundJobs::BackgroundJobs(WakeCallback wake, ThreadStarter starter)
    : wake_(std::move(wake)), starter_(std::move(starter)) {}

std::expected<void, std::string>
BackgroundJobs::start_share(ShareJobKind kind, std::filesystem::path target,
                            std::function<ShareJobOutcome()> body) {
    // One share job at a time: a OneUseLink start is refused with the link-pending text, any other
    // kind with the change-pending text, and nothing changes.
    if (pending_share_target_) {
        return std::unexpected(i18n::message(kind == ShareJobKind::OneUseLink
                                                 ? "files-share-link-pending"
                                                 : "files-share-change-pending"));
    }
    // Set before launching because launch_job may store a failure outcome at once when no thread
    // starts; poll_share then clears this target as for any outcome.
    pending_share_target_ = std::move(target);
    launch_job<ShareJobOutcome>(
        share_slot_, std::move(body),
        [](std::string_view error) {
            return ShareJobOutcome::failure(i18n::message_with_args(
                "files-share-runtime-failed", {{"error", std::string(error)}}));
        },
        wake_, starter_);
    return {};
}

std::expected<void, std::string> BackgroundJobs::start_history_change(
    std::filesystem::path target, std::optional<std::string> success_message,
    std::function<HistoryChangeOutcome()> body,
    std::function<HistoryChangeOutcome(std::string_view)> failure) {
    if (pending_history_target_) {
        return std::unexpected(i18n::message("files-history-change-pending"));
    }
    pending_history_target_ = std::move(target);
    history_success_message_ = std::move(success_message);
    launch_job<HistoryChangeOutcome>(history_slot_, std::move(body), std::move(failure), wake_,
                                     starter_);
    return {};
}

// Previews are never refused; the failure keeps the version id with no text, so poll_preview can
// still match it against the selection.
void BackgroundJobs::start_preview(std::string version_id, std::function<PreviewOutcome()> body) {
    launch_job<PreviewOutcome>(
        preview_slot_, std::move(body),
        [version_id](std::string_view) {
            return PreviewOutcome{version_id, std::nullopt};
        },
        wake_, starter_);
}

void BackgroundJobs::start_merge_review(MergeReviewKey key,
                                        std::function<MergeReviewOutcome()> body) {
    pending_merge_ = key;
    launch_job<MergeReviewOutcome>(
        merge_slot_, std::move(body),
        [key](std::string_view) {
            // The failure carries the same key, so a failed review still matches and shows the
            // unavailable text.
            return MergeReviewOutcome{key, i18n::message("files-merge-review-unavailable")};
        },
        wake_, starter_);
}

std::expected<void, std::string>
BackgroundJobs::start_remote(std::string account_id, std::function<RemoteDavOutcome()> body) {
    // The marker holds the account id and is cleared only by poll_remote.
    if (remote_marker_) {
        return std::unexpected("a remote operation is already running");
    }
    remote_marker_ = account_id;
    launch_job<RemoteJobResult>(
        remote_slot_,
        [account_id, body = std::move(body)]() {
            return RemoteJobResult{account_id, body()};
        },
        [account_id](std::string_view) {
            return RemoteJobResult{account_id, {DavError{DavError::Code::Failed}}};
        },
        wake_, starter_);
    return {};
}

std::optional<ShareJobEffect> BackgroundJobs::poll_share(const IdentityDirectory& identities) {
    std::optional<ShareJobOutcome> taken = share_slot_.take();
    if (!taken) {
        return std::nullopt;
    }
    // finish_running_operation does nothing unless the mark is a ShareLink, so a share outcome
    // never ends another kind of operation.
    if (auto* failure = std::get_if<ShareJobOutcome::Failure>(&taken->value)) {
        finish_running_operation(RunningOperationKind::ShareLink,
                                 FinishedOperation::Failure{"files.share_failed", failure->text});
    } else {
        finish_running_operation(RunningOperationKind::ShareLink, std::nullopt);
    }
    // Cleared for every outcome, success or failure, which lets the next start_share proceed.
    std::optional<std::filesystem::path> target = std::exchange(pending_share_target_, {});
    ShareJobEffect effect;
    std::visit(Overloaded{
                   [&](const ShareJobOutcome::Failure& f) {
                       effect.status_message = f.text;
                       effect.failed = true;
                   },
                   [&](const ShareJobOutcome::Link& link) {
                       effect.clipboard_text = link.url;
                       effect.status_message = i18n::message("files-link-copied");
                   },
                   [&](const ShareJobOutcome::Granted& granted) {
                       effect.status_message = i18n::message_with_args(
                           granted.delivered ? "files-share-created-delivered"
                                             : "files-share-created-pending",
                           {{"person", identities.person_label(granted.person)}});
                   },
                   [&](const ShareJobOutcome::Revoked& revoked) {
                       effect.status_message = i18n::message(
                           revoked.revoked ? "files-access-revoked" : "files-share-inactive");
                   },
               },
               taken->value);
    // Only a non-failure outcome asks the root to re-read the entry's share record.
    if (!taken->is_failure()) {
        effect.reread_share_of = std::move(target);
    }
    return effect;
}

std::optional<PreviewOutcome>
BackgroundJobs::poll_preview(const std::optional<std::string>& selected_version) {
    std::optional<PreviewOutcome> taken = preview_slot_.take();
    // The slot is emptied either way, so a preview for a version no longer selected is lost: with
    // "b" selected, an outcome for "a" gives nullopt and is gone.
    if (!taken || !selected_version || taken->version_id != *selected_version) {
        return std::nullopt;
    }
    return taken;
}

std::optional<MergeReviewEffect> BackgroundJobs::poll_merge_review() {
    std::optional<MergeReviewOutcome> taken = merge_slot_.take();
    // A mismatched outcome is dropped while pending_merge_ stays set, so the newer review's
    // outcome can still match.
    if (!taken || !pending_merge_ || taken->key != *pending_merge_) {
        return std::nullopt;
    }
    pending_merge_.reset();
    MergeReviewEffect effect;
    // A failure text shows as needing review, with no apply action.
    if (const auto* text = std::get_if<std::string>(&taken->result)) {
        effect.summary = i18n::message("files-merge-review-needs-review");
        effect.lines = {*text, i18n::message("files-merge-review-no-apply")};
        return effect;
    }
    const auto& findings = std::get<collab_types::MergePreflightProjectionV1>(taken->result);
    effect.summary = i18n::message(findings.safe ? "files-merge-review-safe"
                                                 : "files-merge-review-needs-review");
    effect.lines = {
        findings.explanation, findings.diff_summary,
        i18n::message(findings.safe ? "files-merge-review-undo" : "files-merge-review-no-apply")};
    if (findings.safe) {
        effect.apply = taken->key;
    }
    return effect;
}

std::optional<HistoryChangeEffect> BackgroundJobs::poll_history_change() {
    std::optional<HistoryChangeOutcome> taken = history_slot_.take();
    if (!taken) {
        return std::nullopt;
    }
    // No resource operation starts a history change, so its outcome never ends a marked one.
    std::optional<std::filesystem::path> target = std::exchange(pending_history_target_, {});
    std::optional<std::string> success = std::exchange(history_success_message_, {});
    HistoryChangeEffect effect;
    if (taken->failure) {
        // The prepared success text belonged to this job; it is dropped with it.
        effect.status_message = *taken->failure;
        effect.failed = true;
        return effect;
    }
    // Without a prepared success text the default saved message is shown; the history is re-read
    // only on success.
    effect.status_message =
        success ? std::move(*success) : i18n::message("files-history-change-saved");
    effect.reread_history_of = std::move(target);
    return effect;
}

std::optional<RemoteJobResult> BackgroundJobs::poll_remote() {
    std::optional<RemoteJobResult> taken = remote_slot_.take();
    if (!taken) {
        return std::nullopt;
    }
    // Cleared first, so a new remote start is allowed as soon as the outcome is taken.
    remote_marker_.reset();
    if (const auto* error = std::get_if<DavError>(&taken->outcome.value)) {
        // The failure keeps the code's fixed English sentence and flags offline only for
        // Code::Offline.
        finish_running_operation(
            RunningOperationKind::RemoteDav,
            FinishedOperation::Failure{"files.remote_dav_failed", std::string(error->message()),
                                       error->code == DavError::Code::Offline});
    } else {
        finish_running_operation(RunningOperationKind::RemoteDav, std::nullopt);
    }
    return taken;
}

void BackgroundJobs::mark_operation_running(const OperationId& id, RunningOperationKind kind,
                                            morv_base::MonoInstant deadline) {
    // Replaces any current mark without leaving a finished record for it.
    running_operation_ = RunningOperation{id, kind, deadline};
}

void BackgroundJobs::finish_running_operation(RunningOperationKind kind,
                                              std::optional<FinishedOperation::Failure> failure) {
    if (!running_operation_ || running_operation_->kind != kind) {
        return;
    }
    finished_operation_ = FinishedOperation{running_operation_->id, std::move(failure)};
    running_operation_.reset();
}

bool BackgroundJobs::expire_running_operation(morv_base::MonoInstant now) {
    // The deadline itself counts as passed: now equal to the deadline expires the mark.
    if (!running_operation_ || now < running_operation_->deadline) {
        return false;
    }
    std::optional<FinishedOperation::Failure> failure;
    // An OpenFile reaching its deadline ends without a failure, so it is collected as a success.
    if (running_operation_->kind != RunningOperationKind::OpenFile) {
        failure = FinishedOperation::Failure{"files.operation_timed_out",
                                             "the operation did not finish in time"};
    }
    finished_operation_ = FinishedOperation{running_operation_->id, std::move(failure)};
    running_operation_.reset();
    return true;
}

std::optional<FinishedOperation> BackgroundJobs::take_finished_operation(const OperationId& id) {
    if (!finished_operation_ || finished_operation_->id != id) {
        return std::nullopt;
    }
    // std::exchange moves the record out and leaves the member empty, so each record is taken at
    // most once.
    return std::exchange(finished_operation_, {});
}

} // namespace file_explorer::jobs
