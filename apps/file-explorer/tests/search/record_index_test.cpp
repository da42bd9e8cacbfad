// The record index: record paths under a root, the checks of the legacy record and the
// manifests, discovery, scans through pages of both paged versions across roots, broken and
// looping page chains, and the generation check with its rotation and exact digest.
#include "records_fixtures.hpp"
#include "search/record_index_scanner.hpp"
#include "test_support.hpp"

#include <fmt/format.h>
#include <morv_base/uuid.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace fe = file_explorer;
namespace fs = std::filesystem;
using records_fixtures::ojson;
using records_fixtures::set_attr;

namespace {

// Both revisions are 64 hex digits, the only length is_digest_hex accepts. A is what every helper
// writes by default; B is the revision a test switches to when it changes the index.
const std::string kRevA(64, 'a');
const std::string kRevB(64, 'b');

// The last 12 hex digits are n in lowercase, so id(10) ends in 00000000000a. Ids built this way
// sort in the order of n, which the ascending-id checks below rely on.
std::string id(int n) {
    return fmt::format("00000000-0000-4000-8000-{:012x}", n);
}
// Same shape as id but with a leading c. manifest_v3 names cursor(1) as the first page, so every
// v3 chain in these tests starts there.
std::string cursor(int n) {
    return fmt::format("c0000000-0000-4000-8000-{:012x}", n);
}

// Makes one non-directory record per n at /docN, kept in the given order so tests can build
// unsorted or repeated ids. The scanner reports each one by its name, docN.
ojson records(std::initializer_list<int> ids) {
    ojson list = ojson::array();
    for (int n : ids) {
        list.push_back(
            {{"record_id", id(n)}, {"path", "/doc" + std::to_string(n)}, {"is_dir", false}});
    }
    return list;
}

// Schema version 1 holds the records inline. When truncated is set, walk shows the records of that
// step with a leading "!".
ojson legacy(std::initializer_list<int> ids, bool truncated = false) {
    return {{"schema_version", 1}, {"truncated", truncated}, {"records", records(ids)}};
}
// count bounds the offsets that pages may cover. page_entries is fixed at 32, the step between
// page offsets; 31 is refused by the checks below.
ojson manifest_v2(uint64_t count, const std::string& revision = kRevA) {
    return {
        {"schema_version", 2}, {"revision", revision}, {"records", count}, {"page_entries", 32}};
}
// The last page leaves out next_offset entirely. Every page repeats the revision of its manifest.
ojson page_v2(uint64_t offset, std::optional<uint64_t> next, ojson recs,
              const std::string& revision = kRevA) {
    ojson p = {{"schema_version", 2}, {"revision", revision}, {"offset", offset}};
    if (next) {
        p["next_offset"] = *next;
    }
    p["records"] = std::move(recs);
    return p;
}
ojson manifest_v3(const std::string& revision = kRevA) {
    return {{"schema_version", 3},
            {"revision", revision},
            {"initial_cursor", cursor(1)},
            {"page_entries", 32}};
}
// Unlike v2, the end of a v3 chain is written as an explicit JSON null next_cursor rather than a
// missing key.
ojson page_v3(std::optional<std::string> next, ojson recs, const std::string& revision = kRevA) {
    ojson p = {{"schema_version", 3}, {"revision", revision}};
    p["next_cursor"] = next ? ojson(*next) : ojson(nullptr);
    p["records"] = std::move(recs);
    return p;
}

// A workspace root folder whose index attributes the test writes.
struct Root {
    fs::path path;
    // Creates the folder first, so the attributes have a file to be written on.
    explicit Root(fs::path p) : path(std::move(p)) { fs::create_directories(path); }
    // Stores the JSON text as an extended attribute on the root folder. A failed ASSERT returns
    // only from this helper, so the calling test goes on and fails later on its own checks.
    void set(const std::string& name, const ojson& doc) const {
        ASSERT_TRUE(set_attr(path, name, doc.dump())) << name;
    }
    // Writes text that need not be valid JSON, for the cases that cannot be parsed.
    void set_raw(const std::string& name, std::string_view value) const {
        ASSERT_TRUE(set_attr(path, name, value)) << name;
    }
    void legacy(const ojson& doc) const { set("user.morv.record-index", doc); }
    void v2(const ojson& doc) const { set("user.morv.record-index.v2", doc); }
    // The attribute name holds the revision and the decimal offset. This lets pages of two
    // revisions sit side by side on one root, as the revision-change tests need.
    void v2_page(uint64_t offset, const ojson& doc, const std::string& rev = kRevA) const {
        set("user.morv.record-index.v2." + rev + "." + std::to_string(offset), doc);
    }
    void v3(const ojson& doc) const { set("user.morv.record-index.v3", doc); }
    // v3 pages are keyed by revision and the cursor text instead of an offset.
    void v3_page(const std::string& at, const ojson& doc, const std::string& rev = kRevA) const {
        set("user.morv.record-index.v3." + rev + "." + at, doc);
    }
};

std::vector<std::string> names(const std::vector<fe::search::IndexEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) {
        out.push_back(e.name);
    }
    return out;
}

