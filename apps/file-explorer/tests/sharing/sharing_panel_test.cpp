// The sharing panel: one line per grant naming its subject, permission, state and expiry, the
// device lines of known people, and a summary that counts only active grants.
#include "i18n/format.hpp"
#include "i18n/i18n.hpp"
#include "sharing/people_fixture.hpp"
#include "sharing/sharing_panel.hpp"

#include <gtest/gtest.h>

using namespace file_explorer;
using file_explorer::folder::FileEntry;
using file_explorer::folder::GrantStatus;
using file_explorer::folder::ShareGrantProjection;
using file_explorer::folder::SharePermission;
using file_explorer::folder::ShareProjection;
using file_explorer::folder::ShareSubject;
using file_explorer::folder::SubjectBearerLink;
using file_explorer::folder::SubjectPerson;
using file_explorer::identities::certified_device_detail;
using file_explorer::identities::IdentityDirectory;
using file_explorer::identities::IdentityEntry;
using file_explorer::identities::short_key_text;
using file_explorer::panels::ModalPanel;
using namespace file_explorer::sharing;

namespace {

// Checks sharing_panel, which turns a FileEntry's share projection and an IdentityDirectory into a
// modal. The modal has a title, one line per grant in grant order, extra device lines for people
// whose devices the directory knows, and a summary counting active grants. Expected lines are
// rebuilt through the same i18n message ids, so the test checks arrangement and arguments rather
// than wording. The nanosecond clock is only the parse time handed to the directory.
constexpr uint64_t kNowNs = 1'750'000'000'000'000'000ULL;

// Ada (key 1) has devices Laptop and Phone, and Bob (key 2) has none. A parse failure is recorded
// as a test failure and an empty directory is returned, so later lookups find no one.
IdentityDirectory people() {
    auto directory = IdentityDirectory::parse(
        share_test::identities_json({{1, "Ada", {{11, "Laptop"}, {12, "Phone"}}}, {2, "Bob", {}}}),
        kNowNs);
    EXPECT_TRUE(directory) << (directory ? "" : directory.error());
    return directory.value_or(IdentityDirectory{});
}

// Every grant gets the id "g"; the expected lines never include it.
ShareGrantProjection grant(ShareSubject subject, SharePermission permission, GrantStatus status,
                           std::optional<uint64_t> expires) {
    ShareGrantProjection g;
    g.grant_id = "g";
    g.subject = subject;
    g.permission = permission;
    g.status = status;
    g.expires_at_ms = expires;
    return g;
}

// The expected grant line: permission and status are message ids localized here, while subject and
// expiry are already text.
std::string line(const std::string& subject, const char* permission, const char* status,
                 const std::string& expiry) {
    return i18n::message_with_args("files-share-grant-line",
                                   {{"subject", subject},
                                    {"permission", i18n::message(permission)},
                                    {"status", i18n::message(status)},
                                    {"expiry", expiry}});
}

std::string summary(uint64_t count) {
    return i18n::message_with_args("files-sharing-summary", {{"count", count}});
}

} // namespace

TEST(SharingPanel, NotShared) {
    FileEntry entry;
    entry.name = "notes.txt";
    // With no share projection the panel shows the file name in the title, one not-shared line, a
    // zero summary and no confirm action.
    const auto without_record = sharing_panel(entry, IdentityDirectory{});
    EXPECT_EQ(without_record.title,
              i18n::message_with_args("files-sharing-title", {{"name", "notes.txt"}}));
    EXPECT_EQ(without_record.lines, std::vector{i18n::message("files-not-shared")});
    EXPECT_EQ(without_record.summary, summary(0));
    EXPECT_FALSE(without_record.confirm);

    // An empty projection, with no grants, reads the same as having no projection at all.
    entry.share = ShareProjection{};
    EXPECT_EQ(sharing_panel(entry, IdentityDirectory{}).lines,
              std::vector{i18n::message("files-not-shared")});
}

TEST(SharingPanel, GrantLinesAndActiveCount) {
    const IdentityDirectory directory = people();
    const auto ada = share_test::person_key(1);
    const auto bob = share_test::person_key(2);
    // Key 3 is absent from the directory, so its grant falls back to the short key text.
    const auto stranger = share_test::person_key(3);
    const uint64_t expiry_ms = 1'700'000'000'000;
    ShareProjection share;
    // The last grant's UINT64_MAX expiry cannot be held as a signed millisecond timestamp, and the
    // panel formats it as INT64_MAX.
    share.grants = {
        grant(SubjectBearerLink{}, SharePermission::View, GrantStatus::Active, expiry_ms),
        grant(SubjectPerson{ada}, SharePermission::Edit, GrantStatus::Expired, std::nullopt),
        grant(SubjectPerson{bob}, SharePermission::View, GrantStatus::Revoked, std::nullopt),
        grant(SubjectPerson{stranger}, SharePermission::Edit, GrantStatus::Exhausted, std::nullopt),
        grant(SubjectPerson{bob}, SharePermission::View, GrantStatus::Active, UINT64_MAX),
    };
    FileEntry entry;
    entry.name = "plan.txt";
    entry.share = share;
    const ModalPanel panel = sharing_panel(entry, directory);

    // Ada's two devices, in directory order, give the two detail lines after her grant line.
    const IdentityEntry* ada_entry = directory.find(ada);
    ASSERT_NE(ada_entry, nullptr);
    ASSERT_EQ(ada_entry->devices.size(), 2u);
    const std::string no_expiry = i18n::message("files-no-expiry");
    // Lines follow grant order. A bearer link uses the anyone-link message, and a known person
    // with devices lists the device names joined by ", " followed by one detail line per device. A
    // grant without expiry shows the no-expiry text.
    const std::vector<std::string> expected = {
        line(i18n::message("files-anyone-link"), "files-can-view", "files-grant-active",
             i18n::message_with_args("files-expires",
                                     {{"time", i18n::format_timestamp_ms(expiry_ms)}})),
        line(i18n::message_with_args("files-certified-devices",
                                     {{"person", "Ada"}, {"devices", "Laptop, Phone"}}),
             "files-can-edit", "files-grant-expired", no_expiry),
        certified_device_detail(ada_entry->devices[0]),
        certified_device_detail(ada_entry->devices[1]),
        line("Bob", "files-can-view", "files-grant-revoked", no_expiry),
        line(short_key_text(stranger), "files-can-edit", "files-grant-exhausted", no_expiry),
        // An expiry beyond any calendar still shows, as an unknown time.
        line("Bob", "files-can-view", "files-grant-active",
             i18n::message_with_args("files-expires",
                                     {{"time", i18n::format_timestamp_ms(INT64_MAX)}})),
    };
    EXPECT_EQ(panel.lines, expected);
    // Only the two active grants count; expired, revoked and used-up ones do not.
    EXPECT_EQ(panel.summary, summary(2));
}
