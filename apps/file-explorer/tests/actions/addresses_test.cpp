// Resource addresses: byte-exact key vectors (computed with an independent SHA-256), the
// address forms, and the properties the lookups rely on.
#include "actions/addresses.hpp"
#include "folder/folder_state.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace file_explorer::actions {
using folder::FileEntry;
using folder::list_for_view;
using folder::Listing;
using folder::ListingOrder;
using folder::patch_for_view;
using search::record_address;
using search::record_reveal_binding;
namespace {

// An id whose byte i holds the value i, so its hex form reads 000102…0f and the expected record
// addresses below can be checked by eye.
Id16 counting_id() {
    Id16 id{};
    for (size_t i = 0; i < id.size(); ++i) {
        id[i] = static_cast<uint8_t>(i);
    }
    return id;
}

// Each path must give the same key whether it is passed as a string_view or as a filesystem path.
// This includes the empty path and one whose bytes are not UTF-8.
TEST(LocalResourceKey, MatchesKnownVectors) {
    struct Case {
        std::string path;
        std::string key;
    };
    const Case cases[] = {
        {"", "905290743da0adeb69f3d61c909578a2"},
        {"/tmp", "de225b481b8966d099a2ffb725937439"},
        {"/tmp/", "1c83cf04da613d9b02a7fc5833baf06c"},           // a trailing slash is another key
        {"/home/u/caf\xE9", "6d1db0075e9598822a864b6e143d825d"}, // not UTF-8
        {"/home/u/Docs", "f8e632420db735254b1676f844897373"},
    };
    // Streaming the path into the expectation names the failing case in the test output.
    for (const auto& c : cases) {
        EXPECT_EQ(local_resource_key(std::string_view(c.path)), c.key) << c.path;
        EXPECT_EQ(local_resource_key(std::filesystem::path(c.path)), c.key) << c.path;
    }
    // Hashing a NUL byte at the end of the tag would give 3acefe575e796d10a02508196ca23e13.
    EXPECT_NE(local_resource_key(std::string_view()), "3acefe575e796d10a02508196ca23e13");
}

// The entry, place and folder forms share one key and differ only in their prefix, so one path
// never gets equal addresses in two forms.
TEST(Addresses, FormsPerObject) {
    const std::filesystem::path docs("/home/u/Docs");
    const std::string key = "f8e632420db735254b1676f844897373";
    EXPECT_EQ(entry_address(docs), "files.entry:" + key);
    EXPECT_EQ(place_address(docs), "files.place:" + key);
    EXPECT_EQ(folder_address(docs), "files.folder:" + key);

    Id16 record{0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89,
                0x0A, 0xBC, 0xDE, 0xF0, 0x12, 0x34, 0x56, 0x78};
    // The record address writes the 16 bytes as lower-case hex in groups of 8-4-4-4-12 digits.
    EXPECT_EQ(record_address(record), "files.record:abcdef01-2345-6789-0abc-def012345678");

    // The account and the remote path are hex-encoded byte by byte ("ab" becomes 6162). A colon
    // inside either, as in "a:b" or "/dav/x:y", therefore never adds a separator, and the address
    // keeps exactly two colons.
    EXPECT_EQ(remote_account_address("ab"), "files.remote-account:6162");
    const std::string remote = remote_entry_address("a:b", "/dav/x:y");
    EXPECT_EQ(remote, "files.remote-account:613a62:2f6461762f783a79");
    EXPECT_EQ(std::count(remote.begin(), remote.end(), ':'), 2);
}

TEST(Addresses, TemplateKeyUsesTheLossyText) {
    EXPECT_EQ(template_address("/t/Note.txt"), "files.template:3aac9abf5463323338c572093c60800d");
    // Two paths that differ only in invalid bytes at the same place share one key.
    EXPECT_EQ(template_address(std::string("/t/a\xFF.txt")),
              "files.template:f30d84c52805d4823833ebee45bffa94");
    // The two paths differ only in one invalid byte at the same place, and their template
    // addresses must be equal.
    EXPECT_EQ(template_address(std::string("/t/a\xFE.txt")),
              template_address(std::string("/t/a\xFF.txt")));
}

// Without a record id the entry is addressed by its path. Once it has one, the record address is
// used instead and stays the same when the path changes.
TEST(Addresses, EntryIsAddressedByItsRecordWhenItHasOne) {
    FileEntry entry;
    entry.path = "/w/report.txt";
    EXPECT_EQ(entry_action_address(entry), entry_address("/w/report.txt"));
    entry.record_id = counting_id();
    EXPECT_EQ(entry_action_address(entry), "files.record:00010203-0405-0607-0809-0a0b0c0d0e0f");
    entry.path = "/w/renamed.txt"; // a rename keeps the address
    EXPECT_EQ(entry_action_address(entry), "files.record:00010203-0405-0607-0809-0a0b0c0d0e0f");
}

// The test lists 50 files and then changes the disk three times. After each change it patches the
// listing with the changed names and checks the lookups by address.
TEST(Addresses, AListedEntryIsFoundByItsAddressAfterAListingAndAfterEachPatch) {
    namespace fs = std::filesystem;
    test_support::TempDir tmp;
    const fs::path dir = tmp / "folder";
    for (int i = 0; i < 50; ++i) {
        test_support::write_file(dir / ("file-" + std::to_string(i) + ".txt"));
    }
    const ListingOrder order;
    auto listed = list_for_view(nullptr, dir, order);
    ASSERT_TRUE(listed);
    Listing current = std::move(*listed);
    auto row_of = [&](const fs::path& path) {
        return find_entry_row(current, entry_address(path));
    };
    // Name order compares text, so "file-9.txt" sorts after "file-49.txt" and is the last of the
    // 50 rows.
    const fs::path last = dir / "file-9.txt"; // last by name
    ASSERT_EQ(row_of(last), current.size() - 1);

    struct Step {
        const char* what;
        std::vector<std::string> made, removed; // names made and removed on disk
        std::vector<std::string> found, gone;   // names found and not found afterwards
    };
    const Step steps[] = {
        {"made", {"a-new.txt"}, {}, {"a-new.txt", "file-9.txt"}, {}},
        {"renamed", {"z-renamed.txt"}, {"file-3.txt"}, {"z-renamed.txt"}, {"file-3.txt"}},
        {"removed", {}, {"file-9.txt"}, {"file-8.txt"}, {"file-9.txt"}},
    };
    for (const Step& step : steps) {
        // The names handed to patch_for_view are both the made and the removed ones.
        std::vector<std::string> names = step.made;
        for (const auto& name : step.removed) {
            // A step that also makes names renames its removed file to the first made name; a step
            // without any deletes it. In the "renamed" step, file-3.txt becomes z-renamed.txt.
            if (step.made.empty()) {
                fs::remove(dir / name);
            } else {
                fs::rename(dir / name, dir / step.made.front());
            }
            names.push_back(name);
        }
        // The exists check skips a name the rename already created, so write_file does not
        // overwrite the renamed file.
        for (const auto& name : step.made) {
            if (!fs::exists(dir / name)) {
                test_support::write_file(dir / name);
            }
        }
        auto patched = patch_for_view(current, names, order);
        ASSERT_TRUE(patched) << step.what;
        current = std::move(*patched);
        for (const auto& name : step.found) {
            const auto row = row_of(dir / name);
            ASSERT_TRUE(row) << step.what << ": " << name;
            // The raw name at the row must match, so the lookup lands on the right entry, not
            // merely on some row.
            EXPECT_EQ(current.raw_name(*row), name);
        }
        for (const auto& name : step.gone) {
            EXPECT_FALSE(row_of(dir / name)) << step.what << ": " << name; // a stale address
        }
    }
    // Texts the window never writes for an entry name nothing.
    std::string upper = entry_address(dir / "file-8.txt");
    // Only the key's hex letters after the prefix are upper-cased, so this text differs from a
    // real address in letter case alone, and find_entry_row must still reject it.
    for (size_t i = std::string_view("files.entry:").size(); i < upper.size(); ++i) {
        char& c = upper[i];
        c = c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c; // the key's digits
    }
    // The unknowns are the case-changed key, the address with one digit too many, a path never
    // listed, the folder form of a listed path, a record address, the bare prefix and the empty
    // text.
    const std::string unknowns[] = {
        upper,
        entry_address(dir / "file-8.txt") + "0",
        entry_address(dir / "never.txt"),
        folder_address(dir / "file-8.txt"),
        record_address(counting_id()),
        "files.entry:",
        "",
    };
    for (const auto& text : unknowns) {
        EXPECT_FALSE(find_entry_row(current, text)) << text;
    }
}

TEST(Nearby, LocatorsAndActionIds) {
    const Id16 id = counting_id();
    // The transfer address and the accept action id reuse the locators of "transfer" and
    // "destination", as their equal hex digits show.
    EXPECT_EQ(nearby_action_locator("transfer", id), "ca1ff044eff39799bc7de3baad43b689");
    EXPECT_EQ(nearby_action_locator("destination", id), "2c459b8d61d32c51314980c4b30d3765");
    EXPECT_EQ(nearby_transfer_address(id), "nearby-transfer:ca1ff044eff39799bc7de3baad43b689");
    EXPECT_EQ(nearby_accept_action_id(id), "accept-2c459b8d61d32c51314980c4b30d3765");

    // Devices whose ids share their first six bytes still get two action ids.
    Id16 other = id;
    // The copy differs only in its last byte. The send action id spells out all 16 bytes, so the
    // two ids still differ.
    other[15] = 0xFF;
    EXPECT_EQ(nearby_send_action_id(id), "send-nearby-000102030405060708090a0b0c0d0e0f");
    EXPECT_NE(nearby_send_action_id(id), nearby_send_action_id(other));
}

// The second argument caps how many bytes are written. Two of three bytes give four digits, a cap
// of ten stops at the three bytes given, and zero gives the empty string.
TEST(LowerHex, WritesAtMostTheBytesGiven) {
    const std::array<uint8_t, 3> bytes{0x0A, 0xFF, 0x00};
    EXPECT_EQ(lower_hex(bytes, 2), "0aff");
    EXPECT_EQ(lower_hex(bytes, 10), "0aff00");
    EXPECT_EQ(lower_hex(std::string_view("ab"), 0), "");
}

// Each binding pairs a resource address with an action name: for example, the place address with
// "open" and the hex-encoded account address with "open-remote-account".
TEST(Bindings, PairTheResourceWithItsAction) {
    EXPECT_EQ(place_open_binding("/home/u/Docs"),
              (morv_actions::ActionAddress{place_address("/home/u/Docs"), "open"}));
    EXPECT_EQ(record_reveal_binding(counting_id()).action, "reveal");
    EXPECT_EQ(remote_account_open_binding("ab"),
              (morv_actions::ActionAddress{"files.remote-account:6162", "open-remote-account"}));
}

} // namespace
} // namespace file_explorer::actions