// Steps until done or `limit` steps; each step's entry names joined, "!" marking incomplete.
std::vector<std::string> walk(fe::search::RecordIndexScanner& scanner, int limit = 50) {
    // A step that is done and carries no entries ends the walk without adding a line. A done step
    // that still has entries is recorded.
    std::vector<std::string> steps;
    for (int i = 0; i < limit; ++i) {
        auto r = scanner.scan_step();
        if (r.done && r.entries.empty()) {
            return steps;
        }
        // The separator goes only between names. A line that is empty or just "!" is therefore a
        // step that returned nothing; for example, a truncated legacy root holding doc1 and doc2
        // gives "!doc1 doc2".
        std::string line = r.incomplete ? "!" : "";
        for (const auto& n : names(r.entries)) {
            line += (line.empty() || line == "!" ? "" : " ") + n;
        }
        steps.push_back(line);
    }
    // Hitting the limit means the scan never reported done.
    steps.push_back("(no end)");
    return steps;
}

// Only absolute paths join. Doubled and trailing slashes and an inner "." fold away. A relative or
// empty path, any "..", a "." right after the leading slash, a leading "//" and an embedded NUL
// all refuse the join.
TEST(RecordPaths, JoinOnlyPlainComponentsUnderTheRoot) {
    const struct {
        std::string_view relative;
        std::optional<std::string> joined;
    } cases[] = {
        {"/", "/w"},
        {"/a/b", "/w/a/b"},
        {"/a//b/", "/w/a/b"},
        {"/a/./b", "/w/a/b"},
        {"a/b", std::nullopt},
        {"", std::nullopt},
        {"/../x", std::nullopt},
        {"/a/../b", std::nullopt},
        {"/./a", std::nullopt},
        {"//x", std::nullopt},
        {std::string_view("/a\0b", 4), std::nullopt},
    };
    for (const auto& c : cases) {
        // Compares native text, so both a refusal and a wrong path show up as a mismatch of the
        // optionals.
        auto joined = fe::search::join_record_path("/w", c.relative);
        EXPECT_EQ(joined ? std::optional<std::string>(joined->native()) : std::nullopt, c.joined)
            << c.relative;
    }
}

// Entries come out sorted by id, and only the first record of a repeated id is kept, so uuid(3)
// yields /c and not /dup. "../x" is dropped as relative. The record at "/" takes the root's own
// name, w; an invalid byte in a name comes back replaced; and under the root "/" itself the name
// stays "/".
TEST(RecordPaths, EntriesAreSortedByIdOncePerIdWithDisplayNames) {
    const auto uuid = [](int n) {
        return *morv_base::parse_uuid(id(n));
    };
    const std::vector<fe::search::RecordIndexEntry> recs = {{uuid(3), "/c", true},
                                                            {uuid(1), "/a\xFF", false},
                                                            {uuid(3), "/dup", false},
                                                            {uuid(2), "../x", false},
                                                            {uuid(0), "/", true}};
    const auto entries = fe::search::index_entries_under_root("/w", recs);
    EXPECT_EQ(names(entries), (std::vector<std::string>{"w", "a\xEF\xBF\xBD", "c"}));
    EXPECT_EQ(entries[2].path, fs::path("/w/c"));
    EXPECT_TRUE(entries[2].is_dir);
    EXPECT_EQ(fe::search::index_entries_under_root("/", {{uuid(0), "/", true}})[0].name, "/");
}

