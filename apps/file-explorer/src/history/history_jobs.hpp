#pragma once
// The bodies of the four history jobs, each run on its own worker thread by the root's
// background jobs: restore a version, resolve a conflict, load a version's text preview, and
// load the merge preflight of a conflict. Each computes one outcome and touches nothing else.
#include "folder/records.hpp"
#include "jobs/outcomes.hpp"

#include <collab_types/collab_types.hpp>

#include <filesystem>
#include <string_view>

namespace file_explorer::history {

jobs::HistoryChangeOutcome restore_version_job(const std::filesystem::path& file,
                                               const folder::Uuid& version);
jobs::HistoryChangeOutcome resolve_conflict_job(const std::filesystem::path& file,
                                                const folder::Uuid& conflict,
                                                const folder::Uuid& version,
                                                collab_types::ConflictStrategy strategy);
// The version id comes back as hyphenated lower-case text with the preview, or with none when
// the preview is missing or unreadable.
jobs::PreviewOutcome history_preview_job(const std::filesystem::path& file,
                                         const folder::Uuid& version);
// The preflight record for the key's conflict, or the "files-merge-review-unavailable" text.
jobs::MergeReviewOutcome merge_review_job(const std::filesystem::path& file,
                                          const jobs::MergeReviewKey& key);

// The failure outcome of a restore or resolve job that could not run (its thread did not start
// or it stopped with an error).
jobs::HistoryChangeOutcome restore_failed(std::string_view error);
jobs::HistoryChangeOutcome resolve_failed(std::string_view error);

} // namespace file_explorer::history
