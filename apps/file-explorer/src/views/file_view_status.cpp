// Collaborative state, size and date texts and file-type categories of the file view.
#include "views/file_view_status.hpp"

#include "i18n/format.hpp"
#include "i18n/i18n.hpp"

#include <morv_base/utf8.hpp>
#include <morv_ui/icons.hpp>
#include <thumbnail/key.hpp>

#include <array>
#include <map>
#include <string_view>
#include <tuple>
#include <variant>

namespace file_explorer::views {
using folder::AvailabilityProjection;
using folder::FileEntry;
using folder::GrantStatus;
using folder::OfflinePolicy;
using folder::ReplicasKnown;
using folder::ResidencyPartial;
using folder::ResidencyResident;
using folder::SyncState;
using folder::TransferPhase;

namespace {

// Transfer phase and residency map one to one. durably_replicated is set only when the replica
// count is known, and stays empty otherwise.
ItemAvailability availability_of(const AvailabilityProjection& a) {
    ItemAvailability out;
    out.transfer_failed = a.transfer.last_error.has_value();
    switch (a.transfer.phase) {
    case TransferPhase::Idle:
        out.phase = ItemTransfer::Idle;
        break;
    case TransferPhase::Queued:
        out.phase = ItemTransfer::Queued;
        break;
    case TransferPhase::Downloading:
        out.phase = ItemTransfer::Downloading;
        break;
    case TransferPhase::Uploading:
        out.phase = ItemTransfer::Uploading;
        break;
    case TransferPhase::Verifying:
        out.phase = ItemTransfer::Verifying;
        break;
    }
    if (std::holds_alternative<ResidencyResident>(a.residency)) {
        out.residency = ItemResidency::Resident;
    } else if (std::holds_alternative<ResidencyPartial>(a.residency)) {
        out.residency = ItemResidency::Partial;
    } else {
        out.residency = ItemResidency::NotResident;
    }
    out.pinned = a.policy == OfflinePolicy::Pinned;
    out.pin_inherited = a.policy_inherited;
    if (const auto* known = std::get_if<ReplicasKnown>(&a.replicas)) {
        out.durably_replicated = known->durable > 0;
    }
    return out;
}

} // namespace

// The records of an entry, reduced to what the view shows: an availability record takes over
// from the sync word; a share record counts its active grants; a history record marks an open
// conflict.
ItemStatus entry_status(const FileEntry& entry) {
    // sync is always copied; the other fields are filled only when the matching record exists. The
    // active grant count is set whenever there is a share record.
    ItemStatus status;
    status.sync = entry.sync;
    if (entry.availability) {
        status.availability = availability_of(*entry.availability);
    }
    if (entry.share) {
        size_t active = 0;
        for (const auto& grant : entry.share->grants) {
            if (grant.status == GrantStatus::Active) {
                ++active;
            }
        }
        status.active_share_grants = active;
    }
    if (entry.history) {
        // Stops at the first open conflict; the number of conflicts is not kept.
        for (const auto& conflict : entry.history->conflicts) {
            if (conflict.status == collab_types::ConflictStatus::Open) {
                status.open_conflict = true;
                break;
            }
        }
    }
    return status;
}

// Picks one badge by priority: a failed transfer, then an active transfer, then a residency other
// than full, then pinned, then unknown replication, then the replication result. Without an
// availability record, the sync word alone decides.
std::optional<StatusBadge> status_badge(const ItemStatus& status) {
    namespace ic = morv_ui::icons;
    if (const auto& a = status.availability) {
        if (a->transfer_failed) {
            return StatusBadge{ic::kError, true};
        }
        switch (a->phase) {
        case ItemTransfer::Queued:
            return StatusBadge{ic::kClock, true};
        case ItemTransfer::Downloading:
            return StatusBadge{ic::kDownload, true};
        case ItemTransfer::Uploading:
            return StatusBadge{ic::kUpload, true};
        case ItemTransfer::Verifying:
            return StatusBadge{ic::kClock, true};
        case ItemTransfer::Idle:
            break;
        }
        switch (a->residency) {
        case ItemResidency::NotResident:
            return StatusBadge{ic::kCloudOnline, false};
        case ItemResidency::Partial:
            return StatusBadge{ic::kDownload, false};
        case ItemResidency::Resident:
            break;
        }
        if (a->pinned) {
            return StatusBadge{ic::kPin, true};
        }
        if (!a->durably_replicated) {
            return StatusBadge{ic::kCloud, false};
        }
        return *a->durably_replicated ? StatusBadge{ic::kCloudDone, false}
                                      : StatusBadge{ic::kCloud, true};
    }
    // Reached only without an availability record, so sync is ignored whenever availability
    // exists.
    if (!status.sync) {
        return std::nullopt;
    }
    switch (*status.sync) {
    case SyncState::Local:
        return StatusBadge{ic::kCheck, false};
    case SyncState::Projected:
        return StatusBadge{ic::kCloudOnline, false};
    case SyncState::Downloading:
        return StatusBadge{ic::kDownload, true};
    }
    return std::nullopt;
}

namespace {

// Returns a message key, not text. A failure outranks the phase, and an idle entry is described by
// its residency.
const char* availability_text(const ItemAvailability& a) {
    if (a.transfer_failed) {
        return "files-a11y-transfer-failed";
    }
    switch (a.phase) {
    case ItemTransfer::Idle:
        switch (a.residency) {
        case ItemResidency::NotResident:
            return "files-a11y-online-only";
        case ItemResidency::Partial:
            return "files-a11y-partly-offline";
        case ItemResidency::Resident:
            return "files-a11y-available-offline";
        }
        break;
    case ItemTransfer::Queued:
        return "files-a11y-transfer-queued";
    case ItemTransfer::Downloading:
        return "files-a11y-downloading";
    case ItemTransfer::Uploading:
        return "files-a11y-uploading";
    case ItemTransfer::Verifying:
        return "files-a11y-verifying";
    }
    return "files-a11y-online-only";
}

} // namespace

// Builds a spoken description from parts joined by ". ". For example, parts A, B and C become "A.
// B. C". A file's part carries its size text, and pin and replication parts appear only with an
// availability record.
std::string entry_description(const FileEntry& entry, const ItemStatus& status) {
    std::vector<std::string> parts;
    if (entry.is_dir) {
        parts.push_back(i18n::message("files-a11y-folder"));
    } else {
        parts.push_back(i18n::message_with_args(
            "files-a11y-file", {i18n::MessageArg{"size", entry_size_text(entry)}}));
    }
    if (const auto& a = status.availability) {
        parts.push_back(i18n::message(availability_text(*a)));
        if (a->pinned) {
            parts.push_back(i18n::message(a->pin_inherited ? "files-a11y-kept-offline-parent"
                                                           : "files-a11y-kept-offline"));
        }
        // An unknown replica count gets its own message, separate from a known zero.
        if (a->durably_replicated) {
            parts.push_back(i18n::message(*a->durably_replicated
                                              ? "files-a11y-durably-replicated"
                                              : "files-a11y-not-durably-replicated"));
        } else {
            parts.push_back(i18n::message("files-a11y-replica-unknown"));
        }
    } else if (status.sync) {
        switch (*status.sync) {
        case SyncState::Local:
            parts.push_back(i18n::message("files-a11y-available-offline"));
            break;
        case SyncState::Projected:
            parts.push_back(i18n::message("files-a11y-online-only"));
            break;
        case SyncState::Downloading:
            parts.push_back(i18n::message("files-a11y-downloading"));
            break;
        }
    }
    if (status.active_share_grants) {
        parts.push_back(
            i18n::message_with_args("files-a11y-shared-recipients",
                                    {i18n::MessageArg{"count", *status.active_share_grants}}));
    }
    if (status.open_conflict) {
        parts.push_back(i18n::message("files-a11y-version-conflict"));
    }
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) {
            out += ". ";
        }
        out += p;
    }
    return out;
}

