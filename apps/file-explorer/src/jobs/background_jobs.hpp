#pragma once
// The five result slots of the window and the bookkeeping around them: which job is in
// flight, what its outcome will be matched against, and what the UI must do with an outcome
// once it is taken. The root widget embeds one BackgroundJobs, starts jobs through it from
// its command executor and polls it from its event, draw and resource-operation handlers;
// everything here runs on the UI thread except the job bodies.
#include "jobs/job_slot.hpp"
#include "jobs/outcomes.hpp"

#include <morv_base/clock.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace file_explorer::identities {
class IdentityDirectory;
} // namespace file_explorer::identities

namespace file_explorer::jobs {

using OperationId = std::array<uint8_t, 16>;

// The outcome of a long-running resource operation, kept until the toolkit collects it.
struct FinishedOperation {
    struct Failure {
        std::string notice_code; // "files.share_failed", "files.history_failed", ...
        std::string text;
        bool offline = false;
        bool operator==(const Failure&) const = default;
    };
    OperationId id{};
    std::optional<Failure> failure; // none: success
    bool operator==(const FinishedOperation&) const = default;
};

enum class ShareJobKind : uint8_t { OneUseLink, Person, Options, Revoke };

// What a long-running resource operation waits for. Only the outcome of that kind of job ends
// it: a share outcome never finishes a remote operation, and no history change finishes any.
// OpenFile waits for the desktop's default-application opener, which stays as long as the
// application it started: reaching its deadline means that an application shows the file.
enum class RunningOperationKind : uint8_t { ShareLink, NearbySend, RemoteDav, TrashWork, OpenFile };

// What the root does with a taken share outcome.
struct ShareJobEffect {
    std::string status_message;
    bool failed = false;                                  // the message says why the job failed
    std::optional<std::string> clipboard_text;            // a link to copy
    std::optional<std::filesystem::path> reread_share_of; // re-read this entry's share record
    bool operator==(const ShareJobEffect&) const = default;
};

// What the root does with a taken restore or resolve outcome.
struct HistoryChangeEffect {
    std::string status_message;
    bool failed = false; // the message says why the change failed
    std::optional<std::filesystem::path> reread_history_of;
    bool operator==(const HistoryChangeEffect&) const = default;
};

// The merge-review panel content for an outcome that matches the pending review; the root
// puts it into the modal panel when one is open.
struct MergeReviewEffect {
    std::string summary;
    std::vector<std::string> lines;
    std::optional<MergeReviewKey> apply; // the confirmation action becomes "apply this merge"
    bool operator==(const MergeReviewEffect&) const = default;
};

class BackgroundJobs {
public:
    explicit BackgroundJobs(WakeCallback wake = {}, ThreadStarter starter = start_detached_thread);

    // ---- Starting. A refusal is answered with the status text (or the invoker error for the
    // remote operation) and changes nothing. ----

    std::expected<void, std::string> start_share(ShareJobKind kind, std::filesystem::path target,
                                                 std::function<ShareJobOutcome()> body);
    // `success_message`: the status to show when the job succeeds (none: the default text).
    std::expected<void, std::string>
    start_history_change(std::filesystem::path target, std::optional<std::string> success_message,
                         std::function<HistoryChangeOutcome()> body,
                         std::function<HistoryChangeOutcome(std::string_view)> failure);
    // A new preview simply runs; the selected version decides at poll time what is applied.
    void start_preview(std::string version_id, std::function<PreviewOutcome()> body);
    // A new review replaces the expected key; an older review's outcome is then dropped.
    void start_merge_review(MergeReviewKey key, std::function<MergeReviewOutcome()> body);
    std::expected<void, std::string> start_remote(std::string account_id,
                                                  std::function<RemoteDavOutcome()> body);

    // ---- Polling (UI thread). ----

    // The share outcome, if one arrived. `identities` names the person of a grant.
    std::optional<ShareJobEffect> poll_share(const identities::IdentityDirectory& identities);
    // The preview outcome when it is for `selected_version` (the version selected in the open
    // history panel, none when no such panel or selection exists); a stale one is dropped.
    std::optional<PreviewOutcome> poll_preview(const std::optional<std::string>& selected_version);
    std::optional<MergeReviewEffect> poll_merge_review();
    std::optional<HistoryChangeEffect> poll_history_change();
    // The remote outcome with its account id; clears the remote-operation marker.
    std::optional<RemoteJobResult> poll_remote();

    // ---- In-flight state. ----

    const std::optional<std::filesystem::path>& pending_share_target() const {
        return pending_share_target_;
    }
    const std::optional<std::filesystem::path>& pending_history_target() const {
        return pending_history_target_;
    }
    const std::optional<std::string>& history_success_message() const {
        return history_success_message_;
    }
    const std::optional<MergeReviewKey>& pending_merge_review() const { return pending_merge_; }
    // The merge-review panel went away: a late outcome of its review is dropped.
    void forget_merge_review() { pending_merge_.reset(); }
    const std::optional<std::string>& remote_operation() const { return remote_marker_; }

    // ---- The long-running resource operation (one at a time). ----

    bool operation_running() const { return running_operation_.has_value(); }
    // Marks an operation of this kind running until its outcome is applied or `deadline`
    // passes, whichever comes first.
    void mark_operation_running(const OperationId& id, RunningOperationKind kind,
                                morv_base::MonoInstant deadline);
    std::optional<RunningOperationKind> running_operation_kind() const {
        return running_operation_ ? std::optional(running_operation_->kind) : std::nullopt;
    }
    // Called by whoever applies an outcome of `kind` (the pollers here, and the nearby-send
    // handling): when the mark is of that kind, clears it and keeps the record for collection;
    // a mark of another kind stays.
    void finish_running_operation(RunningOperationKind kind,
                                  std::optional<FinishedOperation::Failure> failure);
    // Ends the marked operation with a failure once its deadline has passed, so a reply that
    // never comes cannot block every later start (an OpenFile ends as a success). Answers
    // whether it ended one.
    bool expire_running_operation(morv_base::MonoInstant now);
    // Moves the finished record out when its id is `id`; otherwise leaves it in place.
    std::optional<FinishedOperation> take_finished_operation(const OperationId& id);

    // The slots themselves, for workers started elsewhere.
    const JobSlot<ShareJobOutcome>& share_slot() const { return share_slot_; }
    const JobSlot<HistoryChangeOutcome>& history_slot() const { return history_slot_; }
    const JobSlot<PreviewOutcome>& preview_slot() const { return preview_slot_; }
    const JobSlot<MergeReviewOutcome>& merge_review_slot() const { return merge_slot_; }
    const JobSlot<RemoteJobResult>& remote_slot() const { return remote_slot_; }

private:
    WakeCallback wake_;
    ThreadStarter starter_;

    JobSlot<ShareJobOutcome> share_slot_;
    JobSlot<HistoryChangeOutcome> history_slot_;
    JobSlot<PreviewOutcome> preview_slot_;
    JobSlot<MergeReviewOutcome> merge_slot_;
    JobSlot<RemoteJobResult> remote_slot_;

    std::optional<std::filesystem::path> pending_share_target_;
    std::optional<std::filesystem::path> pending_history_target_;
    std::optional<std::string> history_success_message_;
    std::optional<MergeReviewKey> pending_merge_;
    std::optional<std::string> remote_marker_;

    struct RunningOperation {
        OperationId id{};
        RunningOperationKind kind = RunningOperationKind::ShareLink;
        morv_base::MonoInstant deadline;
    };
    std::optional<RunningOperation> running_operation_;
    std::optional<FinishedOperation> finished_operation_;
};

} // namespace file_explorer::jobs
