// Merge preflight, version preview, the share service's socket path, the history-control
// request, and the conflict record's own validation.
#include "folder/records.hpp"
#include "records_fixtures.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace fe = file_explorer;
using namespace records_fixtures;

namespace {

// Precondition: the text must be valid UUID text, because the parsed result is dereferenced
// without a check.
fe::folder::Uuid uuid(const std::string& text) {
    return *morv_base::parse_uuid(text);
}

} // namespace

// Each case starts from the default preflight() fixture, changes one field, re-serialises it and
// asks for kConflict. Together the cases set the rules: conflict_id must equal the id asked for,
// schema_version must be 1, explanation must be 1 to 512 bytes, diff_summary 0 to 1,024 bytes, and
// safe must be a JSON boolean, not text.
TEST(MergePreflight, Checks) {
    // One row of the table: a label printed on failure, the edit applied to a fresh document, and
    // whether the reader should accept the result.
    struct Case {
        const char* what;
        std::function<void(ojson&)> change;
        bool accepted;
    };
    const Case cases[] = {
        {"valid", [](ojson&) {}, true},
        {"another conflict", [](ojson& d) { d["conflict_id"] = kVersionA; }, false},
        {"schema 2", [](ojson& d) { d["schema_version"] = 2; }, false},
        {"empty explanation", [](ojson& d) { d["explanation"] = ""; }, false},
        {"explanation of 512 bytes", [](ojson& d) { d["explanation"] = std::string(512, 'e'); },
         true},
        {"explanation of 513 bytes", [](ojson& d) { d["explanation"] = std::string(513, 'e'); },
         false},
        {"empty diff summary", [](ojson& d) { d["diff_summary"] = ""; }, true},
        {"diff summary of 1,024 bytes",
         [](ojson& d) { d["diff_summary"] = std::string(1024, 'd'); }, true},
        {"diff summary of 1,025 bytes",
         [](ojson& d) { d["diff_summary"] = std::string(1025, 'd'); }, false},
        {"safe as text", [](ojson& d) { d["safe"] = "true"; }, false},
    };
    for (const auto& c : cases) {
        // A fresh document for every case, so one case's edit never carries into the next.
        ojson doc = preflight();
        c.change(doc);
        EXPECT_EQ(
            fe::folder::read_merge_preflight_projection(doc.dump(), uuid(kConflict)).has_value(),
            c.accepted)
            << c.what;
    }
    // A nil conflict id is refused even when it is the one asked for.
    EXPECT_FALSE(fe::folder::read_merge_preflight_projection(preflight(kNil).dump(), uuid(kNil)));
    // The whole document is bounded as well: padded to 4,096 bytes it is read, and padded to 4,097
    // it is refused, so the limit is inclusive.
    EXPECT_TRUE(
        fe::folder::read_merge_preflight_projection(padded(preflight(), 4096), uuid(kConflict)));
    EXPECT_FALSE(
        fe::folder::read_merge_preflight_projection(padded(preflight(), 4097), uuid(kConflict)));
}

// The loader builds the attribute name from "user.morv.merge-preflight." and the conflict id's
// text. It then reads that attribute and checks it against the same id.
TEST(MergePreflight, LoadsTheAttributeNamedAfterTheConflict) {
    test_support::TempDir dir;
    const auto item = dir / "doc.txt";
    test_support::write_file(item, "x");
    // ASSERT stops the test if the attribute cannot be written, since every check below depends on
    // it.
    ASSERT_TRUE(set_attr(item, "user.morv.merge-preflight." + kConflict, preflight().dump()));
    auto m = fe::folder::load_merge_preflight(item, uuid(kConflict));
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->safe);
    EXPECT_EQ(m->explanation, "Edits touch different lines");
    // No attribute exists under kVersionA's name, so the loader returns nothing rather than
    // reading another conflict's preflight.
    EXPECT_FALSE(fe::folder::load_merge_preflight(item, uuid(kVersionA)));
    // The attribute name uses lower-case text whatever case the caller's id came in.
    EXPECT_TRUE(
        fe::folder::load_merge_preflight(item, uuid("3B4C7E1A-3F5D-4E2A-9C1B-7D8E9F0A1B2C")));
}

