// Availability commands: keeping items offline, freeing local space, retrying transfers, and
// the properties and availability panels. Each request is a control-attribute write that the
// synchronisation layer picks up on its own time; the new state shows on a later listing.
#include "app/files_app.hpp"
#include "i18n/i18n.hpp"
#include "i18n/system_error.hpp"

namespace file_explorer {
using availability::availability_panel;
using availability::AvailabilityAction;
using availability::ControlAttributeWriter;
using availability::destructive_eviction_panel;
using availability::is_eligible;
using availability::kAvailabilityControlAttribute;
using availability::kControlEvict;
using availability::kControlEvictDestructive;
using availability::kControlRetry;
using availability::kPinAttribute;
using availability::kPinAutomatic;
using availability::kPinPinned;
using availability::properties_panel;
using availability::set_control_attribute;
using folder::display_path;
using folder::Listing;

namespace {

// Walks the selection in the order selection.selected() gives and keeps a path only if its index
// is inside the listing and is_eligible accepts that entry for the action. An index beyond
// entries.size() is skipped rather than read, so a selection larger than the current listing is
// harmless.
std::vector<std::filesystem::path> eligible_selected(const Listing& entries,
                                                     const morv_ui::SelectionModel& selection,
                                                     AvailabilityAction action) {
    std::vector<std::filesystem::path> out;
    for (size_t i : selection.selected()) {
        if (i < entries.size() && is_eligible(action, entries[i])) {
            out.push_back(entries.path(i));
        }
    }
    return out;
}

// Every write is tried; failures are collected and reported once, joined with "; ".
struct WriteReport {
    // Each text is the item's display path (shortened against home), then ": ", then the localised
    // system error text.
    std::vector<std::string> errors;
    std::vector<std::filesystem::path> busy; // EBUSY, when the caller treats it apart

