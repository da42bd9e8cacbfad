#pragma once
// What the file view shows about an entry's collaborative state (the badge on its icon, the
// conflict mark, the accessibility description) and its size and date texts. The records of
// an entry are read in exactly one place, `entry_status`, so the drawing and the descriptions
// never look into the record types themselves.
#include "folder/listing.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace file_explorer::views {

enum class ItemResidency : uint8_t { NotResident, Partial, Resident };
enum class ItemTransfer : uint8_t { Idle, Queued, Downloading, Uploading, Verifying };

// The parts of an availability record that the view shows.
struct ItemAvailability {
    bool transfer_failed = false;
    ItemTransfer phase = ItemTransfer::Idle;
    ItemResidency residency = ItemResidency::NotResident;
    bool pinned = false;
    bool pin_inherited = false;
    // Known replica evidence: whether at least one other copy is stored durably. None when the
    // evidence is unknown.
    std::optional<bool> durably_replicated = std::nullopt;
    bool operator==(const ItemAvailability&) const = default;
};

struct ItemStatus {
    std::optional<ItemAvailability> availability;
    std::optional<folder::SyncState> sync;
    // The number of active grants of the share record, when there is one.
    std::optional<size_t> active_share_grants;
    // The history record lists a conflict that is still open.
    bool open_conflict = false;
    bool operator==(const ItemStatus&) const = default;
};

// The status of an entry as read from its records.
ItemStatus entry_status(const folder::FileEntry& entry);

// A badge on the icon: the toolkit icon code and whether it is drawn in the accent colour
// (else in the secondary text colour).
struct StatusBadge {
    uint8_t icon = 0;
    bool accent = false;
    bool operator==(const StatusBadge&) const = default;
};
// The badge for a status; none for an entry without availability record and sync state.
std::optional<StatusBadge> status_badge(const ItemStatus& status);

// The accessibility description of an entry: its parts joined with ". ".
std::string entry_description(const folder::FileEntry& entry, const ItemStatus& status);

// The size column text: an em dash for a folder, else the formatted size.
std::string entry_size_text(const folder::FileEntry& entry);
// The modified column text: the local date-time, or an em dash without one.
std::string entry_modified_text(const folder::FileEntry& entry);

// File-type tiles: the category of a path (0 to 12) and its colour as 0xRRGGBB.
uint8_t file_category(const std::filesystem::path& path);
uint32_t category_color(uint8_t category);
// The extension label of a tile: the path's extension when it is valid UTF-8 and not empty,
// ASCII letters upper-cased, cut to its first 4 characters; empty otherwise.
std::string extension_label(const std::filesystem::path& path);

} // namespace file_explorer::views
