// The table of thumbnail keys of the rows drawn.
#include "thumbnails/entry_keys.hpp"

#include "thumbnails/entry_thumbnail.hpp"

namespace file_explorer::thumbnails {

bool can_have_picture(const folder::FileEntry& entry) {
    // A workspace item may show the thumbnail stored on its record whatever its local size.
    const bool recorded = entry.content_hash || entry.sync || entry.availability;
    // A folder never has a picture. A file needs a size above 0, unless it carries a content hash,
    // a sync state or an availability record.
    return !entry.is_dir && (entry.size > 0 || recorded);
}

std::optional<thumbnail::ThumbKey>
EntryKeys::key(const std::shared_ptr<const folder::Listing>& listing, size_t row,
               const folder::FileEntry& entry, uint32_t picture_size) const {
    if (!can_have_picture(entry)) {
        return std::nullopt;
    }
    Inner& in = *inner_;
    // Rows index one listing and keys embed the picture size, so a change of either empties the
    // table; this happens before the row range check.
    if (in.listing != listing || in.picture_size != picture_size) {
        in.listing = listing;
        in.picture_size = picture_size;
        in.slots.clear();
    }
    if (!listing || row >= listing->size()) {
        return std::nullopt;
    }
    const auto at = static_cast<uint32_t>(row);
    auto found = in.slots.find(at);
    if (found == in.slots.end()) {
        // At kMaxSlots the whole table is emptied, not trimmed; then this row's slot is added.
        if (in.slots.size() >= kMaxSlots) {
            in.slots.clear();
        }
        found = in.slots.emplace(at, Slot{thumb_key_for(entry, picture_size)}).first;
        // Made counts every key built, including keys rebuilt after the table was emptied.
        ++in.made;
    }
    // A slot marked without a picture answers none until the table is emptied or the slot is
    // dropped.
    if (!found->second.has_picture) {
        return std::nullopt;
    }
    return found->second.key;
}

void EntryKeys::mark_without_picture(size_t row) const {
    if (auto found = inner_->slots.find(static_cast<uint32_t>(row)); found != inner_->slots.end()) {
        found->second.has_picture = false;
    }
}

void EntryKeys::follow(const std::shared_ptr<const folder::Listing>& before,
                       const std::shared_ptr<const folder::Listing>& after,
                       const folder::RowShift& shift) const {
    Inner& in = *inner_;
    // Keys of another listing are left alone; the next key() call with the new listing empties
    // them.
    if (in.listing != before || !before || !after) {
        return;
    }
    std::unordered_map<uint32_t, Slot> moved;
    moved.reserve(in.slots.size());
    for (const auto& [row, slot] : in.slots) {
        // A row the shift drops, or maps past the new listing's end, loses its slot. A kept slot
        // keeps its has_picture flag.
        if (const auto to = shift.after_of(row); to && *to < after->size()) {
            moved.emplace(*to, slot);
        }
    }
    in.slots = std::move(moved);
    in.listing = after;
}

} // namespace file_explorer::thumbnails