    // For example, errors {"a: busy", "b: denied"} give "a: busy; b: denied". With no errors the
    // result is an empty string.
    std::string error_list() const {
        std::string out;
        for (const auto& e : errors) {
            if (!out.empty()) {
                out += "; ";
            }
            out += e;
        }
        return out;
    }
};

// Writes the attribute on every target; EBUSY is set apart when `busy_apart`.
WriteReport write_all(const ControlAttributeWriter& writer,
                      const std::optional<std::filesystem::path>& home,
                      const std::vector<std::filesystem::path>& targets, const char* attribute,
                      std::string_view value, bool busy_apart) {
    WriteReport report;
    for (const auto& path : targets) {
        // When control_writer_ holds a writer, it is used instead of set_control_attribute for
        // every target.
        auto written =
            writer ? writer(path, attribute, value) : set_control_attribute(path, attribute, value);
        if (written) {
            continue;
        }
        // EBUSY on a plain eviction: the layer cannot prove another copy is safe and wants
        // the user's consent for a destructive one; not a failure.
        if (busy_apart && written.error() == std::errc::device_or_resource_busy) {
            report.busy.push_back(path);
        } else {
            report.errors.push_back(display_path(path, home) + ": " +
                                    i18n::system_error_text(written.error()));
        }
    }
    return report;
}

} // namespace

// KeepOffline and UseAutomaticStorage share set_offline_policy, which writes the pin attribute as
// pinned or automatic.
bool FileExplorerWidget::run(cmd::KeepOffline&) {
    return set_offline_policy(true);
}

bool FileExplorerWidget::run(cmd::UseAutomaticStorage&) {
    return set_offline_policy(false);
}

// Pins the eligible selected items, or hands them back to the automatic policy.
bool FileExplorerWidget::set_offline_policy(bool pin) {
    const auto targets = eligible_selected(*folder_.entries, folder_.selection,
                                           pin ? AvailabilityAction::KeepOffline
                                               : AvailabilityAction::UseAutomaticStorage);
    // With nothing eligible, no write happens and the listing is not refreshed. The command still
    // reports a change, because the status line now explains why nothing was done.
    if (targets.empty()) {
        set_status_message(i18n::message(pin ? "files-no-pin-needed" : "files-no-direct-pin"));
        return true;
    }
    // busy_apart is false here, so an EBUSY on a pin write counts as an ordinary error.
    const auto report = write_all(control_writer_, folders_.home, targets, kPinAttribute,
                                  pin ? kPinPinned : kPinAutomatic, false);
    // One failed write turns the whole batch into a failure message, even if other items were
    // written. The count message appears only when every write succeeded.
    if (!report.errors.empty()) {
        set_failure_message(i18n::message_with_args("files-offline-policy-failed",
                                                    {{"errors", report.error_list()}}));
    } else {
        set_status_message(
            i18n::message_with_args(pin ? "files-keeping-offline" : "files-using-automatic",
                                    {{"count", static_cast<uint64_t>(targets.size())}}));
    }
    // The listing is re-read with the selection kept, so the same items stay selected for a
    // follow-up command.
    refresh_keeping_selection();
    return true;
}

bool FileExplorerWidget::run(cmd::FreeLocalSpace&) {
    const auto targets =
        eligible_selected(*folder_.entries, folder_.selection, AvailabilityAction::FreeLocalSpace);
    // The write runs before the empty check. With no targets it writes nothing and returns an
    // empty report, so the first branch below decides the message.
    const auto report = write_all(control_writer_, folders_.home, targets,
                                  kAvailabilityControlAttribute, kControlEvict, true);
    // Errors outrank busy items in the status text. For example, with three targets where one
    // fails and one is busy, the failure message shows and the confirmation panel still opens for
    // the busy one.
    if (targets.empty()) {
        set_status_message(i18n::message("files-no-local-space-releasable"));
    } else if (!report.errors.empty()) {
        set_failure_message(i18n::message_with_args("files-free-local-space-failed",
                                                    {{"errors", report.error_list()}}));
    } else if (!report.busy.empty()) {
        set_status_message(i18n::message("files-eviction-needs-confirmation"));
    } else {
        set_status_message(i18n::message_with_args(
            "files-freeing-local-space", {{"count", static_cast<uint64_t>(targets.size())}}));
    }
    // The confirmation opens even beside errors: the busy items still wait for it.
    if (!report.busy.empty()) {
        open_panel(destructive_eviction_panel(report.busy));
    }
    refresh_keeping_selection();
    return true;
}

// Writes to the paths the command carries, with no eligibility check against the current
// selection. busy_apart is false, so an EBUSY here is an error. An empty path list writes nothing
// and reports a count of zero.
bool FileExplorerWidget::run(cmd::EvictDestructive& c) {
    const auto report = write_all(control_writer_, folders_.home, c.paths,
                                  kAvailabilityControlAttribute, kControlEvictDestructive, false);
    if (report.errors.empty()) {
        set_status_message(
            i18n::message_with_args("files-destructive-eviction-started",
                                    {{"count", static_cast<uint64_t>(c.paths.size())}}));
    } else {
        set_failure_message(i18n::message_with_args("files-free-local-space-failed",
                                                    {{"errors", report.error_list()}}));
    }
    refresh_keeping_selection();
    return true;
}

bool FileExplorerWidget::run(cmd::RetryTransfers&) {
    // Works like FreeLocalSpace, but without a busy case: every failed write goes into the error
    // list.
    const auto targets =
        eligible_selected(*folder_.entries, folder_.selection, AvailabilityAction::RetryTransfers);
    const auto report = write_all(control_writer_, folders_.home, targets,
                                  kAvailabilityControlAttribute, kControlRetry, false);
    if (targets.empty()) {
        set_status_message(i18n::message("files-no-retryable-transfer"));
    } else if (!report.errors.empty()) {
        set_failure_message(
            i18n::message_with_args("files-retry-failed", {{"errors", report.error_list()}}));
    } else {
        set_status_message(i18n::message_with_args(
            "files-retrying-transfers", {{"count", static_cast<uint64_t>(targets.size())}}));
    }
    refresh_keeping_selection();
    return true;
}

bool FileExplorerWidget::run(cmd::ShowProperties&) {
    // With no focused entry, nothing opens, yet the command still reports a change.
    if (auto entry = focused_entry()) {
        open_panel(properties_panel(*entry, folders_.home));
    }
    return true;
}

bool FileExplorerWidget::run(cmd::ShowAvailability&) {
    if (auto entry = focused_entry()) {
        // availability_panel may produce no panel for an entry; in that case nothing opens.
        if (auto panel = availability_panel(*entry)) {
            open_panel(std::move(*panel));
        }
    }
    return true;
}

} // namespace file_explorer
