// The file view's thumbnail keys and request routes: content hash over path, every metadata
// change a new key, and which items may have their content read.
#include "thumbnails/entry_thumbnail.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace file_explorer;
using file_explorer::folder::AvailabilityProjection;
using file_explorer::folder::FileEntry;
using file_explorer::folder::Residency;
using file_explorer::folder::ResidencyNotResident;
using file_explorer::folder::ResidencyPartial;
using file_explorer::folder::ResidencyResident;
using file_explorer::folder::SyncState;
using file_explorer::i18n::LocalDateTime;
using file_explorer::thumbnails::modified_millis;
using file_explorer::thumbnails::thumb_key_for;
using file_explorer::thumbnails::thumb_route;
using file_explorer::thumbnails::ThumbRoute;

// Builds an entry whose name is the last part of its path. Its modified time is the given seconds
// plus 250 ms, so the default of 100 seconds reads back as 100'250 milliseconds. Passing
// std::nullopt leaves the time unset.
FileEntry entry(std::string path, uint64_t size = 10, std::optional<int64_t> seconds = 100) {
    FileEntry e;
    e.path = path;
    e.name = std::filesystem::path(path).filename().string();
    e.size = size;
    if (seconds) {
        LocalDateTime t;
        t.unix_seconds = *seconds;
        t.nanos = 250'000'000;
        e.modified = t;
    }
    return e;
}

// A key made from the path carries the size and the time in milliseconds, so changing either gives
// a new key, and a missing time counts as 0. Once a content hash is set, only the hash and the
// size matter, so two copies at different paths share one key.
TEST(ThumbKeyFor, PathKeyFollowsSizeAndTimeAndContentHashWins) {
    const FileEntry base = entry("/p/a.png");
    const auto k = thumb_key_for(base, 256);
    EXPECT_EQ(k, thumbnail::ThumbKey::of_path_meta("/p/a.png", 10, 100'250, 256));
    EXPECT_NE(k, thumb_key_for(entry("/p/a.png", 11), 256));
    EXPECT_NE(k, thumb_key_for(entry("/p/a.png", 10, 101), 256));
    EXPECT_EQ(thumb_key_for(entry("/p/a.png", 10, std::nullopt), 256),
              thumbnail::ThumbKey::of_path_meta("/p/a.png", 10, 0, 256));

    FileEntry hashed = base;
    hashed.content_hash = std::array<uint8_t, 32>{7};
    FileEntry copy = entry("/elsewhere/b.png", 99, 5);
    copy.content_hash = hashed.content_hash;
    EXPECT_EQ(thumb_key_for(hashed, 256),
              thumbnail::ThumbKey::of_content_hash(*hashed.content_hash, 256));
    EXPECT_EQ(thumb_key_for(hashed, 256), thumb_key_for(copy, 256));
}

// The seconds are multiplied by 1000 and the nanos added, clamped at the int64 limits instead of
// overflowing. With -2 seconds and 250 ms: -2000 + 250 = -1750.
TEST(ThumbKeyFor, ModifiedMillisSaturates) {
    EXPECT_EQ(modified_millis(entry("/a", 1, std::numeric_limits<int64_t>::max())),
              std::numeric_limits<int64_t>::max());
    EXPECT_EQ(modified_millis(entry("/a", 1, std::numeric_limits<int64_t>::min())),
              std::numeric_limits<int64_t>::min());
    EXPECT_EQ(modified_millis(entry("/a", 1, -2)), -1750);
}

// Outside a workspace the file itself is always read. Inside one, a local item or one with no sync
// state tries the stored thumbnail first and then the content. A projected or downloading item
// gets only the stored thumbnail.
TEST(ThumbRoute, OnlyLocalContentIsRead) {
    const auto with_sync = [](std::optional<SyncState> s) {
        FileEntry e = entry("/w/a.png");
        e.sync = s;
        return e;
    };
    const auto with_residency = [](Residency r, std::optional<SyncState> s) {
        FileEntry e = entry("/w/a.png");
        e.sync = s;
        AvailabilityProjection a;
        a.residency = r;
        e.availability = a;
        return e;
    };
    // A residency, when present, takes the place of the sync state. Resident content is read even
    // though the item is projected, and partial content is not read even though the item is local.
    struct Case {
        const char* what;
        FileEntry e;
        bool in_workspace;
        ThumbRoute want;
    };
    const Case cases[] = {
        {"outside, projected", with_sync(SyncState::Projected), false, ThumbRoute::File},
        {"no sync state", with_sync(std::nullopt), true, ThumbRoute::StoredThenFile},
        {"local", with_sync(SyncState::Local), true, ThumbRoute::StoredThenFile},
        {"projected", with_sync(SyncState::Projected), true, ThumbRoute::Stored},
        {"downloading", with_sync(SyncState::Downloading), true, ThumbRoute::Stored},
        {"resident", with_residency(ResidencyResident{}, SyncState::Projected), true,
         ThumbRoute::StoredThenFile},
        {"partial though local", with_residency(ResidencyPartial{}, SyncState::Local), true,
         ThumbRoute::Stored},
        {"not resident", with_residency(ResidencyNotResident{}, std::nullopt), true,
         ThumbRoute::Stored},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(thumb_route(c.e, c.in_workspace), c.want) << c.what;
    }
}

} // namespace