// ---- Size and date texts --------------------------------------------------------------------

namespace {

// Texts made before, by what they were made from, in the language they were made in: formatting
// a size or a date costs microseconds, and every frame of the view shows the same few dozen again
// (a wheel step, a hover). Kept per thread; started over in another language or when full.
template <typename Key> class TextMemo {
public:
    // Clears the whole memo when the language changes or 4096 texts are kept, then creates the
    // entry. make() runs only when the key is new, and a cached text is returned as a copy.
    template <typename Make> std::string text(const Key& key, const Make& make) {
        i18n::LanguageId language = i18n::current_language();
        if (language != language_ || texts_.size() >= kMaxTexts) {
            texts_.clear();
            language_ = std::move(language);
        }
        const auto [at, made] = texts_.try_emplace(key);
        if (made) {
            at->second = make();
        }
        return at->second;
    }

private:
    static constexpr size_t kMaxTexts = 4096;
    i18n::LanguageId language_;
    std::map<Key, std::string> texts_;
};

} // namespace

std::string entry_size_text(const FileEntry& entry) {
    if (entry.is_dir) {
        // Folder size texts bypass the memo; file texts are keyed by byte count alone.
        return i18n::size_text(true, entry.size);
    }
    thread_local TextMemo<uint64_t> sizes;
    return sizes.text(entry.size, [&] { return i18n::size_text(false, entry.size); });
}

std::string entry_modified_text(const FileEntry& entry) {
    // An absent date goes straight to the formatter, uncached.
    if (!entry.modified) {
        return i18n::modified_text(entry.modified);
    }
    // The text is made from the local calendar and clock fields alone.
    const i18n::LocalDateTime& t = *entry.modified;
    using Fields = std::tuple<int32_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t>;
    // The key holds only the date and time fields, so equal local times share one text, whatever
    // else the value holds.
    thread_local TextMemo<Fields> dates;
    return dates.text(Fields{t.year, t.month, t.day, t.hour, t.minute, t.second},
                      [&] { return i18n::modified_text(entry.modified); });
}

// ---- File-type tiles ------------------------------------------------------------------------

// The category of a file-type tile is the thumbnail library's.
uint8_t file_category(const std::filesystem::path& path) {
    // Forwards to the thumbnail library so tiles and thumbnails agree on a file's category.
    return thumbnail::category_for_path(path);
}

uint32_t category_color(uint8_t category) {
    static constexpr std::array<uint32_t, 13> kColors = {
        0x3BA776, 0x8B5CF6, 0xE0559A, 0xE5484D, 0xD08A2E, 0x3E7BEA, 0x2FA36B,
        0xE8703A, 0xB07B3E, 0x2AA0B4, 0x7A8290, 0x7C6CF0, 0x8A93A0,
    };
    // Categories past the table fall back to its last colour, at index 12.
    return kColors[category < kColors.size() ? category : 12];
}

std::string extension_label(const std::filesystem::path& path) {
    std::string ext = thumbnail::extension_of(path); // the one its category goes by
    // Empty or invalid UTF-8 extensions give no label. ASCII lower-case letters are raised to
    // upper case, other bytes are kept, and the result is cut by utf8_prefix to 4.
    if (ext.empty() || !morv_base::is_valid_utf8(ext)) {
        return {};
    }
    for (char& c : ext) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return morv_base::utf8_prefix(ext, 4);
}

} // namespace file_explorer::views
