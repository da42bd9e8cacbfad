#pragma once
// The thumbnail keys of the rows of one listing that were drawn, each made once. A key is a
// SHA-256 over the path, size and time (or the content hash): a scrolled grid asks for the key
// of every tile in every frame, and each frame draws mostly the tiles of the last one. Only
// rows that are drawn get a slot, so a folder of 100,000 items costs what its visible rows
// cost; an entry whose file can have no picture gets neither a key nor a slot, and one the
// service found no picture for is not asked about again. The keys belong to one listing: a
// listing never changes (any change of the folder makes a new one), so a new listing starts
// afresh, unless it was made from the last one by a patch, whose row shift the kept keys
// follow. Copies share one table (UI thread).
#include "folder/listing.hpp"
#include "folder/row_shift.hpp"

#include <thumbnail/key.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

namespace file_explorer::thumbnails {

class EntryKeys {
public:
    // The most rows with a slot; past it the table starts over (with the rows drawn next).
    static constexpr size_t kMaxSlots = 4096;

    EntryKeys() : inner_(std::make_shared<Inner>()) {}

    // The key of `row` of `listing` (whose entry is `entry`) at `picture_size`; none when the
    // entry can have no picture or was found to have none.
    std::optional<thumbnail::ThumbKey> key(const std::shared_ptr<const folder::Listing>& listing,
                                           size_t row, const folder::FileEntry& entry,
                                           uint32_t picture_size) const;
    // The service has no picture for the row's key: later frames draw its icon without asking.
    void mark_without_picture(size_t row) const;
    // `after` was made from `before` by a patch that moved the rows as `shift` says: the keys
    // of `before`'s rows that the patch kept move to their new rows (the rows it took out or
    // read again lose theirs). Nothing when the keys are of another listing.
    void follow(const std::shared_ptr<const folder::Listing>& before,
                const std::shared_ptr<const folder::Listing>& after,
                const folder::RowShift& shift) const;
    // How many keys were made so far (for the tests: a key is made once per entry).
    size_t made() const { return inner_->made; }
    // How many rows hold a slot now (for the tests).
    size_t slots() const { return inner_->slots.size(); }

private:
    struct Slot {
        thumbnail::ThumbKey key;
        bool has_picture = true; // false once the service found none
    };
    struct Inner {
        std::shared_ptr<const folder::Listing> listing;
        uint32_t picture_size = 0;
        std::unordered_map<uint32_t, Slot> slots; // by row
        size_t made = 0;
    };
    std::shared_ptr<Inner> inner_;
};

// Whether the file of an entry can have a picture: not a folder, and with content (an empty
// file has none) or a workspace record that may carry a stored one.
bool can_have_picture(const folder::FileEntry& entry);

} // namespace file_explorer::thumbnails
