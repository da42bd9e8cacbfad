// The history items of an entry's context menu: the version history, the previous version to
// restore, and the resolve items of each open conflict.
#include "app/files_app.hpp"
#include "history/history_labels.hpp"
#include "i18n/i18n.hpp"

#include <gtest/gtest.h>

using namespace file_explorer;

namespace {

namespace json = morv_base::json;

// Valid UUID texts, because id() dereferences the parse result. The first test mixes them with the
// non-UUID id "v3".
const std::string kA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kB = "bbbbbbbb-0000-4000-8000-000000000002";
const std::string kC = "cccccccc-0000-4000-8000-000000000003";
const std::string kConflict = "dddddddd-0000-4000-8000-000000000004";

// A 32-byte value with every byte set to b. It serves both as a content hash and as a device key,
// so one small number names each.
Bytes32 filled(uint8_t b) {
    Bytes32 k;
    k.fill(b);
    return k;
}

// Dereferences the parsed optional unchecked, so the text must be a valid UUID; every call here
// passes one of the constants above.
Uuid id(const std::string& text) {
    return *morv_base::parse_uuid(text);
}

// Without content the version gets no content hash. The device byte fills the actor's device key,
// which the conflict labels show as hex.
HistoryVersion version(const std::string& version_id, std::optional<uint8_t> content,
                       uint8_t device) {
    HistoryVersion v;
    v.id = version_id;
    v.actor.device = filled(device);
    if (content) {
        v.content_hash = filled(*content);
    }
    v.provenance = json::Value::string("Edit");
    return v;
}

// Every conflict built here carries the kConflict id. Passing open=false marks it Resolved, which
// the last case uses to drop the resolve items.
collab_types::FileConflictV1 conflict(std::vector<std::string> versions, bool open = true) {
    collab_types::FileConflictV1 c;
    c.id = id(kConflict);
    for (const auto& v : versions) {
        c.versions.push_back(id(v));
    }
    c.status = open ? collab_types::ConflictStatus::Open : collab_types::ConflictStatus::Resolved;
    return c;
}

// Without content the entry has no content hash, which the "no content hash on the entry" case
// needs. The history is moved in only when given.
FileEntry entry(const char* name, std::optional<uint8_t> content,
                std::optional<HistoryProjection> history) {
    FileEntry e;
    e.name = name;
    e.path = std::filesystem::path("/w") / name;
    if (content) {
        e.content_hash = filled(*content);
    }
    if (history) {
        e.history.emplace(std::move(*history));
    }
    return e;
}

// heads lists the ids of the current versions, which the restore item skips.
HistoryProjection history(std::vector<HistoryVersion> versions, std::vector<std::string> heads,
                          std::vector<collab_types::FileConflictV1> conflicts = {}) {
    HistoryProjection h;
    h.versions = std::move(versions);
    h.heads = std::move(heads);
    h.conflicts = std::move(conflicts);
    return h;
}

// Only the labels are kept, so a case can compare its whole menu at once.
std::vector<std::string> labels(const std::vector<CommandMenuItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) {
        out.push_back(item.label);
    }
    return out;
}

std::string msg(const char* id, const i18n::MessageArgs& args = {}) {
    return i18n::message_with_args(id, args);
}

} // namespace

TEST(HistoryMenu, VersionHistoryAndThePreviousVersion) {
    // An entry without history gets no history items at all, not even the version history.
    EXPECT_TRUE(history_menu_items(entry("a.txt", 1, std::nullopt)).empty());

    // From the last version back: the first that is not current, has content and a UUID id.
    const auto items =
        history_menu_items(entry("a.txt", std::nullopt,
                                 history({version(kA, 1, 1), version(kB, std::nullopt, 2),
                                          version("v3", 3, 3), version(kC, 4, 4)},
                                         {kC})));
    // Walking back from the last version: kC is a head, "v3" is no UUID and kB has no content, so
    // kA is restored, giving two items.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].command, std::optional<AppCommand>(cmd::ShowHistory{}));
    EXPECT_EQ(items[1].label, msg("files-restore-previous"));
    EXPECT_EQ(items[1].command, std::optional<AppCommand>(cmd::RestoreVersion{id(kA)}));

    // Only current versions: nothing to restore.
    EXPECT_EQ(history_menu_items(entry("a.txt", 1, history({version(kA, 1, 1)}, {kA}))).size(), 1u);
}