// An accepted preview comes back byte for byte, with white space kept. It must be valid UTF-8
// without NUL and at most 49,152 bytes, counted in bytes, not characters.
TEST(HistoryPreview, Rules) {
    struct Case {
        const char* what;
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {"text", "line 1\nline 2\n", true},
        {"empty", "", true},
        {"white space kept", "  padded  \n", true},
        {"NUL inside", std::string("a\0b", 3), false},
        {"invalid UTF-8", "caf\xe9", false},
        {"49,152 bytes", std::string(49152, 'a'), true},
        {"49,153 bytes", std::string(49153, 'a'), false},
        {"multi-byte text at the bound",
         std::string(16384, 'a') +
             [] {
                 // 16,384 ASCII bytes plus 16,384 two-byte sequences make 16,384 + 32,768 = 49,152
                 // bytes, exactly the bound, though only 32,768 characters.
                 std::string s;
                 for (int i = 0; i < 16384; ++i) {
                     s += "\xc3\xa9";
                 }
                 return s;
             }(),
         true},
    };
    for (const auto& c : cases) {
        auto preview = fe::folder::read_history_preview(c.text);
        EXPECT_EQ(preview.has_value(), c.accepted) << c.what;
        if (preview) {
            // Equality here shows that nothing is trimmed or re-encoded on the way through.
            EXPECT_EQ(*preview, c.text) << c.what;
        }
    }
}

// read_share_control accepts only an absolute path that is valid UTF-8, has no NUL, is not
// trimmed, and is at most 107 bytes long. A 107-byte path plus its terminating NUL fills 108
// bytes, while "/" followed by 107 bytes is one byte too many.
TEST(ShareControl, Rules) {
    struct Case {
        const char* what;
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {"absolute path", "/run/user/1000/morv/share.sock", true},
        {"relative path", "run/share.sock", false},
        {"empty", "", false},
        {"leading space is not trimmed", " /run/share.sock", false},
        {"NUL inside", std::string("/run/a\0b", 8), false},
        {"abstract socket name", std::string("\0share", 6), false},
        {"invalid UTF-8", "/run/\xff.sock", false},
        {"107 bytes (fits a socket address)", "/" + std::string(106, 's'), true},
        {"108 bytes (does not)", "/" + std::string(107, 's'), false},
        {"4,096 bytes", "/" + std::string(4095, 's'), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fe::folder::read_share_control(c.text).has_value(), c.accepted) << c.what;
    }
}

// load_share_control never reads the item itself. It takes the root in Roots that contains the
// item and reads that root's attribute, and where roots nest, the inner one wins.
TEST(ShareControl, ReadFromTheContainingRoot) {
    test_support::TempDir dir;
    const auto outer = dir / "w";
    const auto team = dir / "w" / "team";
    test_support::write_file(team / "docs" / "a.txt", "x");
    test_support::write_file(outer / "b.txt", "x");
    ASSERT_TRUE(set_attr(outer, "user.morv.share-control", "/run/outer.sock"));
    ASSERT_TRUE(set_attr(team, "user.morv.share-control", "/run/team.sock"));
    // The item's own attribute is never used.
    ASSERT_TRUE(set_attr(team / "docs" / "a.txt", "user.morv.share-control", "/run/item.sock"));
    // Outer is listed first, yet an item under team still gets team's socket path.
    const fe::folder::Roots roots{outer, team};

    EXPECT_EQ(fe::folder::load_share_control(team / "docs" / "a.txt", roots),
              std::filesystem::path("/run/team.sock"));
    EXPECT_EQ(fe::folder::load_share_control(outer / "b.txt", roots),
              std::filesystem::path("/run/outer.sock"));
    // A path equal to a root is treated as inside it.
    EXPECT_EQ(fe::folder::load_share_control(team, roots), std::filesystem::path("/run/team.sock"));
    // Paths outside every root, and an empty Roots, both give no socket path.
    EXPECT_FALSE(fe::folder::load_share_control(dir / "elsewhere.txt", roots));
    EXPECT_FALSE(fe::folder::load_share_control(team / "docs" / "a.txt", {}));

    ASSERT_TRUE(set_attr(team, "user.morv.share-control", "relative.sock"));
    // Once team's value is invalid, the result is empty instead of falling back to outer's valid
    // path, so only the chosen root is consulted.
    EXPECT_FALSE(fe::folder::load_share_control(team / "docs" / "a.txt", roots));
}

