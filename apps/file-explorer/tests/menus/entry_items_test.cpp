// The items of one selected entry in the context menu: the version history, the previous
// version to restore and the resolve items of each open conflict; sharing with trusted people,
// the share composers and revoking.
#include "history/history_labels.hpp"
#include "i18n/i18n.hpp"
#include "identities/identities.hpp"
#include "menus/menu_builder.hpp"
#include "menus/menu_text.hpp"
#include "sharing/people_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace file_explorer;
using file_explorer::commands::AppCommand;
using file_explorer::folder::Bytes32;
using file_explorer::folder::FileEntry;
using file_explorer::folder::HistoryProjection;
using file_explorer::folder::HistoryVersion;
using file_explorer::folder::PersonKey;
using file_explorer::folder::ShareExpiryChoice;
using file_explorer::folder::ShareGrantProjection;
using file_explorer::folder::ShareOptions;
using file_explorer::folder::SharePermission;
using file_explorer::folder::ShareProjection;
using file_explorer::folder::ShareSubject;
using file_explorer::folder::ShareUses;
using file_explorer::folder::SubjectBearerLink;
using file_explorer::folder::SubjectPerson;
using file_explorer::folder::Uuid;
using file_explorer::history::digest_hex;
using file_explorer::history::uuid_simple_text;
using file_explorer::identities::IdentityDirectory;
using namespace file_explorer::menus;

namespace {

namespace json = morv_base::json;

const std::string kA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kB = "bbbbbbbb-0000-4000-8000-000000000002";
const std::string kC = "cccccccc-0000-4000-8000-000000000003";
const std::string kConflict = "dddddddd-0000-4000-8000-000000000004";

// Every byte of the key is `b`, so one helper gives both content hashes and device keys. An
// entry's content matches a version only when both were filled with the same byte: content 9
// matches none of versions 1 to 3 below.
Bytes32 filled(uint8_t b) {
    Bytes32 k;
    k.fill(b);
    return k;
}

// Only for well-formed UUID texts such as the constants above, since the parse result is
// dereferenced without a check.
Uuid id(const std::string& text) {
    return *morv_base::parse_uuid(text);
}

// Without `content` the version has no content hash, and the search for a previous version skips
// it. The `device` byte becomes the actor's device key, whose `digest_hex` form appears as the
// device argument of the conflict items.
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

// Every conflict built here has the id `kConflict`, so each projection holds at most one conflict.
// Passing false marks it Resolved, and then no resolve items are listed for it.
collab_types::FileConflictV1 conflict(std::vector<std::string> versions, bool open = true) {
    collab_types::FileConflictV1 c;
    c.id = id(kConflict);
    for (const auto& v : versions) {
        c.versions.push_back(id(v));
    }
    c.status = open ? collab_types::ConflictStatus::Open : collab_types::ConflictStatus::Resolved;
    return c;
}

// Without `history` the entry has no history projection, and `history_entries` then returns
// nothing at all, not even the version-history item.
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

// `heads` names the current versions by their id text; a head is never offered as the previous
// version to restore.
HistoryProjection history_projection(std::vector<HistoryVersion> versions,
                                     std::vector<std::string> heads,
                                     std::vector<collab_types::FileConflictV1> conflicts = {}) {
    HistoryProjection h;
    h.versions = std::move(versions);
    h.heads = std::move(heads);
    h.conflicts = std::move(conflicts);
    return h;
}

// Each item as its id and tail, with its arguments as name=value (a nested message as its id).
std::vector<std::string> labels(const MenuEntries& items) {
    std::vector<std::string> out;
    for (const auto& item : items) {
        std::string text = item.label.id;
        for (const MenuArg& arg : item.label.args) {
            text += " " + arg.name + "=";
            if (const auto* s = std::get_if<std::string>(&arg.value)) {
                text += *s;
            } else if (const auto* n = std::get_if<uint64_t>(&arg.value)) {
                text += std::to_string(*n);
            } else {
                text += std::get<std::shared_ptr<const MenuLabel>>(arg.value)->id;
            }
        }
        out.push_back(text + item.label.tail);
    }
    return out;
}

} // namespace

