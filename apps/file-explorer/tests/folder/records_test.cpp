// Loaders on real extended attributes: words, raw identifiers, size bounds, symbolic links, and
// the listing that reads them.
#include "folder/listing.hpp"
#include "folder/records.hpp"
#include "folder/xattr.hpp"
#include "records_fixtures.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

namespace fe = file_explorer;
using namespace records_fixtures;
using test_support::TempDir;

// parse_sync_state trims leading and trailing white space, including the Unicode spaces shown. It
// is case-sensitive and takes one word only, and it refuses invalid UTF-8 and NUL.
TEST(SyncWord, Table) {
    struct Case {
        std::string value;
        std::optional<fe::folder::SyncState> expected;
    };
    const Case cases[] = {
        {"local", fe::folder::SyncState::Local},
        {"projected\n", fe::folder::SyncState::Projected},
        {"  downloading\t", fe::folder::SyncState::Downloading},
        {"\xc2\xa0local\xe3\x80\x80",
         fe::folder::SyncState::Local}, // no-break and ideographic spaces
        {"Projected", std::nullopt},
        {"LOCAL", std::nullopt},
        {"local\x85", std::nullopt}, // invalid UTF-8 (a lone continuation byte)
        {"lo cal", std::nullopt},
        {"", std::nullopt},
        {std::string("local\0", 6), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fe::folder::parse_sync_state(c.value), c.expected) << c.value;
    }
}

// Missing attributes give nothing. record-id must be exactly 16 bytes and content-hash exactly 32.
// Both come back as raw bytes, NUL included, with no text rules applied.
TEST(AttributeLoaders, WordsAndExactLengths) {
    TempDir dir;
    const auto item = dir / "a.txt";
    test_support::write_file(item, "x");
    EXPECT_FALSE(fe::folder::load_sync_attribute(item));
    EXPECT_FALSE(fe::folder::load_record_id_attribute(item));
    ASSERT_TRUE(set_attr(item, "user.morv.sync", "projected\n"));
    EXPECT_EQ(fe::folder::load_sync_attribute(item), fe::folder::SyncState::Projected);

    struct Case {
        size_t length;
        bool id;   // 16 bytes exactly
        bool hash; // 32 bytes exactly
    };
    for (const Case c : {Case{15, false, false}, Case{16, true, false}, Case{17, false, false},
                         Case{31, false, false}, Case{32, false, true}, Case{33, false, false}}) {
        std::string value;
        for (size_t i = 0; i < c.length; ++i) {
            // Byte 0 is NUL, which shows that raw identifiers are not treated as C strings.
            value.push_back(static_cast<char>(i * 9)); // includes a NUL byte at 0
        }
        ASSERT_TRUE(set_attr(item, "user.morv.record-id", value));
        ASSERT_TRUE(set_attr(item, "user.morv.content-hash", value));
        auto id = fe::folder::load_record_id_attribute(item);
        auto hash = fe::folder::load_content_hash_attribute(item);
        EXPECT_EQ(id.has_value(), c.id) << c.length;
        EXPECT_EQ(hash.has_value(), c.hash) << c.length;
        if (id) {
            // Byte-for-byte comparison against the value written.
            EXPECT_EQ(std::string(id->begin(), id->end()), value);
        }
        if (hash) {
            EXPECT_EQ(std::string(hash->begin(), hash->end()), value);
        }
    }
    // A path that does not exist gives no value rather than failing the test.
    EXPECT_FALSE(fe::folder::load_sync_attribute(dir / "missing"));
}

