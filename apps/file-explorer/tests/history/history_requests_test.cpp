// Version history on disk and in words: the labels of actions and strategies, the panel's lines
// for a record's conflicts, the current text read for comparing, and the restore and resolve
// requests written to the history-control attribute.
#include "history/history_control.hpp"
#include "history/history_jobs.hpp"
#include "history/history_labels.hpp"
#include "history/history_panel.hpp"
#include "i18n/i18n.hpp"
#include "i18n/system_error.hpp"
#include "records_fixtures.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <chrono>
#include <future>

using namespace file_explorer;
using file_explorer::folder::Bytes32;
using file_explorer::folder::HistoryProjection;
using file_explorer::folder::HistoryVersion;
using file_explorer::folder::kHistoryControlAttribute;
using file_explorer::folder::Uuid;
using file_explorer::history::conflict_strategy_message_id;
using file_explorer::history::digest_hex;
using file_explorer::history::hash_prefix_hex;
using file_explorer::history::history_action_message_id;
using file_explorer::history::history_lines;
using file_explorer::history::history_preview_job;
using file_explorer::history::kCurrentTextLimit;
using file_explorer::history::kHistoryControlLimit;
using file_explorer::history::kResolveTexts;
using file_explorer::history::kRestoreTexts;
using file_explorer::history::merge_review_job;
using file_explorer::history::read_current_text;
using file_explorer::history::request_resolve_conflict;
using file_explorer::history::request_restore_version;
using file_explorer::history::resolve_conflict_job;
using file_explorer::history::restore_version_job;
using file_explorer::history::uuid_simple_text;
using file_explorer::history::version_short_id;
using file_explorer::history::write_history_control;
using file_explorer::jobs::HistoryChangeOutcome;
using file_explorer::jobs::MergeReviewKey;
using file_explorer::jobs::MergeReviewOutcome;
using file_explorer::jobs::PreviewOutcome;
using test_support::TempDir;
using test_support::write_file;

namespace {

namespace json = morv_base::json;

// Precondition: `text` must be a well-formed UUID, because the parse result is dereferenced
// without a check.
Uuid uuid(std::string_view text) {
    return *morv_base::parse_uuid(text);
}

// Only the provenance is set, because the action label is chosen from that JSON value alone. Each
// case string must parse as JSON, and bare values such as "7", "null" and "true" do.
HistoryVersion with_provenance(std::string_view provenance_json) {
    HistoryVersion v;
    v.provenance = *json::parse(provenance_json);
    return v;
}

// Every conflict built here has the same two versions, which is why the expected conflict lines
// below carry a count of 2. A strategy turns into a resolution that picks the first of those
// versions. Leaving the strategy out gives a conflict with no resolution, whatever its status.
collab_types::FileConflictV1 conflict(std::string_view id, bool open,
                                      std::optional<collab_types::ConflictStrategy> strategy) {
    collab_types::FileConflictV1 c;
    c.id = uuid(id);
    c.versions = {uuid("11111111-1111-4111-8111-111111111111"),
                  uuid("22222222-2222-4222-8222-222222222222")};
    c.status = open ? collab_types::ConflictStatus::Open : collab_types::ConflictStatus::Resolved;
    if (strategy) {
        c.resolution = collab_types::ConflictResolution{*strategy, c.versions[0], {}, 0};
    }
    return c;
}

std::string attribute(const std::filesystem::path& path, const char* name) {
    std::string buffer(65536, '\0');
    const ssize_t n = ::lgetxattr(path.c_str(), name, buffer.data(), buffer.size());
    return n < 0 ? std::string("<none>") : buffer.substr(0, static_cast<size_t>(n));
}

// Whether this file system keeps user attributes (tmpfs without them, some overlays).
bool supports_user_attributes(const std::filesystem::path& file) {
    // The probe writes a one-byte attribute under another name. The tests compare only the
    // history-control attribute, so the probe left on the file does not affect them.
    return ::lsetxattr(file.c_str(), "user.morv.probe", "x", 1, 0) == 0;
}

} // namespace

