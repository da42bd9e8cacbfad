// The lines, title and summary of the sharing panel; see sharing_panel.hpp.
#include "sharing/sharing_panel.hpp"

#include "i18n/format.hpp"
#include "i18n/i18n.hpp"

#include <algorithm>
#include <limits>

namespace file_explorer::sharing {
using folder::FileEntry;
using folder::GrantStatus;
using folder::ShareGrantProjection;
using folder::SharePermission;
using folder::ShareProjection;
using folder::ShareSubject;
using folder::SubjectPerson;
using identities::certified_device_detail;
using identities::IdentityDirectory;
using identities::IdentityEntry;
using identities::short_key_text;
using panels::ModalPanel;

namespace {

// Maps each grant status to its message id; Exhausted breaks out of the switch to the shared
// return, so it and any value not listed get the exhausted text.
const char* status_message_id(GrantStatus status) {
    switch (status) {
    case GrantStatus::Active:
        return "files-grant-active";
    case GrantStatus::Expired:
        return "files-grant-expired";
    case GrantStatus::Revoked:
        return "files-grant-revoked";
    case GrantStatus::Exhausted:
        break;
    }
    return "files-grant-exhausted";
}

// A missing expiry reads as no expiry; a present one is formatted by i18n::format_timestamp_ms and
// placed in the expires message under the argument time.
std::string expiry_text(const std::optional<uint64_t>& expires_at_ms) {
    if (!expires_at_ms) {
        return i18n::message("files-no-expiry");
    }
    // Beyond the signed range no calendar can show it; the formatter says "unknown" for that.
    const auto ms = static_cast<int64_t>(
        std::min<uint64_t>(*expires_at_ms, std::numeric_limits<int64_t>::max()));
    return i18n::message_with_args("files-expires", {{"time", i18n::format_timestamp_ms(ms)}});
}

// Returns the directory entry only for a person subject found in the directory; a link subject or
// an unknown key gives null, so grant_lines adds no device lines for them.
const IdentityEntry* known_person(const ShareSubject& subject,
                                  const IdentityDirectory& identities) {
    const auto* person = std::get_if<SubjectPerson>(&subject);
    return person ? identities.find(person->person) : nullptr;
}

} // namespace

// Chooses among four texts: a non-person subject gives the link message, an unknown key its short
// key text, a known person without devices just the name, and otherwise the name with the device
// labels joined by a comma and a space, so labels Laptop and Phone give Laptop, Phone.
std::string grant_subject_text(const ShareSubject& subject, const IdentityDirectory& identities) {
    const auto* person = std::get_if<SubjectPerson>(&subject);
    if (!person) {
        return i18n::message("files-anyone-link");
    }
    const IdentityEntry* entry = identities.find(person->person);
    if (!entry) {
        return short_key_text(person->person);
    }
    if (entry->devices.empty()) {
        return entry->display_name;
    }
    std::string devices;
    for (const auto& device : entry->devices) {
        if (!devices.empty()) {
            devices += ", ";
        }
        devices += device.label;
    }
    return i18n::message_with_args("files-certified-devices",
                                   {{"person", entry->display_name}, {"devices", devices}});
}

// The first line always exists and packs subject, permission, status and expiry into one message;
// any permission other than View reads as can-edit. A known person with two certified devices thus
// yields three lines, and a link grant yields one.
std::vector<std::string> grant_lines(const ShareGrantProjection& grant,
                                     const IdentityDirectory& identities) {
    std::vector<std::string> lines;
    lines.push_back(i18n::message_with_args(
        "files-share-grant-line",
        {{"subject", grant_subject_text(grant.subject, identities)},
         {"permission",
          i18n::message(grant.permission == SharePermission::View ? "files-can-view"
                                                                  : "files-can-edit")},
         {"status", i18n::message(status_message_id(grant.status))},
         {"expiry", expiry_text(grant.expires_at_ms)}}));
    if (const IdentityEntry* person = known_person(grant.subject, identities)) {
        for (const auto& device : person->devices) {
            lines.push_back(certified_device_detail(device));
        }
    }
    return lines;
}

size_t active_grant_count(const ShareProjection& share) {
    return static_cast<size_t>(std::ranges::count_if(
        share.grants, [](const auto& grant) { return grant.status == GrantStatus::Active; }));
}

// An entry without a share, or with an empty grant list, gets a single not-shared line and a count
// of zero; otherwise every grant's lines are moved onto the end in grant order, and the summary
// counts only active grants, so two grants with one expired read as one.
ModalPanel sharing_panel(const FileEntry& entry, const IdentityDirectory& identities) {
    ModalPanel panel;
    panel.title = i18n::message_with_args("files-sharing-title", {{"name", entry.name}});
    size_t active = 0;
    if (!entry.share.has_value() || entry.share->grants.empty()) {
        panel.lines.push_back(i18n::message("files-not-shared"));
    } else {
        for (const auto& grant : entry.share->grants) {
            auto lines = grant_lines(grant, identities);
            panel.lines.insert(panel.lines.end(), std::make_move_iterator(lines.begin()),
                               std::make_move_iterator(lines.end()));
        }
        active = active_grant_count(*entry.share);
    }
    panel.summary = i18n::message_with_args("files-sharing-summary",
                                            {{"count", static_cast<uint64_t>(active)}});
    return panel;
}

} // namespace file_explorer::sharing
