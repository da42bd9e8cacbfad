// The per-listing table of thumbnail keys.
#include "thumbnails/entry_keys.hpp"

#include "thumbnails/entry_thumbnail.hpp"

namespace file_explorer::thumbnails {

bool can_have_picture(const folder::FileEntry& entry) {
    // A workspace item may show the thumbnail stored on its record whatever its local size.
    const bool recorded = entry.content_hash || entry.sync || entry.availability;
    return !entry.is_dir && (entry.size > 0 || recorded);
}

std::optional<thumbnail::ThumbKey>
EntryKeys::key(const std::shared_ptr<const folder::Listing>& listing, size_t row,
               const folder::FileEntry& entry, uint32_t picture_size) const {
    Inner& in = *inner_;
    if (in.listing != listing || in.picture_size != picture_size) {
        in.listing = listing;
        in.picture_size = picture_size;
        in.slots.assign(listing ? listing->size() : 0, Slot{});
    }
    if (row >= in.slots.size()) {
        return std::nullopt;
    }
    Slot& slot = in.slots[row];
    if (slot.known == Known::Unknown) {
        if (can_have_picture(entry)) {
            slot.key = thumb_key_for(entry, picture_size);
            slot.known = Known::Key;
            ++in.made;
        } else {
            slot.known = Known::NoPicture;
        }
    }
    if (slot.known != Known::Key) {
        return std::nullopt;
    }
    return slot.key;
}

void EntryKeys::mark_without_picture(size_t row) const {
    if (row < inner_->slots.size()) {
        inner_->slots[row].known = Known::NoPicture;
    }
}

} // namespace file_explorer::thumbnails