// Each provenance JSON maps to one message id. The action must be the exact, case-sensitive
// string, or an object whose key is "Restore" with any value. Everything else, including arrays,
// numbers, null and near-miss spellings, falls back to "changed".
TEST(HistoryLabels, ProvenanceNamesTheAction) {
    struct Case {
        const char* provenance;
        const char* id;
    } cases[] = {
        {R"("Create")", "files-history-action-created"},
        {R"("Edit")", "files-history-action-edited"},
        {R"("Rename")", "files-history-action-renamed"},
        {R"("Move")", "files-history-action-moved"},
        {R"("Delete")", "files-history-action-deleted"},
        {R"("ConflictResolution")", "files-history-action-conflict-resolved"},
        {R"({"Restore":{"from":"x"},"by":"someone"})", "files-history-action-restored"},
        {R"({"Restore":null})", "files-history-action-restored"},
        // Exact and case-sensitive; anything else is just a change.
        {R"("create")", "files-history-action-changed"},
        {R"("Edit ")", "files-history-action-changed"},
        {R"({"restore":1})", "files-history-action-changed"},
        {R"(["Restore"])", "files-history-action-changed"},
        {"7", "files-history-action-changed"},
        {"null", "files-history-action-changed"},
        {"true", "files-history-action-changed"},
    };
    // The provenance text is streamed on failure so the failing table row can be identified.
    for (const auto& c : cases) {
        EXPECT_STREQ(history_action_message_id(with_provenance(c.provenance)), c.id)
            << c.provenance;
    }
    using collab_types::ConflictStrategy;
    // Each of the four strategies has its own message id, with no shared fallback.
    EXPECT_STREQ(conflict_strategy_message_id(ConflictStrategy::KeepCurrent),
                 "files-strategy-keep-current");
    EXPECT_STREQ(conflict_strategy_message_id(ConflictStrategy::UseOther),
                 "files-strategy-use-other");
    EXPECT_STREQ(conflict_strategy_message_id(ConflictStrategy::KeepBoth),
                 "files-strategy-keep-both");
    EXPECT_STREQ(conflict_strategy_message_id(ConflictStrategy::Merge), "files-strategy-merge");
}

TEST(HistoryLabels, ShortIds) {
    // The simple text is lower-cased and cut to the first 8 hex digits, so "ABCDEF01-…" gives
    // "abcdef01". A version id that is not a UUID, like "v7", gives eight zeros.
    EXPECT_EQ(uuid_simple_text(uuid("ABCDEF01-2345-4678-9abc-def012345678")), "abcdef01");
    EXPECT_EQ(version_short_id("abcdef01-2345-4678-9abc-def012345678"), "abcdef01");
    EXPECT_EQ(version_short_id("v7"), "00000000");
    Bytes32 key{};
    // Byte i is 0xa0 + i, so every prefix is predictable. digest_hex shows the first 6 bytes (12
    // hex digits, a0 to a5). hash_prefix_hex shows the first 8 bytes (16 digits, a0 to a7).
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>(0xa0 + i);
    }
    EXPECT_EQ(digest_hex(key), "a0a1a2a3a4a5");
    EXPECT_EQ(hash_prefix_hex(key), "a0a1a2a3a4a5a6a7");
}

TEST(HistoryLines, EachConflictGetsALineAndOpenOnesTheirHints) {
    HistoryProjection history;
    // A truncated version list puts the "older versions" line first.
    history.versions_truncated = true;
    history.conflicts = {
        conflict("aaaaaaaa-0000-4000-8000-000000000001", true, std::nullopt),
        conflict("bbbbbbbb-0000-4000-8000-000000000002", false,
                 collab_types::ConflictStrategy::KeepBoth),
        conflict("cccccccc-0000-4000-8000-000000000003", false, std::nullopt),
    };
    // Each conflict line names the conflict by the first 8 hex digits of its id, along with its
    // version count and its state text.
    auto line = [](const char* id, const std::string& state) {
        return i18n::message_with_args("files-conflict-line",
                                       {{"conflict", id}, {"count", 2}, {"state", state}});
    };
    // The expected order is the truncation note, then the open conflict followed by its two hint
    // lines, then the resolved one naming its strategy, then the resolved one with no strategy,
    // which gets the plain "resolved" text.
    const std::vector<std::string> expected = {
        i18n::message("files-history-older"),
        line("aaaaaaaa", i18n::message("files-conflict-needs-review")),
        i18n::message("files-conflict-resolve-hint"),
        i18n::message("files-conflict-unsupported-hint"),
        line("bbbbbbbb",
             i18n::message_with_args("files-conflict-resolved-strategy",
                                     {{"strategy", i18n::message("files-strategy-keep-both")}})),
        line("cccccccc", i18n::message("files-conflict-resolved")),
    };
    EXPECT_EQ(history_lines(history), expected);
}

