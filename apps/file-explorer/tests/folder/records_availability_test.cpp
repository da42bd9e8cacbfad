// The availability and metadata records, and the collaboration library's property checks.
#include "folder/records.hpp"
#include "records_fixtures.hpp"

#include <gtest/gtest.h>

namespace fe = file_explorer;
using namespace records_fixtures;

// Each Edit changes a copy of the valid fixture and states whether read_availability_projection
// must accept it. Transfer and freshness reject unknown keys, while progress and residency accept
// them. last_error and last_error_at_ms must appear together, and completed_bytes may exceed
// total_bytes only when the total is absent. Partial residency needs resident_bytes, not_resident
// ignores other keys, phase names are lowercase, replica counts must fit in 32 bits, and a null
// policy_inherited is rejected.
TEST(AvailabilityRecord, Checks) {
    const Edit cases[] = {
        {"valid", [](ojson&) {}, true},
        {"schema 2", [](ojson& d) { d["schema_version"] = 2; }, false},
        {"no current_version", [](ojson& d) { d.erase("current_version"); }, true},
        {"error text without its time", [](ojson& d) { d["transfer"]["last_error"] = "disk full"; },
         false},
        {"error time without its text", [](ojson& d) { d["transfer"]["last_error_at_ms"] = 5; },
         false},
        {"error text with its time",
         [](ojson& d) {
             d["transfer"]["last_error"] = "disk full";
             d["transfer"]["last_error_at_ms"] = 5;
         },
         true},
        {"progress 10 of 10",
         [](ojson& d) {
             d["transfer"]["progress"] = {{"completed_bytes", 10}, {"total_bytes", 10}};
         },
         true},
        {"progress 11 of 10",
         [](ojson& d) {
             d["transfer"]["progress"] = {{"completed_bytes", 11}, {"total_bytes", 10}};
         },
         false},
        {"progress 11 of unknown",
         [](ojson& d) {
             d["transfer"]["progress"] = {{"completed_bytes", 11}};
         },
         true},
        {"progress with an unknown key",
         [](ojson& d) {
             d["transfer"]["progress"] = {{"completed_bytes", 1}, {"rate", 9}};
         },
         true},
        {"progress without completed_bytes",
         [](ojson& d) {
             d["transfer"]["progress"] = {{"total_bytes", 1}};
         },
         false},
        {"transfer with an unknown key", [](ojson& d) { d["transfer"]["eta"] = 1; }, false},
        {"freshness with an unknown key", [](ojson& d) { d["freshness"]["other_at_ms"] = 1; },
         false},
        {"freshness empty", [](ojson& d) { d["freshness"] = ojson::object(); }, true},
        {"partial without resident_bytes",
         [](ojson& d) {
             d["residency"] = {{"state", "partial"}};
         },
         false},
        {"partial with resident_bytes",
         [](ojson& d) {
             d["residency"] = {{"resident_bytes", 3}, {"state", "partial"}};
         },
         true},
        {"resident with an extra key", [](ojson& d) { d["residency"]["checked"] = true; }, true},
        {"not_resident ignores other keys",
         [](ojson& d) {
             d["residency"] = {{"state", "not_resident"}, {"bytes", "junk"}};
         },
         true},
        {"unknown residency state", [](ojson& d) { d["residency"]["state"] = "evicted"; }, false},
        {"replicas unknown",
         [](ojson& d) {
             d["replicas"] = {{"state", "unknown"}};
         },
         true},
        {"replicas known without durable", [](ojson& d) { d["replicas"].erase("durable"); }, false},
        {"replica count over 32 bits", [](ojson& d) { d["replicas"]["reachable"] = 4294967296; },
         false},
        {"phase Verifying", [](ojson& d) { d["transfer"]["phase"] = "Verifying"; }, false},
        {"phase verifying", [](ojson& d) { d["transfer"]["phase"] = "verifying"; }, true},
        {"policy_inherited null", [](ojson& d) { d["policy_inherited"] = nullptr; }, false},
    };
    // Each case starts from a fresh fixture so no edit leaks into the next one. Only acceptance is
    // compared, and the case's label is printed on failure.
    for (const auto& c : cases) {
        ojson doc = availability();
        c.change(doc);
        EXPECT_EQ(fe::folder::read_availability_projection(doc.dump()).has_value(), c.accepted)
            << c.what;
    }
}

