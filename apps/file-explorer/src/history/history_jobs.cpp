// The history jobs' bodies.
#include "history/history_jobs.hpp"

#include "history/history_control.hpp"
#include "i18n/i18n.hpp"

namespace file_explorer::history {
using folder::load_history_preview;
using folder::load_merge_preflight;
using folder::Uuid;
using jobs::HistoryChangeOutcome;
using jobs::MergeReviewKey;
using jobs::MergeReviewOutcome;
using jobs::PreviewOutcome;

namespace {

// Turns a failed write into a failed outcome, moving its already localised text along unchanged.
HistoryChangeOutcome outcome_of(std::expected<void, std::string> written) {
    return written ? HistoryChangeOutcome::success()
                   : HistoryChangeOutcome::failed(std::move(written.error()));
}

} // namespace

HistoryChangeOutcome restore_version_job(const std::filesystem::path& file, const Uuid& version) {
    return outcome_of(request_restore_version(file, version));
}

HistoryChangeOutcome resolve_conflict_job(const std::filesystem::path& file, const Uuid& conflict,
                                          const Uuid& version,
                                          collab_types::ConflictStrategy strategy) {
    return outcome_of(request_resolve_conflict(file, conflict, version, strategy));
}

// The version id travels back as text next to whatever load_history_preview returned, so the
// receiver can match the preview to the version it asked for.
PreviewOutcome history_preview_job(const std::filesystem::path& file, const Uuid& version) {
    return PreviewOutcome{morv_base::uuid_text(version), load_history_preview(file, version)};
}

MergeReviewOutcome merge_review_job(const std::filesystem::path& file, const MergeReviewKey& key) {
    // The key is returned with either result, so the caller can tell which conflict the answer
    // belongs to.
    if (auto preflight = load_merge_preflight(file, key.conflict_id)) {
        return MergeReviewOutcome{key, std::move(*preflight)};
    }
    return MergeReviewOutcome{key, i18n::message("files-merge-review-unavailable")};
}

// Uses the same message id as kRestoreTexts.write_failed. A job that never ran reads like a failed
// write.
HistoryChangeOutcome restore_failed(std::string_view error) {
    return HistoryChangeOutcome::failed(
        i18n::message_with_args("files-history-restore-failed", {{"error", std::string(error)}}));
}

// Uses the same message id as kResolveTexts.write_failed, with the given error filled in as
// $error.
HistoryChangeOutcome resolve_failed(std::string_view error) {
    return HistoryChangeOutcome::failed(
        i18n::message_with_args("files-conflict-resolve-failed", {{"error", std::string(error)}}));
}

} // namespace file_explorer::history
