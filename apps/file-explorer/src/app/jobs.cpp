// Taking background job outcomes on the UI thread and applying them to the window's state.
#include "app/files_app.hpp"
#include "i18n/i18n.hpp"
#include "i18n/shown_text.hpp"
#include "identities/identities.hpp"

#include <morv_base/uuid.hpp>
#include <morv_ui/desktop.hpp>

namespace file_explorer {
using folder::HistoryVersion;
using folder::Listing;
using folder::load_history_attribute;
using folder::load_share_attribute;
using jobs::FinishedOperation;
using jobs::RunningOperationKind;
using panels::ConfirmKind;
using panels::HistoryPanelState;

void FileExplorerWidget::poll_share_jobs() {
    auto effect = jobs_.poll_share(identities_->directory());
    if (!effect)
        return;
    if (effect->clipboard_text) {
        morv_ui::text_selection::clipboard_copy(*effect->clipboard_text);
    }
    if (effect->reread_share_of) {
        // The shown listing is shared (with the view, with a listing under way): the entry
        // changes in a new copy.
        folder_.update_entry(*effect->reread_share_of, [](Listing& listing, size_t row) {
            listing.set_share(row, load_share_attribute(listing.path(row)));
        });
    }
    if (effect->failed) {
        set_failure_message(std::move(effect->status_message));
    } else {
        set_status_message(std::move(effect->status_message));
    }
}

void FileExplorerWidget::poll_history_jobs() {
    // A preview counts only for the version selected in the open history panel now.
    HistoryPanelState* history =
        modal_panel_ && modal_panel_->history ? &*modal_panel_->history : nullptr;
    std::optional<std::string> selected_id;
    if (history != nullptr) {
        if (const HistoryVersion* version = history->selected_version()) {
            if (auto id = morv_base::parse_uuid(version->id)) {
                selected_id = morv_base::uuid_text(*id);
            }
        }
    }
    if (auto preview = jobs_.poll_preview(selected_id); preview && history != nullptr) {
        history->preview_version = history->selected_version()->id;
        history->preview_text = std::move(preview->text);
        history->preview_loading = false;
        structure_dirty_ = true;
    }
    if (auto review = jobs_.poll_merge_review()) {
        // Only the merge-review panel takes it: any other panel open now keeps its content
        // and, above all, gets no merge button.
        if (modal_panel_ && modal_panel_->merge_review) {
            modal_panel_->summary = std::move(review->summary);
            modal_panel_->lines = std::move(review->lines);
            modal_panel_->confirm.reset();
            if (review->apply) {
                modal_panel_->confirm = ConfirmKind::MergeApply;
                modal_panel_->confirm_id = review->apply->conflict_id;
                modal_panel_->confirm_version = review->apply->version_id;
            }
        }
        structure_dirty_ = true;
    }
    if (auto change = jobs_.poll_history_change()) {
        if (change->reread_history_of) {
            folder_.update_entry(*change->reread_history_of, [](Listing& listing, size_t row) {
                listing.set_history(row, load_history_attribute(listing.path(row)));
            });
        }
        if (change->failed) {
            set_failure_message(std::move(change->status_message));
        } else {
            set_status_message(std::move(change->status_message));
        }
    }
}

void FileExplorerWidget::poll_jobs() {
    poll_share_jobs();
    poll_history_jobs();
    poll_opener_ends();
    poll_trash_work();
}

namespace {

// Why the opener of the file `name` gave up with exit status `status`, the messages turned into
// text by `say` (the window's language, or English for a program that asked).
std::string opener_end_text(const std::string& name, int status,
                            std::string (*say)(std::string_view, const i18n::MessageArgs&)) {
    // xdg-open's status 3: no application is set up for this kind of file.
    constexpr int kNoApplication = 3;
    if (status == kNoApplication) {
        return say("files-open-no-application", {{"name", name}});
    }
    return say(
        "files-open-failed",
        {{"name", name}, {"error", say("files-reason-opener-status", {{"status", status}})}});
}

} // namespace

void FileExplorerWidget::poll_started_open() {
    if (!started_open_) {
        return;
    }
    if (jobs_.running_operation_kind() != RunningOperationKind::OpenFile) {
        started_open_.reset(); // ended by its deadline: an application shows the file
        return;
    }
    auto status = started_open_->end.take();
    if (!status) {
        return;
    }
    std::optional<FinishedOperation::Failure> failure;
    if (*status != 0) {
        failure = FinishedOperation::Failure{
            "files.open_failed", opener_end_text(started_open_->name, *status, i18n::answer_text)};
    }
    jobs_.finish_running_operation(RunningOperationKind::OpenFile, std::move(failure));
    started_open_.reset();
}

void FileExplorerWidget::poll_opener_ends() {
    poll_started_open();
    if (auto end = opener_ends_.take()) {
        set_failure_message(opener_end_text(end->name, end->status, i18n::message_with_args));
    }
}

std::optional<morv_ui::FinishedOperation>
FileExplorerWidget::poll_resource_operation(const morv_ui::OperationId& id) {
    poll_share_jobs();
    poll_history_jobs();
    poll_remote_operation();
    poll_opener_ends();
    poll_trash_work();
    (void)jobs_.expire_running_operation(clock_->now());
    auto finished = jobs_.take_finished_operation(id);
    if (!finished)
        return std::nullopt;
    morv_ui::FinishedOperation out;
    out.id = finished->id;
    out.result = finished->failure ? morv_ui::InvokeResult::refuse(finished->failure->text)
                                   : morv_ui::InvokeResult::done();
    return out;
}

} // namespace file_explorer