// Every loader, the raw read_attribute and the listing read the link itself, so a link shows none
// of its target's attributes. The target, read directly, still shows them.
TEST(AttributeLoaders, SymbolicLinkNeverShowsItsTargetsAttributes) {
    TempDir dir;
    const auto target = dir / "target.txt";
    const auto link = dir / "link.txt";
    test_support::write_file(target, "x");
    ASSERT_TRUE(set_attr(target, "user.morv.sync", "local"));
    ASSERT_TRUE(set_attr(target, "user.morv.record-id", std::string(16, 'r')));
    ASSERT_TRUE(set_attr(target, "user.morv.share", share().dump()));
    ASSERT_TRUE(set_attr(target, "user.morv.thumb", "png"));
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

    EXPECT_TRUE(fe::folder::load_sync_attribute(target));
    EXPECT_FALSE(fe::folder::load_sync_attribute(link));
    EXPECT_FALSE(fe::folder::load_record_id_attribute(link));
    EXPECT_FALSE(fe::folder::load_share_attribute(link));
    EXPECT_FALSE(fe::folder::load_thumbnail_attribute(link));
    EXPECT_FALSE(fe::folder::read_attribute(link, "user.morv.sync"));

    // With its second argument true, the listing also loads each entry's records.
    auto entries = fe::folder::list_entries(dir.path(), true);
    ASSERT_TRUE(entries);
    for (const auto& e : *entries) {
        if (e.name == "link.txt") {
            EXPECT_FALSE(e.sync);
            EXPECT_FALSE(e.record_id);
            EXPECT_FALSE(e.share);
        } else {
            EXPECT_TRUE(e.sync);
            EXPECT_TRUE(e.record_id);
            EXPECT_TRUE(e.share);
        }
    }
}

// The listing reads records by item kind. A file gets all seven, while a folder gets record-id,
// availability, share and history, even though sync, content-hash and metadata are set on it too.
// A record that fails to read leaves only its own field empty.
TEST(AttributeLoaders, ListingReadsRecordsByItemKind) {
    TempDir dir;
    const auto file = dir / "f.txt";
    const auto folder = dir / "sub";
    const auto plain = dir / "plain.txt";
    test_support::write_file(file, "x");
    test_support::write_file(plain, "x");
    std::filesystem::create_directory(folder);
    for (const auto& p : {file, folder}) {
        ASSERT_TRUE(set_attr(p, "user.morv.sync", "downloading"));
        ASSERT_TRUE(set_attr(p, "user.morv.content-hash", std::string(32, 'h')));
        ASSERT_TRUE(set_attr(p, "user.morv.record-id", std::string(16, 'i')));
        ASSERT_TRUE(set_attr(p, "user.morv.availability", availability().dump()));
        ASSERT_TRUE(set_attr(p, "user.morv.share", share().dump()));
        ASSERT_TRUE(set_attr(p, "user.morv.history", history().dump()));
        ASSERT_TRUE(set_attr(p, "user.morv.metadata", metadata().dump()));
    }
    // A malformed record leaves only its own field absent.
    ASSERT_TRUE(set_attr(plain, "user.morv.share", "{"));
    ASSERT_TRUE(set_attr(plain, "user.morv.record-id", std::string(16, 'p')));

    auto entries = fe::folder::list_entries(dir.path(), true);
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 3u);
    for (const auto& e : *entries) {
        if (e.name == "f.txt") {
            EXPECT_EQ(e.sync, fe::folder::SyncState::Downloading);
            EXPECT_TRUE(e.content_hash);
            EXPECT_TRUE(e.record_id);
            EXPECT_TRUE(e.availability);
            EXPECT_TRUE(e.share);
            EXPECT_TRUE(e.history);
            EXPECT_TRUE(e.metadata);
            // The listing's share equals what the standalone loader returns for the same file.
            EXPECT_EQ(e.share, fe::folder::load_share_attribute(file));
        } else if (e.name == "sub") {
            // Folders carry no sync word, content hash or metadata.
            EXPECT_FALSE(e.sync);
            EXPECT_FALSE(e.content_hash);
            EXPECT_FALSE(e.metadata);
            EXPECT_TRUE(e.record_id);
            EXPECT_TRUE(e.availability);
            EXPECT_TRUE(e.share);
            EXPECT_TRUE(e.history);
        } else {
            EXPECT_FALSE(e.share);
            EXPECT_TRUE(e.record_id);
            EXPECT_FALSE(e.sync);
        }
    }
    // With false, the listing reads no records at all, though every attribute is still set.
    auto bare = fe::folder::list_entries(dir.path(), false);
    ASSERT_TRUE(bare);
    for (const auto& e : *bare) {
        EXPECT_FALSE(e.sync || e.content_hash || e.record_id || e.availability || e.share ||
                     e.history || e.metadata)
            << e.name;
    }
}