TEST(HistoryMenu, ConflictItemsNeedExactlyOneLocalVersion) {
    const std::string c = uuid_simple_text(id(kConflict));
    // kB and kC come from devices 2 and 3, so these are the device names their items show.
    const std::string dev_b = digest_hex(filled(2));
    const std::string dev_c = digest_hex(filled(3));
    // The entry's content byte picks the local version. Content 1 matches only kA, 9 matches none,
    // and two versions sharing byte 1 make two local versions.
    const auto versions =
        std::vector<HistoryVersion>{version(kA, 1, 1), version(kB, 2, 2), version(kC, 3, 3)};
    struct Case {
        const char* what;
        FileEntry e;
        std::vector<std::string> expected; // after the version-history item
    } cases[] = {
        {"local version and two others, a text file",
         entry("notes.TXT", 1, history(versions, {kA}, {conflict({kA, kB, kC})})),
         {msg("files-resolve-keep-current", {{"conflict", c}}),
          msg("files-resolve-use-other", {{"conflict", c}, {"device", dev_b}}),
          msg("files-merge-review-menu") + " · " + dev_b,
          msg("files-strategy-keep-both") + " · " + dev_b,
          msg("files-resolve-use-other", {{"conflict", c}, {"device", dev_c}}),
          msg("files-merge-review-menu") + " · " + dev_c,
          msg("files-strategy-keep-both") + " · " + dev_c}},
        {"no merge review for another extension",
         entry("notes.text", 1, history(versions, {kA}, {conflict({kA, kB})})),
         {msg("files-resolve-keep-current", {{"conflict", c}}),
          msg("files-resolve-use-other", {{"conflict", c}, {"device", dev_b}}),
          msg("files-strategy-keep-both") + " · " + dev_b}},
        {"no local version", entry("n.txt", 9, history(versions, {kA}, {conflict({kA, kB})})), {}},
        {"two local versions",
         entry("n.txt", 1,
               history({version(kA, 1, 1), version(kB, 1, 2)}, {kA}, {conflict({kA, kB})})),
         {}},
        {"no content hash on the entry",
         entry("n.txt", std::nullopt, history(versions, {kA}, {conflict({kA, kB})})),
         {}},
        {"a resolved conflict",
         entry("n.txt", 1, history(versions, {kA}, {conflict({kA, kB}, false)})),
         {}},
    };
    // Every case's menu opens with the version history, and here also with a restore item (kC, or
    // kB in the two-local case). Both are stripped before comparing.
    for (const auto& c : cases) {
        auto items = history_menu_items(c.e);
        ASSERT_FALSE(items.empty()) << c.what;
        items.erase(items.begin()); // the version history
        // A previous version to restore comes next when there is one.
        if (!items.empty() && items.front().label == msg("files-restore-previous")) {
            items.erase(items.begin());
        }
        // An empty expectation means the menu ends after those leading items.
        EXPECT_EQ(labels(items), c.expected) << c.what;
    }

    // The commands behind the first case's items.
    auto items = history_menu_items(cases[0].e);
    const Uuid conflict_id = id(kConflict);
    // Index 0 is the version history and 1 restores kC, so 2 is keep current. Then come use other,
    // merge review and keep both for dev_b. The first ResolveConflict field runs 0, 1, 2 across
    // keep current, use other and keep both.
    EXPECT_EQ(items[2].command,
              std::optional<AppCommand>(cmd::ResolveConflict{0, conflict_id, id(kA)}));
    EXPECT_EQ(items[3].command,
              std::optional<AppCommand>(cmd::ResolveConflict{1, conflict_id, id(kB)}));
    EXPECT_EQ(items[4].command,
              std::optional<AppCommand>(cmd::ReviewMerge{filled(2), conflict_id, id(kB)}));
    // Keep both for kB is also a ResolveConflict, told apart from use other only by its first
    // field.
    EXPECT_EQ(items[5].command,
              std::optional<AppCommand>(cmd::ResolveConflict{2, conflict_id, id(kB)}));
}
