// The version-history commands of the root: opening the history panel for the focused entry,
// moving through its versions, comparing, showing a version's activity, and starting the
// restore, resolve, preview and merge-review jobs. Every refusal is one status message and
// changes nothing else; job outcomes come back through the history poller.
#include "app/files_app.hpp"
#include "history/history_jobs.hpp"
#include "history/history_labels.hpp"
#include "history/history_panel.hpp"
#include "i18n/i18n.hpp"
#include "i18n/shown_text.hpp"
#include "identities/identities.hpp"

#include <morv_base/uuid.hpp>

#include <algorithm>

namespace file_explorer {
using commands::Id16;
using folder::FileEntry;
using folder::HistoryVersion;
using history::conflict_strategy_message_id;
using history::history_panel;
using history::history_preview_job;
using history::merge_review_job;
using history::merge_review_panel;
using history::read_current_text;
using history::resolve_conflict_job;
using history::resolve_failed;
using history::restore_failed;
using history::restore_version_job;
using jobs::BackgroundJobs;
using jobs::MergeReviewKey;
using panels::HistoryPanelState;

namespace {

// The row of the version whose id reads as `id`.
std::optional<size_t> row_of_version(const HistoryPanelState& history, const Id16& id) {
    for (size_t i = 0; i < history.versions.size(); ++i) {
        // Each row's id text is parsed before comparing, so the first row whose text parses to the
        // same id is returned; with no match the caller gets nothing.
        if (morv_base::parse_uuid(history.versions[i].id) == id) {
            return i;
        }
    }
    return std::nullopt;
}

// Why a history change can't start on the entry (a message id), or none when it can.
const char* history_change_refusal(const BackgroundJobs& jobs,
                                   const std::optional<FileEntry>& entry) {
    // A pending history change is checked first, even when nothing is focused, so its message wins
    // over the missing-history one.
    if (jobs.pending_history_target()) {
        return "files-history-change-pending";
    }
    // Covers both no focused entry and a focused entry without history.
    if (!entry || !entry->history) {
        return "files-select-file-with-history";
    }
    return nullptr;
}

// A refusal: the window shows it, and whoever asked hears it in English.
std::unexpected<std::string> refuse(FileExplorerWidget& w, std::string_view id) {
    // The localized text goes to the window and the English text goes back as the unexpected value
    // of the caller's std::expected.
    w.set_status_message(i18n::message(id));
    return std::unexpected(i18n::answer_text(id));
}

} // namespace

std::optional<FileEntry> FileExplorerWidget::focused_entry() const {
    const auto cursor = folder_.selection.cursor();
    // The cursor can lie past the end of the listing; then no entry counts as focused, instead of
    // reading out of range.
    if (!cursor || *cursor >= folder_.entries->size()) {
        return std::nullopt;
    }
    // The entry is returned by value, so later job lambdas capture its path independently of the
    // listing.
    return (*folder_.entries)[*cursor];
}

bool FileExplorerWidget::run(cmd::ShowHistory&) {
    const std::optional<FileEntry> entry = focused_entry();
    // Plain false with no status message, unlike the restore and resolve commands, which refuse
    // with one.
    if (!entry || !entry->history) {
        return false;
    }
    // The file's current text is read from its path when the panel opens and handed to the panel
    // with the entry and its history.
    open_panel(history_panel(*entry, *entry->history, read_current_text(entry->path)));
    return true;
}

bool FileExplorerWidget::run(cmd::PreviewVersion& c) {
    // Acts only while the open modal panel is a history panel.
    if (!modal_panel_ || !modal_panel_->history) {
        return false;
    }
    HistoryPanelState& history = *modal_panel_->history;
    const std::optional<size_t> row = row_of_version(history, c.version_id);
    if (!row) {
        return false;
    }
    // Choosing a row always turns comparing off, even when that row was already selected.
    history.selected = row;
    history.compare = false;
    const HistoryVersion& version = history.versions[*row];
    if (history.is_current(version)) {
        // Its text is the file's own: nothing to load, and a preview asked for another row
        // no longer applies.
        history.preview_version.reset();
        history.preview_text.reset();
        history.preview_loading = false;
    } else if (history.preview_version != version.id) {
        history.preview_version = version.id;
        history.preview_text.reset();
        history.preview_loading = true;
        // The job is keyed by the version's id text, and the lambda captures the path and id by
        // value, so it needs nothing from the panel.
        jobs_.start_preview(
            morv_base::uuid_text(c.version_id),
            [path = history.path, id = c.version_id] { return history_preview_job(path, id); });
    }
    // Marks the structure dirty so the panel is rebuilt with the new selection and preview state.
    structure_dirty_ = true;
    return true;
}

bool FileExplorerWidget::run(cmd::ToggleCompare&) {
    if (!modal_panel_ || !modal_panel_->history) {
        return false;
    }
    // Flips only the compare flag; selection and preview stay as they were.
    modal_panel_->history->compare = !modal_panel_->history->compare;
    structure_dirty_ = true;
    return true;
}

bool FileExplorerWidget::run(cmd::ShowActivity& c) {
    if (!modal_panel_ || !modal_panel_->history) {
        return false;
    }
    const HistoryPanelState& history = *modal_panel_->history;
    const std::string id_text = morv_base::uuid_text(c.version_id);
    // Matches on the id's text form here, unlike row_of_version, which parses each row's text.
    for (const HistoryVersion& version : history.versions) {
        if (version.id == id_text) {
            // The request is built while `version` still refers into the open panel, before
            // close_panel runs.
            activity_request_ = file_explorer::history::activity_request(
                version, c.path, c.version_id, identities_->directory());
            close_panel();
            return true;
        }
    }
    return false;
}

std::expected<bool, std::string> FileExplorerWidget::run(cmd::RestoreVersion& c) {
    const std::optional<FileEntry> entry = focused_entry();
    if (const char* refusal = history_change_refusal(jobs_, entry)) {
        return refuse(*this, refusal);
    }
    // The progress message shows at once; the success text and restore_failed given below are the
    // job's outcome messages.
    set_status_message(i18n::message("files-restoring-version"));
    (void)jobs_.start_history_change(
        entry->path, i18n::message("files-version-restored"),
        [path = entry->path, id = c.version_id] { return restore_version_job(path, id); },
        restore_failed);
    return true;
}

std::expected<bool, std::string> FileExplorerWidget::run(cmd::ResolveConflict& c) {
    const std::optional<FileEntry> entry = focused_entry();
    if (const char* refusal = history_change_refusal(jobs_, entry)) {
        return refuse(*this, refusal);
    }
    // The strategy arrives as a raw number; values above Merge are refused before the cast, so the
    // switch sees only the four known strategies.
    if (c.strategy > static_cast<uint8_t>(collab_types::ConflictStrategy::Merge)) {
        return refuse(*this, "files-conflict-strategy-unsupported");
    }
    const auto strategy = static_cast<collab_types::ConflictStrategy>(c.strategy);
    switch (strategy) {
    case collab_types::ConflictStrategy::KeepCurrent:
        set_status_message(i18n::message("files-keeping-current"));
        break;
    case collab_types::ConflictStrategy::UseOther:
        set_status_message(i18n::message("files-applying-other"));
        break;
    case collab_types::ConflictStrategy::KeepBoth:
        // KeepBoth takes its message id from conflict_strategy_message_id, the other three use
        // fixed ids.
        set_status_message(i18n::message(conflict_strategy_message_id(strategy)));
        break;
    case collab_types::ConflictStrategy::Merge:
        set_status_message(i18n::message("files-merging-versions"));
        break;
    }
    (void)jobs_.start_history_change(
        entry->path, i18n::message("files-conflict-resolved-signed"),
        [path = entry->path, conflict = c.conflict_id, version = c.version_id, strategy] {
            // Path, conflict, version and strategy are all captured by value, so the job doesn't
            // depend on the entry or the command after it starts.
            return resolve_conflict_job(path, conflict, version, strategy);
        },
        resolve_failed);
    return true;
}

std::expected<bool, std::string> FileExplorerWidget::run(cmd::ReviewMerge& c) {
    const std::optional<FileEntry> entry = focused_entry();
    // No pending-change check here, so a merge review can start while a history change is still
    // running.
    if (!entry || !entry->history) {
        return refuse(*this, "files-select-file-with-history");
    }
    open_panel(merge_review_panel(entry->name, c.other_device_key));
    // After opening: opening a panel forgets any review in flight.
    const MergeReviewKey key{c.conflict_id, c.version_id};
    // The review is keyed by conflict and version ids, and the job gets the entry's path captured
    // at start.
    jobs_.start_merge_review(key,
                             [path = entry->path, key] { return merge_review_job(path, key); });
    return true;
}

} // namespace file_explorer