TEST(EntryMenu, VersionHistoryAndThePreviousVersion) {
    // No history projection at all, so not even the version-history item is listed.
    EXPECT_TRUE(history_entries(entry("a.txt", 1, std::nullopt)).empty());

    // From the last version back: the first that is not current, has content and a UUID id.
    const auto items =
        history_entries(entry("a.txt", std::nullopt,
                              history_projection({version(kA, 1, 1), version(kB, std::nullopt, 2),
                                                  version("v3", 3, 3), version(kC, 4, 4)},
                                                 {kC})));
    // Traced from the last version back: kC is a head, "v3" is not a UUID, and kB has no content,
    // so kA is the version to restore. The list then holds the history item and the restore item.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].command, std::optional<AppCommand>(cmd::ShowHistory{}));
    EXPECT_EQ(items[1].label.id, "files-restore-previous");
    EXPECT_EQ(items[1].command, std::optional<AppCommand>(cmd::RestoreVersion{id(kA)}));

    // Only current versions: nothing to restore.
    EXPECT_EQ(
        history_entries(entry("a.txt", 1, history_projection({version(kA, 1, 1)}, {kA}))).size(),
        1u);
}

// The local version is the one whose content hash equals the entry's. Resolve items appear only
// when exactly one version of the open conflict matches; with no match, two matches or no entry
// hash, nothing follows the history items.
TEST(EntryMenu, ConflictItemsNeedExactlyOneLocalVersion) {
    const std::string c = uuid_simple_text(id(kConflict));
    const std::string dev_b = digest_hex(filled(2));
    const std::string dev_c = digest_hex(filled(3));
    const auto versions =
        std::vector<HistoryVersion>{version(kA, 1, 1), version(kB, 2, 2), version(kC, 3, 3)};
    // Each case lists the items expected once the leading history item and any restore item are
    // removed. An empty list means no resolve items at all.
    struct Case {
        const char* what;
        FileEntry e;
        std::vector<std::string> expected; // after the version-history item
    } cases[] = {
        {"local version and two others, a text file",
         entry("notes.TXT", 1, history_projection(versions, {kA}, {conflict({kA, kB, kC})})),
         {"files-resolve-keep-current conflict=" + c,
          "files-resolve-use-other conflict=" + c + " device=" + dev_b,
          "files-merge-review-menu · " + dev_b, "files-strategy-keep-both · " + dev_b,
          "files-resolve-use-other conflict=" + c + " device=" + dev_c,
          "files-merge-review-menu · " + dev_c, "files-strategy-keep-both · " + dev_c}},
        {"no merge review for the four-letter extension text",
         entry("notes.text", 1, history_projection(versions, {kA}, {conflict({kA, kB})})),
         {"files-resolve-keep-current conflict=" + c,
          "files-resolve-use-other conflict=" + c + " device=" + dev_b,
          "files-strategy-keep-both · " + dev_b}},
        {"merge review for zvel",
         entry("plan.zvel", 1, history_projection(versions, {kA}, {conflict({kA, kB})})),
         {"files-resolve-keep-current conflict=" + c,
          "files-resolve-use-other conflict=" + c + " device=" + dev_b,
          "files-merge-review-menu · " + dev_b, "files-strategy-keep-both · " + dev_b}},
        {"no local version",
         entry("n.txt", 9, history_projection(versions, {kA}, {conflict({kA, kB})})),
         {}},
        {"two local versions",
         entry("n.txt", 1,
               history_projection({version(kA, 1, 1), version(kB, 1, 2)}, {kA},
                                  {conflict({kA, kB})})),
         {}},
        {"no content hash on the entry",
         entry("n.txt", std::nullopt, history_projection(versions, {kA}, {conflict({kA, kB})})),
         {}},
        {"a resolved conflict",
         entry("n.txt", 1, history_projection(versions, {kA}, {conflict({kA, kB}, false)})),
         {}},
    };
    // In these cases the restore item is kC: it is the last version, is not the head kA, has
    // content and has a UUID id. That is why the loop strips it before comparing.
    for (const auto& c : cases) {
        auto items = history_entries(c.e);
        ASSERT_FALSE(items.empty()) << c.what;
        items.erase(items.begin()); // the version history
        // A previous version to restore comes next when there is one.
        if (!items.empty() && items.front().label.id == "files-restore-previous") {
            items.erase(items.begin());
        }
        EXPECT_EQ(labels(items), c.expected) << c.what;
    }

    // The commands behind the first case's items.
    auto items = history_entries(cases[0].e);
    const Uuid conflict_id = id(kConflict);
    EXPECT_EQ(items[2].command,
              std::optional<AppCommand>(cmd::ResolveConflict{0, conflict_id, id(kA)}));
    EXPECT_EQ(items[3].command,
              std::optional<AppCommand>(cmd::ResolveConflict{1, conflict_id, id(kB)}));
    EXPECT_EQ(items[4].command,
              std::optional<AppCommand>(cmd::ReviewMerge{filled(2), conflict_id, id(kB)}));
    EXPECT_EQ(items[5].command,
              std::optional<AppCommand>(cmd::ResolveConflict{2, conflict_id, id(kB)}));
}