TEST(RecordIndexChecks, LegacyAndManifestsAreRefusedOnAnyBrokenRule) {
    // A digest must be exactly 64 hex digits, in either case.
    EXPECT_TRUE(fe::search::is_digest_hex(std::string(32, 'a') + std::string(32, 'F')));
    EXPECT_FALSE(fe::search::is_digest_hex(std::string(63, 'a')));
    EXPECT_FALSE(fe::search::is_digest_hex(std::string(63, 'a') + "g"));

    const auto legacy_ok = [](const ojson& doc) {
        return fe::search::check_record_index("/w", fe::search::parse_record_index(doc.dump()))
            .has_value();
    };
    EXPECT_TRUE(legacy_ok(legacy({1, 2})));
    // 257 records are refused and 256 accepted, so 256 is the most a legacy record may hold.
    ojson many = legacy({});
    for (int i = 0; i < 257; ++i) {
        many["records"].push_back({{"record_id", id(i)}, {"path", "/x"}, {"is_dir", false}});
    }
    EXPECT_FALSE(legacy_ok(many));
    many["records"].erase(256);
    EXPECT_TRUE(legacy_ok(many));
    // Ids must strictly ascend, so both an out-of-order pair and a repeat are refused.
    EXPECT_FALSE(legacy_ok(legacy({2, 1})));
    EXPECT_FALSE(legacy_ok(legacy({1, 1})));
    for (const char* bad : {"a/b", "/../x"}) {
        ojson doc = legacy({1});
        doc["records"][0]["path"] = bad;
        EXPECT_FALSE(legacy_ok(doc)) << bad;
    }
    // The legacy parser accepts schema version 1 only.
    ojson v2 = legacy({1});
    v2["schema_version"] = 2;
    EXPECT_FALSE(legacy_ok(v2));

    const auto v2_ok = [](const ojson& doc) {
        auto m = fe::search::parse_record_index_manifest_v2(doc.dump());
        return m && fe::search::is_valid_manifest(*m);
    };
    EXPECT_TRUE(v2_ok(manifest_v2(10)));
    ojson m2 = manifest_v2(10);
    // Any page_entries other than 32 breaks the manifest. So do a short revision and a revision
    // with non-hex characters.
    m2["page_entries"] = 31;
    EXPECT_FALSE(v2_ok(m2));
    EXPECT_FALSE(v2_ok(manifest_v2(10, std::string(63, 'a'))));
    EXPECT_FALSE(v2_ok(manifest_v2(10, std::string(64, 'x'))));

    const auto v3_ok = [](const ojson& doc) {
        auto m = fe::search::parse_record_index_manifest_v3(doc.dump());
        return m && fe::search::is_valid_manifest(*m);
    };
    EXPECT_TRUE(v3_ok(manifest_v3()));
    ojson m3 = manifest_v3();
    // The initial cursor must be UUID text.
    m3["initial_cursor"] = "page-1";
    EXPECT_FALSE(v3_ok(m3));
    m3 = manifest_v3();
    m3["schema_version"] = 2;
    EXPECT_FALSE(v3_ok(m3));
}