// of() collects the names present on an item. may_have matches whole names, so a prefix such as
// "user.morv.shar" does not count. A missing path gives an empty set.
TEST(AttributeNames, ListsOnlyWhatIsThere) {
    TempDir dir;
    const auto item = dir / "a";
    test_support::write_file(item, "x");
    EXPECT_TRUE(fe::folder::AttributeNames::of(item).empty());
    ASSERT_TRUE(set_attr(item, "user.morv.share", "{}"));
    const auto names = fe::folder::AttributeNames::of(item);
    EXPECT_FALSE(names.empty());
    EXPECT_TRUE(names.may_have("user.morv.share"));
    EXPECT_FALSE(names.may_have("user.morv.shar"));
    EXPECT_FALSE(names.may_have("user.morv.sync"));
    EXPECT_TRUE(fe::folder::AttributeNames::of(dir / "missing").empty());
}

// Bounds at the limit and one past, on tmpfs (ext4 holds about 4 KiB of attributes per file).
TEST(AttributeBounds, AtTheLimitAndOnePast) {
    // Inclusive limits: share and history 16,384 bytes, availability and metadata 2,048, a merge
    // preflight 4,096, and a history preview 49,152. A private tmpfs is used because these values
    // are too large for ext4's per-file attribute space.
    TempDir dir;
    const auto mnt = dir / "mnt";
    std::filesystem::create_directory(mnt);
    // Skips rather than fails when the mount cannot be made. UnmountAtEnd then undoes a mount that
    // did succeed.
    if (auto why = mount_private_tmpfs(mnt); !why.empty()) {
        GTEST_SKIP() << "cannot mount a private tmpfs for large attribute values (" << why << ")";
    }
    UnmountAtEnd unmount(mnt);
    const auto item = mnt / "item";
    test_support::write_file(item, "x");
    const auto conflict = *morv_base::parse_uuid(kConflict);
    const auto version = *morv_base::parse_uuid(kVersionA);

    struct Case {
        std::string attribute;
        std::string at_limit;
        std::string one_past;
        std::function<bool()> loads;
    };
    const Case cases[] = {
        {"user.morv.share", padded(share(), 16384), padded(share(), 16385),
         [&] {
             return fe::folder::load_share_attribute(item).has_value();
         }},
        {"user.morv.history", padded(history(), 16384), padded(history(), 16385),
         [&] {
             return fe::folder::load_history_attribute(item).has_value();
         }},
        {"user.morv.availability", padded(availability(), 2048), padded(availability(), 2049),
         [&] {
             return fe::folder::load_availability_attribute(item).has_value();
         }},
        {"user.morv.metadata", padded(metadata(), 2048), padded(metadata(), 2049),
         [&] {
             return fe::folder::load_metadata_attribute(item).has_value();
         }},
        {"user.morv.merge-preflight." + kConflict, padded(preflight(), 4096),
         padded(preflight(), 4097),
         [&] {
             return fe::folder::load_merge_preflight(item, conflict).has_value();
         }},
        {"user.morv.history-preview." + kVersionA, std::string(49152, 'p'), std::string(49153, 'p'),
         [&] {
             return fe::folder::load_history_preview(item, version).has_value();
         }},
    };
    for (const auto& c : cases) {
        // The same attribute is written at its limit, then overwritten one byte past it, and the
        // loader is run after each write.
        ASSERT_TRUE(set_attr(item, c.attribute, c.at_limit)) << c.attribute;
        EXPECT_TRUE(c.loads()) << c.attribute << " at its bound";
        ASSERT_TRUE(set_attr(item, c.attribute, c.one_past)) << c.attribute;
        EXPECT_FALSE(c.loads()) << c.attribute << " one byte past its bound";
    }

    // The largest value Linux allows reads whole, and a thumbnail has no bound.
    const std::string big(65536, 't');
    ASSERT_TRUE(set_attr(item, "user.morv.thumb", big));
    EXPECT_EQ(fe::folder::load_thumbnail_attribute(item), big);
    // With a limit of 65,535, a 65,536-byte value gives nothing at all rather than a truncated
    // value.
    EXPECT_EQ(fe::folder::read_attribute(item, "user.morv.thumb", 65535), std::nullopt);
    // 30,000 leading spaces are still trimmed, so the sync word has no length bound this large
    // value reaches.
    ASSERT_TRUE(set_attr(item, "user.morv.sync", std::string(30000, ' ') + "local"));
    EXPECT_EQ(fe::folder::load_sync_attribute(item), fe::folder::SyncState::Local);
}
