#pragma once
// The thumbnail keys of one listing's entries, made once per entry. A key is a SHA-256 over the
// path, size and time (or the content hash): a scrolled grid asks for the key of every tile in
// every frame, and each frame draws mostly the tiles of the last one. An entry whose file can
// have no picture gets no key at all, and one the service found no picture for is not asked
// about again. The keys belong to one listing: a listing never changes (any change of the
// folder makes a new one), so a new listing starts afresh. Copies share one table (UI thread).
#include "folder/listing.hpp"

#include <thumbnail/key.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace file_explorer::thumbnails {

class EntryKeys {
public:
    EntryKeys() : inner_(std::make_shared<Inner>()) {}

    // The key of `row` of `listing` (whose entry is `entry`) at `picture_size`; none when the
    // entry can have no picture or was found to have none.
    std::optional<thumbnail::ThumbKey> key(const std::shared_ptr<const folder::Listing>& listing,
                                           size_t row, const folder::FileEntry& entry,
                                           uint32_t picture_size) const;
    // The service has no picture for the row's key: later frames draw its icon without asking.
    void mark_without_picture(size_t row) const;
    // How many keys were made so far (for the tests: a key is made once per entry).
    size_t made() const { return inner_->made; }

private:
    enum class Known : uint8_t { Unknown, Key, NoPicture };
    struct Slot {
        thumbnail::ThumbKey key;
        Known known = Known::Unknown;
    };
    struct Inner {
        std::shared_ptr<const folder::Listing> listing;
        uint32_t picture_size = 0;
        std::vector<Slot> slots;
        size_t made = 0;
    };
    std::shared_ptr<Inner> inner_;
};

// Whether the file of an entry can have a picture: not a folder, and with content (an empty
// file has none) or a workspace record that may carry a stored one.
bool can_have_picture(const folder::FileEntry& entry);

} // namespace file_explorer::thumbnails
