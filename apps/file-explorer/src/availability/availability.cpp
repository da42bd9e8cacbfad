// Control-attribute writes, eligibility of the availability requests and the texts of the
// properties and availability panels.
#include "availability/availability.hpp"

#include "i18n/format.hpp"
#include "i18n/i18n.hpp"

#include <morv_base/hex.hpp>
#include <morv_base/path_components.hpp>
#include <morv_base/uuid.hpp>

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <span>

namespace file_explorer::availability {
using folder::AvailabilityProjection;
using folder::display_path;
using folder::FileEntry;
using folder::GrantStatus;
using folder::OfflinePolicy;
using folder::ReplicasKnown;
using folder::Residency;
using folder::ResidencyPartial;
using folder::ResidencyResident;
using folder::ShareGrantProjection;
using folder::TransferPhase;
using panels::ConfirmKind;
using panels::ModalPanel;

// Passes the value's bytes and length, so no terminating zero is stored, and flags of 0 let the
// call create the attribute or replace an existing one. On failure errno is wrapped in the system
// category; success is an empty expected.
std::expected<void, std::error_code>
set_control_attribute(const std::filesystem::path& path, const char* name, std::string_view value) {
    // lsetxattr: a symbolic link's own attributes, never its target's. The synchronisation
    // layer only watches real items, so a link answers with the system's refusal.
    if (::lsetxattr(path.c_str(), name, value.data(), value.size(), 0) != 0) {
        // errno is read straight after the failing call, before any other call can overwrite it.
        return std::unexpected(std::error_code(errno, std::system_category()));
    }
    return {};
}

namespace {

// Only Idle counts; Queued, Downloading, Uploading and Verifying all mean a transfer is pending or
// under way, so eviction and retry wait for it.
bool is_idle(const AvailabilityProjection& a) {
    return a.transfer.phase == TransferPhase::Idle;
}

// Partial and Resident both hold local bytes; any other residency alternative is treated as having
// nothing on the device to free.
bool has_local_content(const AvailabilityProjection& a) {
    return std::holds_alternative<ResidencyPartial>(a.residency) ||
           std::holds_alternative<ResidencyResident>(a.residency);
}

// The value is reduced modulo 100, so the result is at most two characters and always fits the
// four-byte buffer; %02u pads with a zero, so 5 gives "05" and 65 gives "65". Callers pass seconds
// or minutes below 60.
std::string two_digits(uint64_t n) {
    char buf[4];
    std::snprintf(buf, sizeof buf, "%02u", static_cast<unsigned>(n % 100));
    return buf;
}

// Maps each phase to its message id. The final return is reached only for a value outside the
// enumerators and falls back to the idle text.
const char* phase_message_id(TransferPhase phase) {
    switch (phase) {
    case TransferPhase::Idle:
        return "files-transfer-idle";
    case TransferPhase::Queued:
        return "files-transfer-queued";
    case TransferPhase::Downloading:
        return "files-transfer-downloading";
    case TransferPhase::Uploading:
        return "files-transfer-uploading";
    case TransferPhase::Verifying:
        return "files-transfer-verifying";
    }
    return "files-transfer-idle";
}

// Partial reports only the resident bytes, Resident its byte count, and any other alternative the
// metadata-only text.
std::string residency_state_text(const Residency& residency) {
    if (const auto* p = std::get_if<ResidencyPartial>(&residency)) {
        return i18n::message_with_args("files-residency-partly-local",
                                       {{"bytes", p->resident_bytes}});
    }
    if (const auto* r = std::get_if<ResidencyResident>(&residency)) {
        return i18n::message_with_args("files-residency-local", {{"bytes", r->bytes}});
    }
    return i18n::message("files-residency-metadata-only");
}

// Each optional property adds one line only when present, in the fixed order dimensions, duration,
// pages, codec, container. Dimensions need both width and height, so a width alone adds nothing.
void append_metadata_lines(const collab_types::FilePropertiesV1& p,
                           std::vector<std::string>& lines) {
    if (p.image_width && p.image_height) {
        lines.push_back(i18n::message_with_args(
            "files-property-dimensions", {{"width", *p.image_width}, {"height", *p.image_height}}));
    }
    if (p.duration_ms) {
        lines.push_back(i18n::message_with_args(
            "files-property-duration", {{"duration", format_duration_ms(*p.duration_ms)}}));
    }
    if (p.page_count) {
        lines.push_back(
            i18n::message_with_args("files-property-pages", {{"count", *p.page_count}}));
    }
    if (p.codec) {
        lines.push_back(i18n::message_with_args("files-property-codec", {{"codec", *p.codec}}));
    }
    if (p.container) {
        lines.push_back(
            i18n::message_with_args("files-property-container", {{"container", *p.container}}));
    }
}

} // namespace

// An entry without an availability record is ineligible for every action, so the menus offer
// nothing for it.
bool is_eligible(AvailabilityAction action, const FileEntry& entry) {
    if (!entry.availability) {
        return false;
    }
    const AvailabilityProjection& a = *entry.availability;
    switch (action) {
    case AvailabilityAction::KeepOffline:
        // The inherited flag is not checked here: any entry under automatic storage may be pinned
        // on its own.
        return a.policy == OfflinePolicy::Automatic;
    case AvailabilityAction::UseAutomaticStorage:
        // A pin inherited from a parent folder can only be lifted on that folder.
        return a.policy == OfflinePolicy::Pinned && !a.policy_inherited;
    // Folders are excluded; the entry must be under its own automatic policy, have no transfer
    // running and hold some local content, so pinned items keep theirs.
    case AvailabilityAction::FreeLocalSpace:
        return !entry.is_dir && a.policy == OfflinePolicy::Automatic && !a.policy_inherited &&
               is_idle(a) && has_local_content(a);
    case AvailabilityAction::RetryTransfers:
        // A fully resident entry never qualifies; folders are not excluded here, unlike
        // FreeLocalSpace.
        return !std::holds_alternative<ResidencyResident>(a.residency) && is_idle(a);
    }
    // Reached only for an action value outside the enumerators.
    return false;
}

// True exactly in the case UseAutomaticStorage refuses: pinned, with the pin inherited.
bool is_pinned_by_parent(const FileEntry& entry) {
    return entry.availability && entry.availability->policy == OfflinePolicy::Pinned &&
           entry.availability->policy_inherited;
}

std::string format_duration_ms(uint64_t duration_ms) {
    const uint64_t total_seconds = duration_ms / 1000;
    const uint64_t seconds = total_seconds % 60;
    // Below one hour the minutes are not reduced modulo 60: 245,000 ms is 245 s, giving "4:05",
    // and 3,599,999 ms gives "59:59". Milliseconds are dropped, so 999 ms gives "0:00".
    if (duration_ms < 3'600'000) {
        return std::to_string(total_seconds / 60) + ":" + two_digits(seconds);
    }
    // From one hour on, minutes wrap at 60: 3,845,000 ms is 3845 s, so seconds 5, minutes 64 % 60
    // = 4, hours 1, giving "1:04:05".
    const uint64_t minutes = (total_seconds / 60) % 60;
    return std::to_string(total_seconds / 3600) + ":" + two_digits(minutes) + ":" +
           two_digits(seconds);
}

ModalPanel properties_panel(const FileEntry& entry,
                            const std::optional<std::filesystem::path>& home) {
    std::vector<std::string> lines;
    lines.push_back(i18n::message_with_args(
        "files-property-type",
        {{"type", entry.is_dir ? i18n::message("files-a11y-folder") : entry.mime}}));

    // When the parent path comes back empty, the location reads "/" instead of an empty text.
    const std::filesystem::path parent = morv_base::parent_path(entry.path);
    lines.push_back(i18n::message_with_args(
        "files-property-location",
        {{"location", parent.empty() ? std::string("/") : display_path(parent, home)}}));

    lines.push_back(i18n::message_with_args("files-property-size",
                                            {{"size", i18n::size_text(entry.is_dir, entry.size)}}));
    // A falsy modification time shows the unknown text rather than a formatted time.
    lines.push_back(i18n::message_with_args(
        "files-property-modified",
        {{"time", entry.modified ? i18n::modified_text(entry.modified)
                                 : i18n::message("files-property-unknown")}}));

    if (entry.record_id) {
        lines.push_back(
            i18n::message_with_args("files-property-collaborative-record",
                                    {{"record", morv_base::uuid_text(*entry.record_id)}}));
    }
    if (entry.content_hash) {
        // Only the hash's first 8 bytes are shown, which requires the stored hash to hold at least
        // 8 bytes.
        const std::span<const uint8_t> head(entry.content_hash->data(), 8);
        lines.push_back(
            i18n::message_with_args("files-property-content", {{"hash", morv_base::to_hex(head)}}));
    }
    if (entry.metadata) {
        append_metadata_lines(entry.metadata->properties, lines);
    }
    if (entry.availability) {
        lines.push_back(i18n::message_with_args(
            "files-property-on-device",
            {{"state", residency_state_text(entry.availability->residency)}}));
    }
    if (entry.share) {
        // Only grants with Active status are counted; the count is converted to uint64_t for the
        // message argument.
        const auto active = std::count_if(
            entry.share->grants.begin(), entry.share->grants.end(),
            [](const ShareGrantProjection& g) { return g.status == GrantStatus::Active; });
        lines.push_back(i18n::message_with_args("files-property-sharing",
                                                {{"count", static_cast<uint64_t>(active)}}));
    }
    if (entry.history) {
        // Only open conflicts are counted, while the version total is shown as recorded.
        const auto open =
            std::count_if(entry.history->conflicts.begin(), entry.history->conflicts.end(),
                          [](const collab_types::FileConflictV1& c) {
                              return c.status == collab_types::ConflictStatus::Open;
                          });
        lines.push_back(i18n::message_with_args("files-property-history",
                                                {{"versions", entry.history->total_versions},
                                                 {"conflicts", static_cast<uint64_t>(open)}}));
    }

    ModalPanel panel;
    panel.title = i18n::message_with_args("files-properties-title", {{"name", entry.name}});
    // Having a collaborative record id is what switches the summary text.
    panel.summary = i18n::message(entry.record_id ? "files-properties-collab-summary"
                                                  : "files-properties-summary");
    panel.lines = std::move(lines);
    return panel;
}

std::optional<ModalPanel> availability_panel(const FileEntry& entry) {
    if (!entry.availability) {
        return std::nullopt;
    }
    const AvailabilityProjection& a = *entry.availability;
    ModalPanel panel;
    panel.title = i18n::message_with_args("files-availability-title", {{"name", entry.name}});
    // The summary follows the same three residency cases as residency_state_text, worded for this
    // panel.
    if (const auto* p = std::get_if<ResidencyPartial>(&a.residency)) {
        panel.summary =
            i18n::message_with_args("files-partly-stored", {{"bytes", p->resident_bytes}});
    } else if (const auto* r = std::get_if<ResidencyResident>(&a.residency)) {
        panel.summary = i18n::message_with_args("files-stored", {{"bytes", r->bytes}});
    } else {
        panel.summary = i18n::message("files-not-stored");
    }

    // Any policy other than Automatic is reported as kept offline, split by whether the pin is
    // inherited.
    if (a.policy == OfflinePolicy::Automatic) {
        panel.lines.push_back(i18n::message("files-automatic-storage"));
    } else if (a.policy_inherited) {
        panel.lines.push_back(i18n::message("files-kept-offline-parent"));
    } else {
        panel.lines.push_back(i18n::message("files-kept-offline"));
    }

    // Without known replica counts the line says the replicas are unverified rather than showing
    // zeros.
    if (const auto* k = std::get_if<ReplicasKnown>(&a.replicas)) {
        panel.lines.push_back(i18n::message_with_args(
            "files-replica-counts", {{"reachable", k->reachable}, {"durable", k->durable}}));
    } else {
        panel.lines.push_back(i18n::message("files-replica-unverified"));
    }

    // A recorded error replaces the phase line, so the phase is not shown while an error is
    // present.
    if (a.transfer.last_error) {
        panel.lines.push_back(*a.transfer.last_error);
    } else {
        panel.lines.push_back(i18n::message_with_args(
            "files-transfer-state",
            {{"state", i18n::message(phase_message_id(a.transfer.phase))}}));
    }
    return panel;
}

// The summary counts the paths, so an empty vector still yields a panel with a count of 0.
ModalPanel destructive_eviction_panel(const std::vector<std::filesystem::path>& paths) {
    ModalPanel panel;
    panel.title = i18n::message("files-destructive-eviction-title");
    panel.summary = i18n::message_with_args("files-destructive-eviction-summary",
                                            {{"count", static_cast<uint64_t>(paths.size())}});
    panel.lines = {i18n::message("files-destructive-eviction-no-replica"),
                   i18n::message("files-destructive-eviction-loss"),
                   i18n::message("files-destructive-eviction-protected")};
    panel.confirm = ConfirmKind::DestructiveEviction;
    // The confirmation carries each path's native string in the given order, so the confirmed
    // request can act on exactly these items.
    for (const auto& p : paths) {
        panel.confirm_paths.push_back(p.native());
    }
    return panel;
}

} // namespace file_explorer::availability