// Serialisation must produce these exact bytes: compact JSON with schema_version first, then the
// operation object with its own "operation" tag first. Restore carries only version_id.
// ResolveConflict carries conflict_id, the strategy as its capitalised word, and version_id, in
// that order.
TEST(HistoryControl, ExactBytes) {
    using collab_types::ConflictStrategy;
    using Op = fe::folder::HistoryControlOperation;
    // Parsed from upper-case text, while the expected bytes use kConflict, so the written id does
    // not depend on the case of the input text.
    const auto c = uuid("3B4C7E1A-3F5D-4E2A-9C1B-7D8E9F0A1B2C");
    const auto v = uuid(kVersionA);
    struct Case {
        Op op;
        std::string bytes;
    };
    // These pieces leave objects open: head opens the outer object, and tail closes both the
    // operation object and the outer one.
    const std::string head = R"({"schema_version":1,"operation":)";
    const std::string resolve =
        R"({"operation":"resolve_conflict","conflict_id":")" + kConflict + R"(","strategy":")";
    const std::string tail = R"(","version_id":")" + kVersionA + R"("}})";
    const Case cases[] = {
        {Op{Op::Restore{v}},
         head + R"({"operation":"restore","version_id":")" + kVersionA + R"("}})"},
        {Op{Op::ResolveConflict{ConflictStrategy::KeepCurrent, c, v}},
         head + resolve + "KeepCurrent" + tail},
        {Op{Op::ResolveConflict{ConflictStrategy::UseOther, c, v}},
         head + resolve + "UseOther" + tail},
        {Op{Op::ResolveConflict{ConflictStrategy::KeepBoth, c, v}},
         head + resolve + "KeepBoth" + tail},
        {Op{Op::ResolveConflict{ConflictStrategy::Merge, c, v}}, head + resolve + "Merge" + tail},
    };
    for (const auto& cs : cases) {
        const fe::folder::HistoryControlRequest request{1, cs.op};
        EXPECT_EQ(request.serialize(), cs.bytes);
        // The operation alone is the part after the schema version.
        EXPECT_EQ(cs.op.serialize(),
                  cs.bytes.substr(head.size(), cs.bytes.size() - head.size() - 1));
    }
}

// validate() yields a value for a valid conflict. The id must not be nil, and there must be at
// least two distinct versions. An Open conflict may have no resolution, a Resolved one must have
// one, and the resolution's result must not be nil. KeepCurrent is refused with a result outside
// versions, while Merge and KeepBoth accept a new version.
TEST(ConflictValidation, OurRules) {
    using collab_types::ConflictStatus;
    using collab_types::ConflictStrategy;
    // base() leaves status and resolution at their defaults, which the "open" case shows validate
    // as an open conflict.
    auto base = [] {
        collab_types::FileConflictV1 c;
        c.id = uuid(kConflict);
        c.record_id = uuid(kRecord);
        c.versions = {uuid(kVersionA), uuid(kVersionB)};
        return c;
    };
    // Builds a Resolved conflict whose resolution varies only in strategy and result, with the
    // other members fixed.
    auto resolved = [&](ConflictStrategy s, const std::string& result) {
        auto c = base();
        c.status = ConflictStatus::Resolved;
        c.resolution = collab_types::ConflictResolution{s, uuid(result), {}, 1};
        return c;
    };
    // An id that is not among base()'s two versions, used as a result that is not one of the
    // conflict's versions.
    const std::string fresh = "4b4c7e1a-3f5d-4e2a-9c1b-7d8e9f0a1b2c";
    struct Case {
        const char* what;
        collab_types::FileConflictV1 conflict;
        bool valid;
    };
    const Case cases[] = {
        {"open", base(), true},
        {"nil id",
         [&] {
             auto c = base();
             c.id = {};
             return c;
         }(),
         false},
        {"one version",
         [&] {
             auto c = base();
             c.versions.pop_back();
             return c;
         }(),
         false},
        {"version twice",
         [&] {
             auto c = base();
             c.versions[1] = c.versions[0];
             return c;
         }(),
         false},
        {"open with a resolution",
         [&] {
             auto c = resolved(ConflictStrategy::UseOther, kVersionB);
             // Status is forced back to Open while the resolution stays, so status and resolution
             // disagree.
             c.status = ConflictStatus::Open;
             return c;
         }(),
         false},
        {"resolved without a resolution",
         [&] {
             auto c = base();
             c.status = ConflictStatus::Resolved;
             return c;
         }(),
         false},
        {"use other, an existing version", resolved(ConflictStrategy::UseOther, kVersionB), true},
        {"keep current, a foreign version", resolved(ConflictStrategy::KeepCurrent, fresh), false},
        {"merge into a new version", resolved(ConflictStrategy::Merge, fresh), true},
        {"keep both, a new version", resolved(ConflictStrategy::KeepBoth, fresh), true},
        {"nil result", resolved(ConflictStrategy::Merge, kNil), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.conflict.validate().has_value(), c.valid) << c.what;
    }
}