// Each root is read through the highest version it has. A valid v3 hides the legacy record. A v2
// value that fails its checks, or is not JSON, hides the legacy record instead of falling back to
// it, yet a broken v3 still lets a valid v2 through. A missing folder is simply left out of
// indexed_roots.
TEST(RecordIndexScan, DiscoveryDecidesWhichRootsAreIndexed) {
    test_support::TempDir dir;
    ojson bad_v2 = manifest_v2(1);
    bad_v2["page_entries"] = 31;
    const struct {
        std::string name;
        std::function<void(const Root&)> setup;
        bool indexed;
    } cases[] = {
        {"v3-and-legacy",
         [](const Root& r) {
             r.v3(manifest_v3());
             r.v3_page(cursor(1), page_v3(std::nullopt, records({7})));
             r.legacy(legacy({1, 2}));
         },
         true},
        {"legacy-only", [](const Root& r) { r.legacy(legacy({1})); }, true},
        {"broken-v2-hides-legacy",
         [&](const Root& r) {
             r.v2(bad_v2);
             r.legacy(legacy({1}));
         },
         false},
        {"not-json-v2-hides-legacy",
         [](const Root& r) {
             r.set_raw("user.morv.record-index.v2", "{");
             r.legacy(legacy({1}));
         },
         false},
        {"broken-v3-valid-v2",
         [](const Root& r) {
             r.set_raw("user.morv.record-index.v3", "[]");
             r.v2(manifest_v2(0));
         },
         true},
        {"broken-legacy",
         [](const Root& r) {
             r.legacy(legacy({2, 1}));
         },
         false},
        {"nothing", [](const Root&) {}, false},
    };
    std::vector<fs::path> roots;
    std::vector<fs::path> expected;
    for (const auto& c : cases) {
        Root root(dir / c.name);
        c.setup(root);
        roots.push_back(root.path);
        if (c.indexed) {
            expected.push_back(root.path);
        }
    }
    roots.push_back(dir / "missing");
    fe::search::RecordIndexScanner scanner(roots);
    // Discovery runs on the first step, so indexed_roots is only read after it.
    auto first = scanner.scan_step();
    EXPECT_EQ(scanner.indexed_roots(), expected);
    // The first root is read through version 3 only: its legacy records never appear.
    EXPECT_EQ(names(first.entries), (std::vector<std::string>{"doc7"}));
}

TEST(RecordIndexScan, OversizedVersionTwoValueHidesTheLegacyRecord) {
    test_support::TempDir dir;
    if (auto why = records_fixtures::mount_private_tmpfs(dir.path()); !why.empty()) {
        GTEST_SKIP() << "values over 4 KiB need tmpfs: " << why;
    }
    records_fixtures::UnmountAtEnd unmount(dir.path());
    Root exact(dir / "exact"), over(dir / "over");
    for (const Root* r : {&exact, &over}) {
        r->legacy(legacy({1}));
    }
    // A v2 value padded to 49152 bytes is still read, and its root is indexed through v2. One byte
    // more is refused and, like any broken v2, hides the legacy record, so the "over" root is not
    // indexed at all.
    exact.set_raw("user.morv.record-index.v2", records_fixtures::padded(manifest_v2(0), 49152));
    over.set_raw("user.morv.record-index.v2", records_fixtures::padded(manifest_v2(0), 49153));
    fe::search::RecordIndexScanner scanner({exact.path, over.path});
    (void)scanner.scan_step();
    EXPECT_EQ(scanner.indexed_roots(), std::vector<fs::path>{exact.path});
}