namespace {

// Ann has a certified device; Bob has none and cannot receive a share.
IdentityDirectory people() {
    auto directory = IdentityDirectory::parse(
        share_test::identities_json({{1, "Ann", {{11, "laptop"}}}, {2, "Bob", {}}}), 0);
    EXPECT_TRUE(directory.has_value()) << directory.error();
    return directory.value_or(IdentityDirectory());
}

// A record id is required for share items. The record id's value does not matter to the share
// tests, but the same kA text serves as a grant id nowhere here.
FileEntry shared_file(const char* name) {
    FileEntry e = entry(name, 1, std::nullopt);
    e.record_id = id(kA);
    return e;
}

} // namespace

TEST(EntryMenu, ShareItemsForEachReachablePersonAndTheComposers) {
    const IdentityDirectory directory = people();
    const FileEntry file = shared_file("a.txt");

    // No items for a folder, an entry without a record, or without the share service.
    FileEntry folder = file;
    folder.is_dir = true;
    FileEntry unrecorded = file;
    unrecorded.record_id.reset();
    EXPECT_TRUE(share_entries(folder, true, directory).empty());
    EXPECT_TRUE(share_entries(unrecorded, true, directory).empty());
    EXPECT_TRUE(share_entries(file, false, directory).empty());

    // 22 items in all: 1 per reachable person (Ann only), then 8 named composers for 2 permissions
    // times 4 expiries. After those come the one-time link item and 12 link composers for 2
    // permissions times 3 expiries times 2 use choices. The link composers have no "never" expiry.
    const MenuEntries items = share_entries(file, true, directory);
    std::vector<std::string> expected = {"files-share-with person=Ann"};
    for (const char* permission : {"files-share-choice-view", "files-share-choice-edit"}) {
        for (const char* expiry : {"files-share-choice-day", "files-share-choice-week",
                                   "files-share-choice-month", "files-share-choice-never"}) {
            expected.push_back(std::string("files-share-composer-named person=Ann permission=") +
                               permission + " expiry=" + expiry);
        }
    }
    expected.push_back("files-copy-one-time-link");
    for (const char* permission : {"files-share-choice-view", "files-share-choice-edit"}) {
        for (const char* expiry :
             {"files-share-choice-day", "files-share-choice-week", "files-share-choice-month"}) {
            for (const char* uses :
                 {"files-share-choice-one-use", "files-share-choice-bounded-uses"}) {
                expected.push_back(std::string("files-share-composer-link permission=") +
                                   permission + " expiry=" + expiry + " uses=" + uses);
            }
        }
    }
    EXPECT_EQ(labels(items), expected);

    // The commands: the person's key; the named composer with the person's device keys; the
    // link composer without keys, with ten uses on its bounded item.
    const PersonKey ann = share_test::person_key(1);
    // Index 8 is the last named composer, edit with never expiring, because the permission loop is
    // the outer one. It carries Ann's device key 11, not her person key 1.
    EXPECT_EQ(items[0].command, std::optional<AppCommand>(cmd::ShareWithPerson{ann}));
    ShareOptions named;
    named.link = false;
    named.person_key = ann;
    named.permission = SharePermission::Edit;
    named.expiry = ShareExpiryChoice::Never;
    named.uses = {ShareUses::Kind::Unlimited, 0};
    EXPECT_EQ(items[8].command, std::optional<AppCommand>(
                                    cmd::ShareWithOptions{{share_test::person_key(11)}, named}));
    // Index 9 is the one-time link and index 10 is view, day, one use, so index 11 is view, day,
    // bounded uses. It carries no keys.
    ShareOptions link;
    link.permission = SharePermission::View;
    link.expiry = ShareExpiryChoice::Day;
    link.uses = {ShareUses::Kind::Bounded, 10};
    EXPECT_EQ(items[11].command, std::optional<AppCommand>(cmd::ShareWithOptions{{}, link}));
    // The third argument is the uses choice, held as a nested label whose own args carry the count
    // of 10.
    const auto& uses = std::get<std::shared_ptr<const MenuLabel>>(items[11].label.args[2].value);
    EXPECT_EQ(uses->args, (std::vector<MenuArg>{count_arg("count", 10)}));

    // The texts: nested choices become their own messages' texts.
    EXPECT_EQ(
        label_text(items[11].label),
        i18n::message_with_args("files-share-composer-link",
                                {{"permission", i18n::message("files-share-choice-view")},
                                 {"expiry", i18n::message("files-share-choice-day")},
                                 {"uses", i18n::message_with_args("files-share-choice-bounded-uses",
                                                                  {{"count", uint64_t{10}}})}}));
}

