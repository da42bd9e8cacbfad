// The share and history records: their checks, and what an accepted record holds.
#include "folder/records.hpp"
#include "records_fixtures.hpp"

#include <gtest/gtest.h>

namespace fe = file_explorer;
using namespace records_fixtures;

// Starts from share(), applies one edit and reads the result. At most 32 grants are allowed.
// Expiry and limit are optional, but used is required. Flags are not cross-checked against status.
// A subject is tagged by "kind", and the tag may follow its fields or take the form {word:null}.
// Extra keys inside a subject are tolerated, but a person subject needs its key, whose bytes must
// be 0 to 255.
TEST(ShareRecord, Checks) {
    const Edit cases[] = {
        {"valid", [](ojson&) {}, true},
        {"32 grants", [](ojson& d) { d = share(32); }, true},
        {"33 grants", [](ojson& d) { d = share(33); }, false},
        {"no grants", [](ojson& d) { d = share(0); }, true},
        {"schema 2", [](ojson& d) { d["schema_version"] = 2; }, false},
        {"grant without expiry or limit",
         [](ojson& d) {
             // Both optional fields go at once, to show a grant needs neither.
             d["grants"][0].erase("expires_at_ms");
             d["grants"][0].erase("max_redemptions");
         },
         true},
        {"grant without used", [](ojson& d) { d["grants"][0].erase("used"); }, false},
        {"flags inconsistent with status",
         [](ojson& d) {
             // revoked true alongside status "active" is still read: the reader does not reconcile
             // the two.
             d["grants"][0]["revoked"] = true;
             d["grants"][0]["status"] = "active";
         },
         true},
        {"bearer link with an unknown key",
         [](ojson& d) {
             d["grants"][0]["subject"] = {{"kind", "bearer_link"}, {"url", "x"}};
         },
         true},
        {"person subject with an unknown key",
         [](ojson& d) { d["grants"][0]["subject"]["extra"] = 1; }, true},
        {"tag after the fields",
         [](ojson& d) {
             // The tag comes after the person key, so the reader does not depend on key order
             // within the subject.
             d["grants"][0]["subject"] = {{"person", key32()}, {"kind", "person"}};
         },
         true},
        {"tag as {word:null}",
         [](ojson& d) {
             d["grants"][0]["subject"]["kind"] = {{"person", nullptr}};
         },
         true},
        {"person subject without its key",
         [](ojson& d) {
             d["grants"][0]["subject"] = {{"kind", "person"}};
         },
         false},
        {"unknown subject kind", [](ojson& d) { d["grants"][0]["subject"]["kind"] = "group"; },
         false},
        {"subject without a tag", [](ojson& d) { d["grants"][0]["subject"].erase("kind"); }, false},
        {"subject as array",
         [](ojson& d) {
             // A subject written as an array is refused, though the record and its grants accept
             // an array form.
             d["grants"][0]["subject"] = {"person", key32()};
         },
         false},
        {"key byte 256", [](ojson& d) { d["grants"][0]["subject"]["person"][0] = 256; }, false},
    };
    for (const auto& c : cases) {
        ojson doc = share();
        c.change(doc);
        EXPECT_EQ(fe::folder::read_share_projection(doc.dump()).has_value(), c.accepted) << c.what;
    }
}

TEST(ShareRecord, HoldsTheGrant) {
    // Every value checked below comes from the share() fixture as read back.
    auto s = fe::folder::read_share_projection(share().dump());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->record_id, "rec-1");
    EXPECT_EQ(s->observed_at_ms, 1700000000000u);
    ASSERT_EQ(s->grants.size(), 1u);
    const auto& g = s->grants[0];
    EXPECT_EQ(g.grant_id, "g1");
    const auto* person = std::get_if<fe::folder::SubjectPerson>(&g.subject);
    ASSERT_NE(person, nullptr);
    // Checks both ends of the 32-byte person key, so a shortened or shifted key would fail.
    EXPECT_EQ(person->person[0], 7);
    EXPECT_EQ(person->person[31], 38);
    EXPECT_EQ(g.permission, fe::folder::SharePermission::View);
    EXPECT_EQ(g.expires_at_ms, 1700000000000u);
    EXPECT_TRUE(g.used);
    EXPECT_FALSE(g.revoked);
    EXPECT_EQ(g.status, fe::folder::GrantStatus::Active);
    EXPECT_EQ(g.redemptions, 1u);
    EXPECT_EQ(g.max_redemptions, 5u);
}