// Each step reads one page. Root a's two-page v3 chain comes first, then root b's v2 pages. The
// step that reads the very last page already reports done, and any further step returns done with
// nothing.
TEST(RecordIndexScan, WalksPagesOfBothVersionsAcrossTwoRootsOnePageAStep) {
    test_support::TempDir dir;
    Root a(dir / "a"), b(dir / "b");
    a.v3(manifest_v3());
    a.v3_page(cursor(1), page_v3(cursor(2), records({1, 2})));
    a.v3_page(cursor(2), page_v3(std::nullopt, records({3})));
    b.v2(manifest_v2(40));
    // With a count of 40 and 32 entries a page, the pages sit at offsets 0 and 32. The second page
    // has no next_offset, which ends the chain.
    b.v2_page(0, page_v2(0, 32, records({5, 6})));
    b.v2_page(32, page_v2(32, std::nullopt, records({7})));
    fe::search::RecordIndexScanner scanner({a.path, b.path});

    std::vector<bool> done;
    std::vector<std::string> steps;
    for (int i = 0; i < 5; ++i) {
        auto r = scanner.scan_step();
        EXPECT_FALSE(r.incomplete);
        EXPECT_FALSE(r.changed);
        std::string line;
        for (const auto& n : names(r.entries)) {
            line += (line.empty() ? "" : " ") + n;
        }
        steps.push_back(line);
        done.push_back(r.done);
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"doc1 doc2", "doc3", "doc5 doc6", "doc7", ""}));
    EXPECT_EQ(done, (std::vector<bool>{false, false, false, true, true}));
    EXPECT_TRUE(scanner.is_finished());
}

// A broken page ends its root with a "!" step that carries none of that page's records. Pages read
// before it keep their entries, and the scan then reads the tail root, whose single record at "/"
// is named tail.
TEST(RecordIndexScan, BrokenPagesEndTheirRootIncompleteAndTheScanMovesOn) {
    const struct {
        std::string name;
        std::function<void(const Root&)> setup;
        std::vector<std::string> steps;
    } cases[] = {
        {"v2-next-offset-not-a-multiple",
         [](const Root& r) {
             r.v2(manifest_v2(64));
             // 40 is not a multiple of page_entries 32.
             r.v2_page(0, page_v2(0, 40, records({1})));
         },
         {"!", "tail"}},
        {"v2-wrong-offset",
         [](const Root& r) {
             r.v2(manifest_v2(64));
             r.v2_page(0, page_v2(0, 32, records({1})));
             // The page stored under offset 32 claims offset 0.
             r.v2_page(32, page_v2(0, std::nullopt, records({2})));
         },
         {"doc1", "!", "tail"}},
        {"v2-last-page-past-the-count",
         [](const Root& r) {
             // A count of 32 covers offsets 0 to 31 only, so a page at 32 lies past the end.
             r.v2(manifest_v2(32));
             r.v2_page(0, page_v2(0, 32, records({1})));
             r.v2_page(32, page_v2(32, std::nullopt, records({2})));
         },
         {"doc1", "!", "tail"}},
        {"v3-first-id-repeats-the-last",
         [](const Root& r) {
             r.v3(manifest_v3());
             r.v3_page(cursor(1), page_v3(cursor(2), records({1, 2})));
             // Ids must keep ascending across pages; here the first id of page two repeats the
             // last id of page one.
             r.v3_page(cursor(2), page_v3(std::nullopt, records({2, 3})));
         },
         {"doc1 doc2", "!", "tail"}},
        {"v3-missing-page",
         [](const Root& r) {
             r.v3(manifest_v3());
             // cursor(9) has no page stored.
             r.v3_page(cursor(1), page_v3(cursor(9), records({1})));
         },
         {"doc1", "!", "tail"}},
        {"v3-next-cursor-not-a-uuid",
         [](const Root& r) {
             r.v3(manifest_v3());
             r.v3_page(cursor(1), page_v3("next", records({1})));
         },
         {"!", "tail"}},
        {"v3-other-revision-in-page",
         [](const Root& r) {
             r.v3(manifest_v3());
             // The page's revision B does not match its manifest's revision A.
             r.v3_page(cursor(1), page_v3(std::nullopt, records({1}), kRevB));
         },
         {"!", "tail"}},
        {"legacy-truncated",
         [](const Root& r) {
             // A truncated legacy record gives its records and the incomplete mark in the same
             // step.
             r.legacy(legacy({1, 2}, true));
         },
         {"!doc1 doc2", "tail"}},
    };
    for (const auto& c : cases) {
        test_support::TempDir dir;
        Root root(dir / "root"), tail(dir / "tail");
        c.setup(root);
        ojson tail_index = legacy({});
        // The tail root's only record is the root itself, so walk shows its folder name.
        tail_index["records"].push_back({{"record_id", id(99)}, {"path", "/"}, {"is_dir", true}});
        tail.legacy(tail_index);
        fe::search::RecordIndexScanner scanner({root.path, tail.path});
        EXPECT_EQ(walk(scanner), c.steps) << c.name;
    }
}

