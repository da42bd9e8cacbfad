// Availability commands: keeping items offline, freeing local space, retrying transfers, and
// the properties and availability panels. Each request is a control-attribute write that the
// synchronisation layer picks up on its own time; the new state shows on a later listing.
#include "app/files_app.hpp"
#include "i18n/i18n.hpp"
#include "i18n/shown_text.hpp"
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

// Who reads a text: the window in its language, another program in English.
enum class Reader { Window, Program };

// Every write is tried; failures are collected and reported once, joined with "; ".
struct WriteReport {
    std::vector<std::pair<std::filesystem::path, std::error_code>> failed;
    std::vector<std::filesystem::path> busy; // EBUSY, when the caller treats it apart

    std::string error_list(const std::optional<std::filesystem::path>& home, Reader reader) const {
        std::string out;
        for (const auto& [path, code] : failed) {
            if (!out.empty()) {
                out += "; ";
            }
            const bool system = code.category() == std::system_category() ||
                                code.category() == std::generic_category();
            out += display_path(path, home) + ": " +
                   (reader == Reader::Window ? i18n::system_error_text(code)
                    : system                 ? i18n::english_system_error_text(code.value())
                                             : code.message());
        }
        return out;
    }
};

// The status the window shows and, when the command did not do what was asked, the same
// message in English as the refusal.
std::expected<bool, std::string> tell(FileExplorerWidget& w, bool done, std::string_view id,
                                      const i18n::MessageArgs& args = {}) {
    w.set_status_message(i18n::message_with_args(id, args));
    if (!done) {
        return std::unexpected(i18n::answer_text(id, args));
    }
    return true;
}

// A failure to write some of the attributes, told in either language.
std::expected<bool, std::string> tell_failed(FileExplorerWidget& w, std::string_view id,
                                             const WriteReport& report,
                                             const std::optional<std::filesystem::path>& home) {
    w.set_failure_message(
        i18n::message_with_args(id, {{"errors", report.error_list(home, Reader::Window)}}));
    return std::unexpected(
        i18n::answer_text(id, {{"errors", report.error_list(home, Reader::Program)}}));
}

// Writes the attribute on every target; EBUSY is set apart when `busy_apart`.
WriteReport write_all(const ControlAttributeWriter& writer,
                      const std::optional<std::filesystem::path>& home,
                      const std::vector<std::filesystem::path>& targets, const char* attribute,
                      std::string_view value, bool busy_apart) {
    WriteReport report;
    for (const auto& path : targets) {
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
            report.failed.emplace_back(path, written.error());
        }
    }
    return report;
}

} // namespace

std::expected<bool, std::string> FileExplorerWidget::run(cmd::KeepOffline&) {
    return set_offline_policy(true);
}

std::expected<bool, std::string> FileExplorerWidget::run(cmd::UseAutomaticStorage&) {
    return set_offline_policy(false);
}

// Pins the eligible selected items, or hands them back to the automatic policy. Nothing
// eligible, or any write that failed, is the refusal.
std::expected<bool, std::string> FileExplorerWidget::set_offline_policy(bool pin) {
    const auto targets = eligible_selected(*folder_.entries, folder_.selection,
                                           pin ? AvailabilityAction::KeepOffline
                                               : AvailabilityAction::UseAutomaticStorage);
    if (targets.empty()) {
        return tell(*this, false, pin ? "files-no-pin-needed" : "files-no-direct-pin");
    }
    const auto report = write_all(control_writer_, folders_.home, targets, kPinAttribute,
                                  pin ? kPinPinned : kPinAutomatic, false);
    auto told = !report.failed.empty()
                    ? tell_failed(*this, "files-offline-policy-failed", report, folders_.home)
                    : tell(*this, true, pin ? "files-keeping-offline" : "files-using-automatic",
                           {{"count", static_cast<uint64_t>(targets.size())}});
    refresh_keeping_selection();
    return told;
}

// Items that need the user's consent before their local copy goes open the confirmation; that
// is no failure.
std::expected<bool, std::string> FileExplorerWidget::run(cmd::FreeLocalSpace&) {
    const auto targets =
        eligible_selected(*folder_.entries, folder_.selection, AvailabilityAction::FreeLocalSpace);
    const auto report = write_all(control_writer_, folders_.home, targets,
                                  kAvailabilityControlAttribute, kControlEvict, true);
    std::expected<bool, std::string> told;
    if (targets.empty()) {
        told = tell(*this, false, "files-no-local-space-releasable");
    } else if (!report.failed.empty()) {
        told = tell_failed(*this, "files-free-local-space-failed", report, folders_.home);
    } else if (!report.busy.empty()) {
        told = tell(*this, true, "files-eviction-needs-confirmation");
    } else {
        told = tell(*this, true, "files-freeing-local-space",
                    {{"count", static_cast<uint64_t>(targets.size())}});
    }
    // The confirmation opens even beside errors: the busy items still wait for it.
    if (!report.busy.empty()) {
        open_panel(destructive_eviction_panel(report.busy));
    }
    refresh_keeping_selection();
    return told;
}

std::expected<bool, std::string> FileExplorerWidget::run(cmd::EvictDestructive& c) {
    const auto report = write_all(control_writer_, folders_.home, c.paths,
                                  kAvailabilityControlAttribute, kControlEvictDestructive, false);
    auto told = !report.failed.empty()
                    ? tell_failed(*this, "files-free-local-space-failed", report, folders_.home)
                    : tell(*this, true, "files-destructive-eviction-started",
                           {{"count", static_cast<uint64_t>(c.paths.size())}});
    refresh_keeping_selection();
    return told;
}

std::expected<bool, std::string> FileExplorerWidget::run(cmd::RetryTransfers&) {
    const auto targets =
        eligible_selected(*folder_.entries, folder_.selection, AvailabilityAction::RetryTransfers);
    const auto report = write_all(control_writer_, folders_.home, targets,
                                  kAvailabilityControlAttribute, kControlRetry, false);
    std::expected<bool, std::string> told;
    if (targets.empty()) {
        told = tell(*this, false, "files-no-retryable-transfer");
    } else if (!report.failed.empty()) {
        told = tell_failed(*this, "files-retry-failed", report, folders_.home);
    } else {
        told = tell(*this, true, "files-retrying-transfers",
                    {{"count", static_cast<uint64_t>(targets.size())}});
    }
    refresh_keeping_selection();
    return told;
}

bool FileExplorerWidget::run(cmd::ShowProperties&) {
    if (auto entry = focused_entry()) {
        open_panel(properties_panel(*entry, folders_.home));
    }
    return true;
}

bool FileExplorerWidget::run(cmd::ShowAvailability&) {
    if (auto entry = focused_entry()) {
        if (auto panel = availability_panel(*entry)) {
            open_panel(std::move(*panel));
        }
    }
    return true;
}

} // namespace file_explorer
