#pragma once
// Which thumbnail the file view asks for an entry, and how: the key (the content hash when
// the entry has one, else its path, size and modification time) and the request form (files
// outside the workspace roots from their content; workspace items from the thumbnail stored
// on them, and from their content only when it is on this device).
#include "folder/listing.hpp"
#include "thumbnails/thumbnail_service.hpp"

#include <thumbnail/key.hpp>

#include <cstdint>

namespace file_explorer::thumbnails {

// Milliseconds since the Unix epoch of the entry's modification time, 0 when unknown
// (saturating for absurd times).
int64_t modified_millis(const folder::FileEntry& entry);

thumbnail::ThumbKey thumb_key_for(const folder::FileEntry& entry, uint32_t picture_size);

// Whether a workspace item's content is on this device: without an availability record when
// its sync state is local or absent, else when the record says resident.
bool content_is_local(const folder::FileEntry& entry);

enum class ThumbRoute : uint8_t {
    File,           // outside the workspace roots: the content
    Stored,         // a workspace item not on this device: only its stored thumbnail
    StoredThenFile, // a local workspace item: its stored thumbnail, else the content
};
ThumbRoute thumb_route(const folder::FileEntry& entry, bool in_workspace);

// Asks the service for the entry's thumbnail by its route.
thumbnail::SlotState request_entry_thumbnail(thumbnail::ThumbnailService& service,
                                             const folder::FileEntry& entry,
                                             const thumbnail::ThumbKey& key, bool in_workspace);

} // namespace file_explorer::thumbnails
