// The file view's thumbnail keys and request rules.
#include "thumbnails/entry_thumbnail.hpp"

#include <limits>
#include <variant>

namespace file_explorer::thumbnails {
using folder::FileEntry;
using folder::ResidencyResident;
using folder::SyncState;

int64_t modified_millis(const FileEntry& entry) {
    if (!entry.modified) {
        return 0;
    }
    // The bound keeps seconds * 1000 plus the milliseconds inside int64_t; past it the result
    // saturates.
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max() / 1000 - 1;
    const int64_t seconds = entry.modified->unix_seconds;
    if (seconds > kMax) {
        return std::numeric_limits<int64_t>::max();
    }
    if (seconds < -kMax) {
        return std::numeric_limits<int64_t>::min();
    }
    // For example, 10 s and 250,000,000 ns give 10,250 ms.
    return seconds * 1000 + static_cast<int64_t>(entry.modified->nanos / 1'000'000);
}

thumbnail::ThumbKey thumb_key_for(const FileEntry& entry, uint32_t picture_size) {
    // This key is built from the hash and size alone, so a renamed or retimed file with the same
    // hash keeps its key.
    if (entry.content_hash) {
        return thumbnail::ThumbKey::of_content_hash(*entry.content_hash, picture_size);
    }
    return thumbnail::ThumbKey::of_path_meta(entry.path, entry.size, modified_millis(entry),
                                             picture_size);
}

bool content_is_local(const FileEntry& entry) {
    // An availability record decides alone; the sync state is consulted only without one.
    if (entry.availability) {
        return std::holds_alternative<ResidencyResident>(entry.availability->residency);
    }
    // No sync state counts as local.
    return !entry.sync || *entry.sync == SyncState::Local;
}

ThumbRoute thumb_route(const FileEntry& entry, bool in_workspace) {
    // Outside the workspace the entry's records are not consulted.
    if (!in_workspace) {
        return ThumbRoute::File;
    }
    return content_is_local(entry) ? ThumbRoute::StoredThenFile : ThumbRoute::Stored;
}

thumbnail::SlotState request_entry_thumbnail(thumbnail::ThumbnailService& service,
                                             const FileEntry& entry, const thumbnail::ThumbKey& key,
                                             bool in_workspace) {
    // The category comes from the path and is the same whichever route is taken.
    const uint8_t category = thumbnail::category_for_path(entry.path);
    switch (thumb_route(entry, in_workspace)) {
    case ThumbRoute::File:
        return service.request_file(key, category, entry.path);
    case ThumbRoute::Stored:
        return request_thumbnail(service, key, category, entry.path);
    case ThumbRoute::StoredThenFile:
        // StoredThenFile leaves the switch to reach the call below.
        break;
    }
    // Unlike the Stored route, this call also passes the path as a source.
    return request_thumbnail_with_source(service, key, category, entry.path, entry.path);
}

} // namespace file_explorer::thumbnails