// At most 12 versions may be carried, and total_versions may not be below that count, though it
// may exceed it. At most 8 heads, 8 conflicts and 8 parents per version are allowed. A version's
// record_id must match the record's text exactly, while a conflict's record_id is compared as a
// parsed UUID. Each conflict must also pass its own validate().
TEST(HistoryRecord, Checks) {
    const Edit cases[] = {
        {"valid", [](ojson&) {}, true},
        {"12 versions, total 12", [](ojson& d) { d = history(12); }, true},
        {"12 versions, total 11",
         [](ojson& d) {
             d = history(12);
             // 11 in all but 12 carried cannot be true, so the record is refused.
             d["total_versions"] = 11;
         },
         false},
        {"13 versions", [](ojson& d) { d = history(13); }, false},
        {"more versions in all than carried", [](ojson& d) { d["total_versions"] = 40; }, true},
        {"8 heads", [](ojson& d) { d["heads"] = ojson(std::vector<std::string>(8, "h")); }, true},
        {"9 heads", [](ojson& d) { d["heads"] = ojson(std::vector<std::string>(9, "h")); }, false},
        {"9 conflicts", [](ojson& d) { d["conflicts"] = ojson(std::vector<ojson>(9, conflict())); },
         false},
        {"8 conflicts", [](ojson& d) { d["conflicts"] = ojson(std::vector<ojson>(8, conflict())); },
         true},
        {"record_id not UUID text", [](ojson& d) { d["record_id"] = "rec-1"; }, false},
        {"schema 2", [](ojson& d) { d["schema_version"] = 2; }, false},
        {"version listing itself as parent",
         [](ojson& d) {
             // "v0" is this version's own id, so a version naming itself as a parent is refused.
             d["versions"][0]["parents"] = {"p", "v0"};
         },
         false},
        {"version with 8 parents",
         [](ojson& d) { d["versions"][0]["parents"] = ojson(std::vector<std::string>(8, "p")); },
         true},
        {"version with 9 parents",
         [](ojson& d) { d["versions"][0]["parents"] = ojson(std::vector<std::string>(9, "p")); },
         false},
        {"version record_id in upper case",
         [](ojson& d) {
             // Upper-casing gives the same UUID in different text. It is refused here, yet the
             // same change is accepted for a conflict below.
             std::string upper = kRecord;
             for (char& ch : upper) {
                 ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
             }
             d["versions"][0]["record_id"] = upper;
         },
         false},
        {"version without content_hash", [](ojson& d) { d["versions"][0].erase("content_hash"); },
         true},
        {"version without metadata_hash", [](ojson& d) { d["versions"][0].erase("metadata_hash"); },
         false},
        {"provenance null", [](ojson& d) { d["versions"][0]["provenance"] = nullptr; }, true},
        {"provenance missing", [](ojson& d) { d["versions"][0].erase("provenance"); }, false},
        {"conflict of another record", [](ojson& d) { d["conflicts"][0]["record_id"] = kVersionA; },
         false},
        {"conflict record_id in upper case (same UUID)",
         [](ojson& d) { d["conflicts"][0]["record_id"] = "0B4C7E1A-3F5D-4E2A-9C1B-7D8E9F0A1B2C"; },
         true},
        {"conflict failing its own validation (one version)",
         [](ojson& d) { d["conflicts"][0]["versions"] = {kVersionA}; }, false},
        {"resolved conflict with its resolution",
         [](ojson& d) {
             // UseOther with kVersionB, one of the conflict's own versions, passes the conflict's
             // validation.
             d["conflicts"][0]["status"] = "Resolved";
             d["conflicts"][0]["resolution"] = {
                 {"strategy", "UseOther"},
                 {"result", kVersionB},
                 {"actor", {{"person", key32()}, {"device", key32(2)}}},
                 {"timestamp_ms", 5}};
         },
         true},
        {"strategy word in lower case",
         [](ojson& d) {
             d["conflicts"][0]["status"] = "Resolved";
             d["conflicts"][0]["resolution"] = {
                 {"strategy", "useOther"},
                 {"result", kVersionB},
                 {"actor", {{"person", key32()}, {"device", key32(2)}}},
                 {"timestamp_ms", 5}};
         },
         false},
    };
    for (const auto& c : cases) {
        ojson doc = history();
        c.change(doc);
        EXPECT_EQ(fe::folder::read_history_projection(doc.dump()).has_value(), c.accepted)
            << c.what;
    }
}

TEST(HistoryRecord, HoldsVersionsAndTheParsedIdentity) {
    ojson doc = history(2);
    // A null content_hash reads as absent, while metadata_hash stays required.
    doc["versions"][1]["content_hash"] = nullptr;
    doc["versions"][1]["provenance"] = {{"kind", "restore"}, {"from", "v0"}};
    auto h = fe::folder::read_history_projection(doc.dump());
    ASSERT_TRUE(h);
    EXPECT_EQ(h->record_uuid, *morv_base::parse_uuid(kRecord));
    ASSERT_EQ(h->versions.size(), 2u);
    EXPECT_TRUE(h->versions[0].content_hash);
    EXPECT_FALSE(h->versions[1].content_hash);
    EXPECT_EQ(h->versions[0].actor.device[0], 14);
    // Provenance is kept as JSON and written back in its original key order, kind before from.
    EXPECT_EQ(morv_base::json::to_text(h->versions[1].provenance),
              R"({"kind":"restore","from":"v0"})");
    ASSERT_EQ(h->conflicts.size(), 1u);
    EXPECT_EQ(h->conflicts[0].status, collab_types::ConflictStatus::Open);
    EXPECT_EQ(h->conflicts[0].versions.size(), 2u);
}