// Without policy_inherited the field reads as false; setting it to true afterwards shows that the
// value really is read. The expected v7, two reachable, one durable and local_verified_at_ms of 2
// all come from the fixture, which has no replicas_observed_at_ms.
TEST(AvailabilityRecord, DefaultsAndContents) {
    ojson doc = availability();
    doc.erase("policy_inherited");
    doc["policy"] = "pinned";
    doc["residency"] = {{"state", "partial"}, {"resident_bytes", 77}};
    auto a = fe::folder::read_availability_projection(doc.dump());
    ASSERT_TRUE(a);
    EXPECT_FALSE(a->policy_inherited);
    EXPECT_EQ(a->policy, fe::folder::OfflinePolicy::Pinned);
    EXPECT_EQ(a->current_version, "v7");
    // residency is a variant, and get_if returns null unless the partial alternative was read.
    const auto* partial = std::get_if<fe::folder::ResidencyPartial>(&a->residency);
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(partial->resident_bytes, 77u);
    const auto* known = std::get_if<fe::folder::ReplicasKnown>(&a->replicas);
    ASSERT_NE(known, nullptr);
    EXPECT_EQ(known->reachable, 2u);
    EXPECT_EQ(known->durable, 1u);
    EXPECT_EQ(a->freshness.local_verified_at_ms, 2u);
    EXPECT_FALSE(a->freshness.replicas_observed_at_ms);

    doc["policy_inherited"] = true;
    a = fe::folder::read_availability_projection(doc.dump());
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->policy_inherited);
}

// padded with 2048 is accepted and with 2049 rejected, which marks the exact edge of the size
// bound.
TEST(AvailabilityRecord, SizeBound) {
    EXPECT_TRUE(fe::folder::read_availability_projection(padded(availability(), 2048)));
    EXPECT_FALSE(fe::folder::read_availability_projection(padded(availability(), 2049)));
}

// record_id must be a UUID other than nil, and schema_version 2 is rejected at both levels.
// Picture width and height must appear together and be nonzero, and page_count must be nonzero. A
// codec must be non-empty and free of line feeds: a 65-byte codec fails while a 64-byte container
// passes. Unknown properties are rejected, and widths must fit in 32 bits.
TEST(MetadataRecord, Checks) {
    const Edit cases[] = {
        {"valid", [](ojson&) {}, true},
        {"nil record id", [](ojson& d) { d["record_id"] = kNil; }, false},
        {"record id not UUID", [](ojson& d) { d["record_id"] = "rec-1"; }, false},
        {"schema 2", [](ojson& d) { d["schema_version"] = 2; }, false},
        {"properties schema 2", [](ojson& d) { d["properties"]["schema_version"] = 2; }, false},
        {"width without height", [](ojson& d) { d["properties"].erase("image_height"); }, false},
        {"zero width", [](ojson& d) { d["properties"]["image_width"] = 0; }, false},
        {"no picture size",
         [](ojson& d) {
             d["properties"].erase("image_width");
             d["properties"].erase("image_height");
         },
         true},
        {"zero pages", [](ojson& d) { d["properties"]["page_count"] = 0; }, false},
        {"duration", [](ojson& d) { d["properties"]["duration_ms"] = 90000; }, true},
        {"empty codec", [](ojson& d) { d["properties"]["codec"] = ""; }, false},
        {"codec with a line feed", [](ojson& d) { d["properties"]["codec"] = "h\n264"; }, false},
        {"codec of 65 bytes", [](ojson& d) { d["properties"]["codec"] = std::string(65, 'c'); },
         false},
        {"container of 64 bytes",
         [](ojson& d) { d["properties"]["container"] = std::string(64, 'c'); }, true},
        {"unknown property", [](ojson& d) { d["properties"]["bitrate"] = 1; }, false},
        {"width over 32 bits", [](ojson& d) { d["properties"]["image_width"] = 4294967296; },
         false},
    };
    for (const auto& c : cases) {
        ojson doc = metadata();
        c.change(doc);
        EXPECT_EQ(fe::folder::decode_file_properties(doc.dump()).has_value(), c.accepted) << c.what;
    }
}

// The fixture's record id, width of 640 and h264 codec come back, and the optional container stays
// absent. The same 2048/2049 edge as for availability applies.
TEST(MetadataRecord, ContentsAndBound) {
    auto m = fe::folder::decode_file_properties(metadata().dump());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->record_id, *morv_base::parse_uuid(kRecord));
    EXPECT_EQ(m->properties.image_width, 640u);
    EXPECT_EQ(m->properties.codec, "h264");
    EXPECT_FALSE(m->properties.container);
    EXPECT_TRUE(fe::folder::decode_file_properties(padded(metadata(), 2048)));
    EXPECT_FALSE(fe::folder::decode_file_properties(padded(metadata(), 2049)));
}