// Each page is read once. When a chain returns to a cursor it has already read, the scan ends with
// a bare "!" step instead of looping, even when the pages in between are empty; a page naming
// itself is caught on the second step.
TEST(RecordIndexScan, LoopingPageChainsEnd) {
    const struct {
        std::string name;
        std::function<void(const Root&)> setup;
        std::vector<std::string> steps;
    } cases[] = {
        {"points-back-to-the-first",
         [](const Root& r) {
             r.v3_page(cursor(1), page_v3(cursor(2), records({1})));
             r.v3_page(cursor(2), page_v3(cursor(1), records({2})));
         },
         {"doc1", "doc2", "!"}},
        {"back-through-an-empty-page",
         [](const Root& r) {
             r.v3_page(cursor(1), page_v3(cursor(2), records({1})));
             r.v3_page(cursor(2), page_v3(cursor(1), records({})));
         },
         {"doc1", "", "!"}},
        {"two-empty-pages",
         [](const Root& r) {
             r.v3_page(cursor(1), page_v3(cursor(2), records({})));
             r.v3_page(cursor(2), page_v3(cursor(1), records({})));
         },
         {"", "", "!"}},
        {"a-page-naming-itself",
         [](const Root& r) { r.v3_page(cursor(1), page_v3(cursor(1), records({}))); },
         {"", "!"}},
    };
    for (const auto& c : cases) {
        test_support::TempDir dir;
        Root root(dir / "root");
        root.v3(manifest_v3());
        c.setup(root);
        fe::search::RecordIndexScanner scanner({root.path});
        EXPECT_EQ(walk(scanner), c.steps) << c.name;
    }
}

// Revision A's first page points to cursor(2), which has no page. After the first step the
// manifest moves to revision B, and the next step starts over from B's own cursor(1) page instead
// of following A's chain. That step is flagged changed, returns doc4 and doc5, and finishes.
TEST(RecordIndexScan, ANewRevisionDuringTheScanStartsOver) {
    test_support::TempDir dir;
    Root root(dir / "root");
    root.v3(manifest_v3());
    root.v3_page(cursor(1), page_v3(cursor(2), records({1})));
    root.v3_page(cursor(1), page_v3(std::nullopt, records({4, 5}), kRevB), kRevB);
    fe::search::RecordIndexScanner scanner({root.path});
    EXPECT_EQ(names(scanner.scan_step().entries), std::vector<std::string>{"doc1"});
    root.v3(manifest_v3(kRevB));
    auto r = scanner.scan_step();
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(names(r.entries), (std::vector<std::string>{"doc4", "doc5"}));
    EXPECT_TRUE(r.done);
}

// The expected digests are fixed constants, so any change to the bytes fed into the digest, or to
// their order, fails these checks.
TEST(RecordIndexGeneration, DigestFollowsTheExactInput) {
    fe::search::RootIndexSnapshot v3;
    v3.v3 = "X";
    v3.v2 = "ignored once a v3 value is there";
    EXPECT_EQ(fe::search::root_generation("/w", v3),
              "7af82225cc2037e7223eaa1103d4d5b2797824dcd15f56cfb3a1055735198bd4");

    // Without a v3 value: metadata (or "missing"), then both names with their values.
    fe::search::RootIndexSnapshot missing;
    fe::search::RootIndexSnapshot with_meta;
    // A snapshot with metadata and a v2 value must produce its own fixed digest, distinct from
    // that of an empty snapshot.
    with_meta.metadata = fe::search::RootIndexSnapshot::Metadata{4096, std::pair{uint64_t{1}, 2u}};
    with_meta.v2 = "v";
    EXPECT_EQ(fe::search::root_generation("/w", missing),
              "92fdbb01b645a2f2a10ce992197914006b3ca62567fdff06ba48b3fce0c8dfed");
    EXPECT_EQ(fe::search::root_generation("/w", with_meta),
              "a1f7c01dde6d4ec156df59715eb63b4f919b26fdac3957bad6161838b688da7c");
}