TEST(EntryMenu, RevokeItemsForGrantsInForce) {
    const IdentityDirectory directory = people();
    FileEntry file = shared_file("a.txt");
    ShareProjection share;
    auto grant = [](std::string grant_id, ShareSubject subject, bool revoked) {
        ShareGrantProjection g;
        g.grant_id = std::move(grant_id);
        g.subject = subject;
        g.revoked = revoked;
        return g;
    };
    // The grants cover four cases: a link in force (kB), Ann in force (kC), Bob revoked
    // (kConflict) and a link whose id is not a UUID. Only the first two produce revoke items, in
    // grant order.
    share.grants = {grant(kB, SubjectBearerLink{}, false),
                    grant(kC, SubjectPerson{share_test::person_key(1)}, false),
                    grant(kConflict, SubjectPerson{share_test::person_key(2)}, true),
                    grant("not-a-uuid", SubjectBearerLink{}, false)};
    file.share.emplace(share);

    // With the share service unavailable, no revoke items are listed even for grants in force.
    EXPECT_TRUE(revoke_entries(file, false, directory).empty());
    const MenuEntries items = revoke_entries(file, true, directory);
    // A bearer link is named through the nested `files-shared-link` message, and a person by their
    // directory name.
    EXPECT_EQ(labels(items),
              (std::vector<std::string>{"files-revoke-subject subject=files-shared-link",
                                        "files-revoke-subject subject=Ann"}));
    EXPECT_EQ(items[0].command, std::optional<AppCommand>(cmd::RevokeShare{id(kB)}));
    EXPECT_EQ(items[1].command, std::optional<AppCommand>(cmd::RevokeShare{id(kC)}));

    // After the composers: the sharing panel, then the revoke items.
    const MenuEntries all = entry_menu_entries(file, true, directory);
    const auto panel = std::ranges::find_if(
        all, [](const MenuEntry& e) { return e.label.id == "files-sharing-access"; });
    ASSERT_NE(panel, all.end());
    EXPECT_EQ(std::vector<MenuEntry>(panel + 1, all.end()), items);
}