TEST(CurrentText, OnlyASmallRegularTextFileIsRead) {
    TempDir tmp;
    write_file(tmp / "plain.md", "# Title\nline\n");
    // These boundary cases are paired: exactly kCurrentTextLimit bytes is read, one byte more is
    // refused.
    write_file(tmp / "limit.txt", std::string(kCurrentTextLimit, 'a'));
    write_file(tmp / "over.txt", std::string(kCurrentTextLimit + 1, 'a'));
    // The embedded NUL makes this binary. In latin1.txt, the lone 0xe9 byte is not valid UTF-8.
    // Both are refused, as are the link, the folder and the missing file.
    write_file(tmp / "binary.bin", std::string("ab\0cd", 5));
    write_file(tmp / "latin1.txt", "caf\xe9\n");
    write_file(tmp / "empty.txt", "");
    std::filesystem::create_symlink(tmp / "plain.md", tmp / "link.md");
    std::filesystem::create_directory(tmp / "folder");
    ASSERT_EQ(::mkfifo((tmp / "pipe").c_str(), 0600), 0);

    EXPECT_EQ(read_current_text(tmp / "plain.md"), "# Title\nline\n");
    EXPECT_EQ(read_current_text(tmp / "limit.txt")->size(), kCurrentTextLimit);
    // An empty file gives an empty string, not an absent result.
    EXPECT_EQ(read_current_text(tmp / "empty.txt"), "");
    for (const char* refused :
         {"over.txt", "binary.bin", "latin1.txt", "link.md", "folder", "missing.txt"}) {
        EXPECT_FALSE(read_current_text(tmp / refused)) << refused;
    }
    // A named pipe without a writer is never opened for reading: the read must not block.
    auto pipe = std::async(std::launch::async, [&] { return read_current_text(tmp / "pipe"); });
    ASSERT_EQ(pipe.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_FALSE(pipe.get());
}

TEST(HistoryControl, RequestsAreWrittenToTheFileItselfByteForByte) {
    TempDir tmp;
    const auto file = tmp / "doc.md";
    write_file(file, "text");
    if (!supports_user_attributes(file)) {
        GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
    }
    const Uuid version = uuid("11111111-1111-4111-8111-111111111111");
    const Uuid conflict_id = uuid("33333333-3333-4333-8333-333333333333");

    // The request is serialised as JSON with schema_version 1. The keys appear in exactly the
    // order shown, and the UUID is in lower-case hyphenated form.
    ASSERT_TRUE(request_restore_version(file, version));
    EXPECT_EQ(attribute(file, kHistoryControlAttribute),
              R"({"schema_version":1,"operation":{"operation":"restore",)"
              R"("version_id":"11111111-1111-4111-8111-111111111111"}})");

    // The job reports the same write as its outcome; a second request replaces the first.
    EXPECT_EQ(
        resolve_conflict_job(file, conflict_id, version, collab_types::ConflictStrategy::UseOther),
        HistoryChangeOutcome::success());
    // The strategy is written by its enum name ("UseOther"). The earlier restore request is gone,
    // not merged.
    EXPECT_EQ(attribute(file, kHistoryControlAttribute),
              R"({"schema_version":1,"operation":{"operation":"resolve_conflict",)"
              R"("conflict_id":"33333333-3333-4333-8333-333333333333","strategy":"UseOther",)"
              R"("version_id":"11111111-1111-4111-8111-111111111111"}})");
    // The 4 bytes are those of "text", written above.
    EXPECT_EQ(std::filesystem::file_size(file), 4u); // the content is never touched
}

TEST(HistoryControl, LimitLinksAndFailures) {
    TempDir tmp;
    const auto file = tmp / "doc.md";
    write_file(file, "text");
    if (!supports_user_attributes(file)) {
        GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
    }
    // Exactly 1,024 bytes go through; one more is refused with the too-large text of its kind
    // and leaves the attribute as it was.
    const std::string at_limit(kHistoryControlLimit, 'x');
    // A value of exactly kHistoryControlLimit bytes is accepted as it is. The attribute then holds
    // the raw bytes, JSON or not.
    ASSERT_TRUE(write_history_control(file, at_limit, kRestoreTexts));
    EXPECT_EQ(attribute(file, kHistoryControlAttribute), at_limit);
    const std::string over(kHistoryControlLimit + 1, 'y');
    // Which too-large text is returned depends only on the texts set passed in (kRestoreTexts or
    // kResolveTexts).
    EXPECT_EQ(write_history_control(file, over, kRestoreTexts).error(),
              i18n::message("files-history-request-too-large"));
    EXPECT_EQ(write_history_control(file, over, kResolveTexts).error(),
              i18n::message("files-conflict-request-too-large"));
    // Neither refused write changed the stored value.
    EXPECT_EQ(attribute(file, kHistoryControlAttribute), at_limit);

    // A link is refused; the file it points to gets nothing.
    const auto target = tmp / "target.md";
    write_file(target, "t");
    std::filesystem::create_symlink(target, tmp / "link.md");
    const Uuid version = uuid("11111111-1111-4111-8111-111111111111");
    const auto linked = request_restore_version(tmp / "link.md", version);
    ASSERT_FALSE(linked);
    // Building the message with an empty error yields its text up to the reason. This starts-with
    // check therefore holds when the reason comes last in the message.
    const std::string prefix =
        i18n::message_with_args("files-history-restore-failed", {{"error", std::string()}});
    EXPECT_EQ(linked.error().rfind(prefix, 0), 0u) << linked.error();
    EXPECT_GT(linked.error().size(), prefix.size()); // with the system's reason
    // The link's target must stay without the attribute, proving the write did not go through the
    // link.
    EXPECT_EQ(attribute(target, kHistoryControlAttribute), "<none>");

    // The system's error text is carried in the failure.
    const auto missing = request_resolve_conflict(tmp / "missing.md", version, version,
                                                  collab_types::ConflictStrategy::Merge);
    // A missing file fails with ENOENT's system text placed in the resolve failure message.
    EXPECT_EQ(missing.error(),
              i18n::message_with_args("files-conflict-resolve-failed",
                                      {{"error", i18n::system_error_text(ENOENT)}}));
    // The job turns the same failure into a failed outcome carrying the restore failure text.
    EXPECT_EQ(restore_version_job(tmp / "missing.md", version),
              HistoryChangeOutcome::failed(i18n::message_with_args(
                  "files-history-restore-failed", {{"error", i18n::system_error_text(ENOENT)}})));
}

TEST(HistoryJobs, PreviewAndMergeReviewReadTheirAttributes) {
    TempDir tmp;
    const auto file = tmp / "doc.txt";
    write_file(file, "now\n");
    if (!supports_user_attributes(file)) {
        GTEST_SKIP() << "the temporary folder's file system keeps no user attributes";
    }
    // The version is given in upper case. Both the outcome's id and the attribute name read below
    // use the lower-case form.
    const Uuid version = uuid("1B4C7E1A-3F5D-4E2A-9C1B-7D8E9F0A1B2C");
    // Without attributes: no preview, and the review's unavailable text.
    EXPECT_EQ(history_preview_job(file, version),
              (PreviewOutcome{"1b4c7e1a-3f5d-4e2a-9c1b-7d8e9f0a1b2c", std::nullopt}));
    const MergeReviewKey key{uuid(records_fixtures::kConflict), version};
    EXPECT_EQ(merge_review_job(file, key),
              (MergeReviewOutcome{key, i18n::message("files-merge-review-unavailable")}));

    // The preview is stored under "user.morv.history-preview." followed by the version's
    // lower-case UUID.
    ASSERT_TRUE(records_fixtures::set_attr(
        file, "user.morv.history-preview.1b4c7e1a-3f5d-4e2a-9c1b-7d8e9f0a1b2c", "then\n"));
    // The merge review reads an attribute named by the conflict id, whose value is the preflight
    // projection as JSON.
    ASSERT_TRUE(records_fixtures::set_attr(
        file, std::string("user.morv.merge-preflight.") + records_fixtures::kConflict,
        records_fixtures::preflight().dump()));
    EXPECT_EQ(history_preview_job(file, version).text, "then\n");
    const auto review = merge_review_job(file, key);
    EXPECT_EQ(review.key, key);
    // The result is a variant: either an unavailable text (as above) or the parsed projection. The
    // fixture's projection reads as safe.
    ASSERT_TRUE(std::holds_alternative<collab_types::MergePreflightProjectionV1>(review.result));
    EXPECT_TRUE(std::get<collab_types::MergePreflightProjectionV1>(review.result).safe);
}