// status stays empty until the first step and then reads "watching". check_root_generations
// returns true only when a root's digest differs from the stored one.
TEST(RecordIndexGeneration, AChangedIndexResetsTheScan) {
    test_support::TempDir dir;
    Root root(dir / "root");
    root.v3(manifest_v3());
    root.v3_page(cursor(1), page_v3(std::nullopt, records({1})));
    fe::search::RecordIndexScanner scanner({root.path});
    EXPECT_FALSE(scanner.status());
    EXPECT_EQ(names(scanner.scan_step().entries), std::vector<std::string>{"doc1"});
    EXPECT_EQ(scanner.status(), "watching");
    EXPECT_FALSE(scanner.check_root_generations()); // nothing changed
    EXPECT_TRUE(scanner.scan_step().done);

    root.v3(manifest_v3(kRevB));
    root.v3_page(cursor(1), page_v3(std::nullopt, records({2}), kRevB), kRevB);
    // After the reported change the scanner is no longer finished. The next step starts over with
    // revision B and is flagged changed; the step after that is not.
    EXPECT_TRUE(scanner.check_root_generations());
    EXPECT_FALSE(scanner.is_finished());
    auto r = scanner.scan_step();
    EXPECT_TRUE(r.changed);
    EXPECT_EQ(names(r.entries), std::vector<std::string>{"doc2"});
    EXPECT_FALSE(scanner.scan_step().changed);
}

TEST(RecordIndexGeneration, ChecksRotateEightRootsAtATimeInSortedOrder) {
    // Roots r01..r10, given out of order. The first check covers r01-r08, the second r09, r10
    // and r01-r06; a change on a root is seen exactly when the second check covers it.
    const struct {
        int changed;
        bool seen;
    } cases[] = {{1, true}, {6, true}, {7, false}, {8, false}, {9, false}};
    for (const auto& c : cases) {
        test_support::TempDir dir;
        std::vector<fs::path> roots;
        // The roots are given out of order, so the rotation must sort them itself.
        for (int i : {10, 3, 1, 2, 9, 4, 5, 6, 8, 7}) {
            Root r(dir / fmt::format("r{:02}", i));
            r.v3(manifest_v3());
            roots.push_back(r.path);
        }
        fe::search::RecordIndexScanner scanner(roots);
        // The first check only stores digests for r01 to r08, so there is nothing to compare and
        // no change is reported.
        EXPECT_FALSE(scanner.check_root_generations());
        EXPECT_EQ(scanner.generations().size(), 8u);
        EXPECT_FALSE(scanner.generations().contains(dir / "r09"));
        // Rewriting the manifest changes that root's generation. r07 and r08 were covered only by
        // the first check, after the change, so they show nothing; r09 has no earlier digest to
        // compare against.
        Root(dir / fmt::format("r{:02}", c.changed)).v3(manifest_v3(kRevB));
        EXPECT_EQ(scanner.check_root_generations(), c.seen) << c.changed;
        // After two checks, every one of the ten roots has a stored generation.
        EXPECT_EQ(scanner.generations().size(), 10u);
    }
}

TEST(RecordIndexGeneration, NoRootsMeansNothingToWatch) {
    fe::search::RecordIndexScanner scanner({});
    EXPECT_FALSE(scanner.check_root_generations());
    EXPECT_FALSE(scanner.status());
    EXPECT_FALSE(scanner.is_finished()); // nothing discovered yet
    // With no roots at all, the first step already reports done.
    auto r = scanner.scan_step();
    EXPECT_TRUE(r.done);
    EXPECT_TRUE(r.entries.empty());
    // Finished for good, although no check ever set the status: the caller may rest.
    EXPECT_TRUE(scanner.is_finished());
}

} // namespace
