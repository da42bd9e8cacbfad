/*
 * Tests the availability commands, the panels and the duration format against a real widget.
 * Fixture builds a temporary workspace folder, stores each item's availability record as a user
 * extended attribute, points MORV_WORKSPACE_ROOTS at the folder and only then creates the widget,
 * so the first listing already carries the records. Tests select entries, run commands through
 * run_command, and read the results from status_message, modal_panel and either the attributes on
 * disk or a FakeWriter installed with set_control_attribute_writer. When the file system refuses
 * user attributes, each Fixture-based test skips itself.
 */
#include "app/files_app.hpp"
#include "availability/availability.hpp"
#include "i18n/format.hpp"
#include "records_fixtures.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <sys/xattr.h>

#include <cerrno>
#include <map>
#include <tuple>

using namespace file_explorer;
using file_explorer::availability::availability_panel;
using file_explorer::availability::AvailabilityAction;
using file_explorer::availability::ControlAttributeWriter;
using file_explorer::availability::format_duration_ms;
using file_explorer::availability::is_eligible;
using file_explorer::availability::is_pinned_by_parent;
using file_explorer::availability::kAvailabilityControlAttribute;
using file_explorer::availability::kPinAttribute;
using file_explorer::availability::properties_panel;
using file_explorer::commands::AppCommand;
using file_explorer::folder::FileEntry;
using file_explorer::folder::GrantStatus;
using file_explorer::folder::HistoryProjection;
using file_explorer::folder::kAvailabilityAttribute;
using file_explorer::folder::MetadataProjection;
using file_explorer::folder::read_availability_projection;
using file_explorer::folder::ShareGrantProjection;
using file_explorer::folder::ShareProjection;
using file_explorer::i18n::local_date_time;
using file_explorer::panels::ConfirmKind;
using file_explorer::panels::ModalPanel;
using records_fixtures::ojson;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::write_file;

namespace {

// The texts below are the English catalog's; the language is chosen once per process, so it is
// fixed before any test asks for a message.
const bool kEnglish = [] {
    ::setenv("LC_ALL", "en_US.UTF-8", 1);
    // The lambda is called at once, so setenv runs during this file's static initialization,
    // before any test body; the returned true only gives the constant a value.
    return true;
}();

// Starts from the shared fixture record and overrides residency, transfer phase, policy and
// policy_inherited. Any residency other than "resident" or "partial" gives not_resident. The byte
// counts 4096 and 1500 are the ones the panel tests expect, as in "Stored on this device (4096
// bytes)".
ojson availability_record(const std::string& residency, const std::string& phase = "idle",
                          const std::string& policy = "automatic", bool inherited = false) {
    ojson doc = records_fixtures::availability();
    if (residency == "resident") {
        doc["residency"] = {{"state", "resident"}, {"bytes", 4096}};
    } else if (residency == "partial") {
        doc["residency"] = {{"state", "partial"}, {"resident_bytes", 1500}};
    } else {
        doc["residency"] = {{"state", "not_resident"}};
    }
    doc["transfer"]["phase"] = phase;
    doc["policy"] = policy;
    doc["policy_inherited"] = inherited;
    return doc;
}

// Parses the record's JSON text with read_availability_projection, the same reader used for the
// attribute, and reports a failure with the JSON when it does not parse. Without a record,
// availability is left untouched.
FileEntry entry_with(const std::optional<ojson>& record, bool is_dir = false) {
    FileEntry e;
    e.is_dir = is_dir;
    e.name = "item";
    e.path = "/w/item";
    if (record) {
        e.availability = read_availability_projection(record->dump());
        EXPECT_TRUE(e.availability) << record->dump();
    }
    return e;
}

// lgetxattr does not follow a symbolic link. Any error gives nullopt: an absent attribute, or a
// value longer than the 256-byte buffer, which fails with ERANGE.
std::optional<std::string> attribute(const std::filesystem::path& path, const char* name) {
    char buf[256];
    const ssize_t n = ::lgetxattr(path.c_str(), name, buf, sizeof buf);
    if (n < 0) {
        return std::nullopt;
    }
    return std::string(buf, static_cast<size_t>(n));
}

// An item without availability gets no attribute at all; dir makes a folder instead of a file with
// content.
struct Item {
    std::string name;
    std::optional<ojson> availability;
    bool dir = false;
};

// A root widget over a workspace folder whose items carry availability records. `skip` holds
// the reason when the file system refuses user attributes.
struct Fixture {
    TempDir tmp;
    std::unique_ptr<ScopedEnv> roots;
    std::unique_ptr<FileExplorerWidget> widget;
    std::string skip;

    // Files and attributes must exist before the widget is built, because the widget lists the
    // folder when it is built. If an attribute write fails, the constructor returns early and
    // leaves roots and widget null, so w() must not be used before the skip check.
    explicit Fixture(const std::vector<Item>& items) {
        const auto start = tmp / "start";
        std::filesystem::create_directories(start);
        for (const auto& item : items) {
            const auto path = start / item.name;
            if (item.dir) {
                std::filesystem::create_directories(path);
            } else {
                write_file(path, "content");
            }
            // Only items with a record need an attribute; the first refusal stops the whole setup.
            if (item.availability && !set(path, kAvailabilityAttribute, item.availability->dump()))
                return;
        }
        roots = std::make_unique<ScopedEnv>("MORV_WORKSPACE_ROOTS", start.c_str());
        widget =
            std::make_unique<FileExplorerWidget>(tmp / "config", tmp / "home", morv_ui::UserDirs());
    }
    // Also used inside a test to replace an item's record. It does not follow links, and a failure
    // records the errno text in skip.
    bool set(const std::filesystem::path& path, const char* name, const std::string& value) {
        if (::lsetxattr(path.c_str(), name, value.data(), value.size(), 0) != 0) {
            skip = std::string("user attributes refused here: ") + std::strerror(errno);
            return false;
        }
        return true;
    }
    FileExplorerWidget& w() { return *widget; }
    std::filesystem::path path(const std::string& name) const { return tmp / "start" / name; }
    // A linear search by name. A missing name adds a failure and returns e.size(), an index past
    // the end.
    size_t index(const std::string& name) const {
        const auto& e = widget->entries();
        for (size_t i = 0; i < e.size(); ++i) {
            if (e[i].name == name)
                return i;
        }
        ADD_FAILURE() << "not listed: " << name;
        return e.size();
    }
    // Selects exactly these entries (in this order, so the focus ends on the last one).
    void select(std::initializer_list<std::string> names) {
        // The selection counts later in the tests depend on this command starting from an empty
        // selection; each Click then adds one entry by its listed index.
        widget->run_command(cmd::ContextSelect{std::nullopt});
        for (const auto& n : names)
            widget->run_command(cmd::Click{index(n), true, false});
    }
    std::string status() const { return widget->status_message().value_or("<none>"); }
};

// Must come right after the Fixture is built, since an early return leaves the widget null. The
// caller supplies the semicolon.
#define SKIP_WITHOUT_ATTRIBUTES(f)                                                                 \
    if (!(f).skip.empty())                                                                         \
    GTEST_SKIP() << (f).skip

// Records every write and answers with a chosen error number per file name (0: success).
struct FakeWriter {
    // Error number per file name. operator[] inserts 0 (success) for a name not listed.
    std::map<std::string, int> answers;
    // In call order, so tests can check the order of the writes as well as their values.
    std::vector<std::tuple<std::string, std::string, std::string>> calls; // name, attr, value

    // The lambda captures this, so the FakeWriter must outlive every command the widget runs with
    // it. Errors use the system category, so the status shows the strerror text, such as
    // "Permission denied" for EACCES.
    ControlAttributeWriter fn() {
        return [this](const std::filesystem::path& path, const char* attr,
                      std::string_view value) -> std::expected<void, std::error_code> {
            const std::string name = path.filename().string();
            calls.emplace_back(name, attr, std::string(value));
            if (const int err = answers[name]; err != 0)
                return std::unexpected(std::error_code(err, std::system_category()));
            return {};
        };
    }
};

} // namespace

// The table shows these rules. KeepOffline needs an automatic policy, direct or inherited.
// UseAutomaticStorage needs a direct pin. FreeLocalSpace needs an idle file with a direct
// automatic policy and some local bytes. RetryTransfers needs an idle item that is partial or not
// resident, whatever its policy. Any other transfer phase leaves only KeepOffline.
TEST(AvailabilityEligibility, FollowsPolicyResidencyAndTransfer) {
    using A = AvailabilityAction;
    struct Case {
        const char* what;
        std::optional<ojson> record;
        bool dir;
        bool keep, automatic, free, retry;
    } cases[] = {
        {"no record", std::nullopt, false, false, false, false, false},
        {"automatic resident file", availability_record("resident"), false, true, false, true,
         false},
        {"automatic partial file", availability_record("partial"), false, true, false, true, true},
        {"automatic file not stored", availability_record("not_resident"), false, true, false,
         false, true},
        {"pinned directly", availability_record("resident", "idle", "pinned"), false, false, true,
         false, false},
        {"pinned by the parent", availability_record("partial", "idle", "pinned", true), false,
         false, false, false, true},
        {"automatic through the parent", availability_record("resident", "idle", "automatic", true),
         false, true, false, false, false},
        {"automatic resident folder", availability_record("resident"), true, true, false, false,
         false},
        {"still downloading", availability_record("partial", "downloading"), false, true, false,
         false, false},
        {"queued, not stored", availability_record("not_resident", "queued"), false, true, false,
         false, false},
        {"verifying", availability_record("resident", "verifying"), false, true, false, false,
         false},
    };
    // is_pinned_by_parent is expected true only for the case whose text is "pinned by the parent".
    for (const auto& c : cases) {
        const FileEntry e = entry_with(c.record, c.dir);
        EXPECT_EQ(is_eligible(A::KeepOffline, e), c.keep) << c.what;
        EXPECT_EQ(is_eligible(A::UseAutomaticStorage, e), c.automatic) << c.what;
        EXPECT_EQ(is_eligible(A::FreeLocalSpace, e), c.free) << c.what;
        EXPECT_EQ(is_eligible(A::RetryTransfers, e), c.retry) << c.what;
        EXPECT_EQ(is_pinned_by_parent(e), std::string_view(c.what) == "pinned by the parent")
            << c.what;
    }
}

// Of the four items, only a.txt and c.txt have an automatic policy of their own. b.txt's pin is
// inherited and plain.txt has no record, so the count is 2 and neither of those two gets a pin
// attribute.
TEST(AvailabilityCommands, OfflinePolicyIsWrittenOnEligibleItemsOnly) {
    Fixture f({{"a.txt", availability_record("resident")},
               {"b.txt", availability_record("partial", "idle", "pinned", true)},
               {"c.txt", availability_record("not_resident")},
               {"plain.txt", std::nullopt}});
    SKIP_WITHOUT_ATTRIBUTES(f);
    f.select({"a.txt", "b.txt", "c.txt", "plain.txt"});
    EXPECT_TRUE(f.w().run_command(cmd::KeepOffline{}));
    EXPECT_EQ(f.status(), "Keeping 2 items offline");
    EXPECT_EQ(attribute(f.path("a.txt"), kPinAttribute), "pinned");
    EXPECT_EQ(attribute(f.path("c.txt"), kPinAttribute), "pinned");
    EXPECT_EQ(attribute(f.path("b.txt"), kPinAttribute), std::nullopt);
    EXPECT_EQ(attribute(f.path("plain.txt"), kPinAttribute), std::nullopt);
    EXPECT_EQ(f.w().selection().count(), 4u); // the refresh kept the selection

    // A pin that comes from the parent folder cannot be lifted here.
    f.select({"b.txt"});
    // b.txt alone is not eligible, so the status explains why and nothing is written.
    f.w().run_command(cmd::UseAutomaticStorage{});
    EXPECT_EQ(f.status(), "The selected items are kept offline by their parent folder");
    EXPECT_EQ(attribute(f.path("b.txt"), kPinAttribute), std::nullopt);

    // Once the layer reports the direct pin, it can be lifted.
    ASSERT_TRUE(f.set(f.path("a.txt"), kAvailabilityAttribute,
                      availability_record("resident", "idle", "pinned").dump()));
    // Writing the pin attribute does not change the record the widget holds; only the replaced
    // record, reread here, makes a.txt directly pinned.
    f.w().refresh_keeping_selection();
    f.select({"a.txt", "b.txt"});
    f.w().run_command(cmd::UseAutomaticStorage{});
    // Only a.txt qualifies of the two, hence the singular "1 item".
    EXPECT_EQ(f.status(), "Using automatic storage for 1 item");
    EXPECT_EQ(attribute(f.path("a.txt"), kPinAttribute), "automatic");
}

// For FreeLocalSpace, the folder, the pinned file and the downloading file are all excluded, which
// leaves evictable.txt. For RetryTransfers, only the idle, non-resident remote.txt qualifies.
TEST(AvailabilityCommands, RequestsWriteTheControlAttributeOfEligibleItems) {
    Fixture f({{"dir", availability_record("resident"), true},
               {"evictable.txt", availability_record("resident")},
               {"pinned.txt", availability_record("resident", "idle", "pinned")},
               {"loading.txt", availability_record("partial", "downloading")},
               {"remote.txt", availability_record("not_resident")}});
    SKIP_WITHOUT_ATTRIBUTES(f);
    f.select({"dir", "evictable.txt", "pinned.txt", "loading.txt"});
    f.w().run_command(cmd::FreeLocalSpace{});
    EXPECT_EQ(f.status(), "Freeing local space for 1 item…");
    // A plain eviction that succeeds opens no confirmation panel.
    EXPECT_FALSE(f.w().modal_panel());
    EXPECT_EQ(attribute(f.path("evictable.txt"), kAvailabilityControlAttribute), "evict");
    for (const char* name : {"dir", "pinned.txt", "loading.txt"})
        EXPECT_EQ(attribute(f.path(name), kAvailabilityControlAttribute), std::nullopt) << name;

    f.select({"evictable.txt", "loading.txt", "remote.txt"});
    f.w().run_command(cmd::RetryTransfers{});
    EXPECT_EQ(f.status(), "Retrying 1 transfer…");
    EXPECT_EQ(attribute(f.path("remote.txt"), kAvailabilityControlAttribute), "retry");
    EXPECT_EQ(attribute(f.path("loading.txt"), kAvailabilityControlAttribute), std::nullopt);
}

// The FakeWriter would record any write, so an empty calls list proves that nothing was attempted
// for any of the three commands.
TEST(AvailabilityCommands, NothingEligibleWritesNothingAndSaysWhy) {
    Fixture f({{"pinned.txt", availability_record("resident", "idle", "pinned")},
               {"inherited.txt", availability_record("resident", "idle", "pinned", true)},
               {"plain.txt", std::nullopt}});
    SKIP_WITHOUT_ATTRIBUTES(f);
    FakeWriter writer;
    f.w().set_control_attribute_writer(writer.fn());
    struct Case {
        AppCommand command;
        const char* status;
    } cases[] = {
        {cmd::KeepOffline{}, "The selected items are already kept offline"},
        {cmd::FreeLocalSpace{}, "No selected item has local space to free"},
        {cmd::RetryTransfers{}, "No selected item has a transfer to retry"},
    };
    f.select({"pinned.txt", "inherited.txt", "plain.txt"});
    for (auto& c : cases) {
        // A command with nothing to act on still counts as run and returns true.
        EXPECT_TRUE(f.w().run_command(c.command));
        EXPECT_EQ(f.status(), c.status);
    }
    EXPECT_TRUE(writer.calls.empty());
    EXPECT_FALSE(f.w().modal_panel());
}

// EBUSY from a plain eviction means the item needs confirmation, and its path goes into a
// DestructiveEviction panel. Any other error is listed in the status, which then takes precedence
// over the confirmation text, but the busy paths still get a panel. With EACCES on a.txt and EBUSY
// on b.txt, the status shows a.txt's error and the panel carries b.txt. With two non-busy errors,
// no panel opens.
TEST(AvailabilityCommands, EvictionStatusPrecedenceAndConfirmation) {
    struct Case {
        int a, b; // what the writes on a.txt and b.txt answer
        std::string status;
        std::vector<std::string> confirm; // paths the confirmation carries; none: no panel
    } cases[] = {
        {0, 0, "Freeing local space for 2 items…", {}},
        {0, EBUSY, "Some items need confirmation before their local copy is removed", {"b.txt"}},
        {EBUSY,
         EBUSY,
         "Some items need confirmation before their local copy is removed",
         {"a.txt", "b.txt"}},
        {EACCES, EBUSY, "Could not free local space: {a}: Permission denied", {"b.txt"}},
        {EACCES,
         EROFS,
         "Could not free local space: {a}: Permission denied; {b}: Read-only file system",
         {}},
    };
    for (const auto& c : cases) {
        Fixture f({{"a.txt", availability_record("resident")},
                   {"b.txt", availability_record("partial")}});
        SKIP_WITHOUT_ATTRIBUTES(f);
        FakeWriter writer;
        writer.answers = {{"a.txt", c.a}, {"b.txt", c.b}};
        f.w().set_control_attribute_writer(writer.fn());
        f.select({"a.txt", "b.txt"});
        EXPECT_TRUE(f.w().run_command(cmd::FreeLocalSpace{}));

        std::string status = c.status;
        // The expected paths depend on the temporary folder, so the 3-character placeholders are
        // replaced with the full paths here.
        for (auto [key, name] : {std::pair{"{a}", "a.txt"}, std::pair{"{b}", "b.txt"}}) {
            if (auto at = status.find(key); at != std::string::npos)
                status.replace(at, 3, f.path(name).string());
        }
        EXPECT_EQ(f.status(), status);
        using Call = std::tuple<std::string, std::string, std::string>;
        // Both items are written in selection order in every case, so a failure on a.txt never
        // stops the write on b.txt.
        EXPECT_EQ(writer.calls,
                  (std::vector<Call>{{"a.txt", kAvailabilityControlAttribute, "evict"},
                                     {"b.txt", kAvailabilityControlAttribute, "evict"}}));
        if (c.confirm.empty()) {
            EXPECT_FALSE(f.w().modal_panel()) << status;
            continue;
        }
        ASSERT_TRUE(f.w().modal_panel()) << status;
        const ModalPanel& panel = *f.w().modal_panel();
        EXPECT_EQ(panel.confirm, ConfirmKind::DestructiveEviction);
        std::vector<std::string> expected;
        for (const auto& name : c.confirm)
            expected.push_back(f.path(name).string());
        EXPECT_EQ(panel.confirm_paths, expected);
        EXPECT_EQ(panel.title, "Remove Local Copies?");
        // The summary counts only the paths that need confirmation, for example "1 selected" when
        // only b.txt is busy.
        EXPECT_EQ(panel.lines.size(), 3u);
        EXPECT_NE(panel.summary.find(std::to_string(c.confirm.size()) + " selected"),
                  std::string::npos)
            << panel.summary;
        // The widget keeps keyboard focus while the panel is open.
        EXPECT_TRUE(f.w().has_focus());
    }
}

// Here the real writer is used. EvictDestructive takes explicit paths, not the selection.
TEST(AvailabilityCommands, ConfirmedEvictionWritesEachPathAndNeverFollowsLinks) {
    Fixture f({{"a.txt", availability_record("resident")}, {"target.txt", std::nullopt}});
    SKIP_WITHOUT_ATTRIBUTES(f);
    std::filesystem::create_symlink(f.path("target.txt"), f.path("link"));
    f.w().run_command(cmd::EvictDestructive{{f.path("a.txt")}});
    EXPECT_EQ(f.status(), "Destructive local removal started for 1 item.");
    EXPECT_EQ(attribute(f.path("a.txt"), kAvailabilityControlAttribute), "evict-destructive");

    f.w().run_command(cmd::EvictDestructive{{f.path("link")}});
    // A prefix check (rfind at 0), because the error text after the path depends on the file
    // system.
    EXPECT_EQ(f.status().rfind("Could not free local space: " + f.path("link").string() + ": ", 0),
              0u)
        << f.status();
    // The write on the link failed and was not passed on to the file it points to.
    EXPECT_EQ(attribute(f.path("target.txt"), kAvailabilityControlAttribute), std::nullopt);
}

// EBUSY asks for confirmation only in a plain FreeLocalSpace. Retry, destructive eviction and
// KeepOffline report it like any other error, joining the errors with "; " in selection order.
TEST(AvailabilityCommands, BusyIsAnOrdinaryErrorOutsidePlainEviction) {
    Fixture f({{"a.txt", availability_record("not_resident")},
               {"b.txt", availability_record("partial")}});
    SKIP_WITHOUT_ATTRIBUTES(f);
    FakeWriter writer;
    writer.answers = {{"a.txt", EBUSY}, {"b.txt", EPERM}};
    f.w().set_control_attribute_writer(writer.fn());
    const std::string a = f.path("a.txt").string();
    const std::string b = f.path("b.txt").string();

    f.select({"a.txt", "b.txt"});
    f.w().run_command(cmd::RetryTransfers{});
    EXPECT_EQ(f.status(), "Could not retry transfers: " + a + ": Device or resource busy; " + b +
                              ": Operation not permitted");
    f.w().run_command(cmd::EvictDestructive{{f.path("a.txt")}});
    EXPECT_EQ(f.status(), "Could not free local space: " + a + ": Device or resource busy");
    f.w().run_command(cmd::KeepOffline{});
    EXPECT_EQ(f.status(), "Could not change offline availability: " + a +
                              ": Device or resource busy; " + b + ": Operation not permitted");
    EXPECT_FALSE(f.w().modal_panel());
    // Five writes: retry on a and b, the destructive eviction on a, then the pins on a and b.
    ASSERT_EQ(writer.calls.size(), 5u);
    EXPECT_EQ(writer.calls[2],
              std::make_tuple(std::string("a.txt"), std::string(kAvailabilityControlAttribute),
                              std::string("evict-destructive")));
    EXPECT_EQ(writer.calls[4], std::make_tuple(std::string("b.txt"), std::string(kPinAttribute),
                                               std::string("pinned")));
}

// Values are truncated, never rounded: 999 ms is 0:00. From one hour the format is H:MM:SS, and
// hours have no cap. For example, 3'845'999 ms gives 3845 s, which is 1 h 4 min 5 s, shown as
// "1:04:05".
TEST(AvailabilityPanels, DurationsAreTruncated) {
    struct Case {
        uint64_t ms;
        const char* text;
    } cases[] = {{0, "0:00"},
                 {999, "0:00"},
                 {245'000, "4:05"},
                 {3'599'999, "59:59"},
                 {3'600'000, "1:00:00"},
                 {3'845'999, "1:04:05"},
                 {360'000'000, "100:00:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(format_duration_ms(c.ms), c.text) << c.ms;
}

// The expected lines show how values are derived. The hash is shown as its first 8 bytes in
// lowercase hex. Only the two Active grants of the five are counted. Only the two Open conflicts
// of the three are counted. The location is the parent folder relative to the given root "/w",
// written as "~/films".
TEST(AvailabilityPanels, PropertiesLinesOfACollaborativeFile) {
    FileEntry e;
    e.name = "clip.mp4";
    e.path = "/w/films/clip.mp4";
    e.size = 2000;
    e.mime = "video/mp4";
    e.record_id = *morv_base::parse_uuid(records_fixtures::kRecord);
    e.content_hash = std::array<uint8_t, 32>{0xAB, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xFF, 0x99};
    e.metadata = MetadataProjection{};
    auto& p = e.metadata->properties;
    p.image_width = 1280;
    p.image_height = 720;
    p.duration_ms = 245'000;
    p.page_count = 3;
    p.codec = "h264";
    p.container = "mp4";
    // The partial residency gives the line "partly local (1500 bytes)".
    e.availability = read_availability_projection(availability_record("partial").dump());
    e.share = ShareProjection{};
    for (auto status : {GrantStatus::Active, GrantStatus::Revoked, GrantStatus::Expired,
                        GrantStatus::Exhausted, GrantStatus::Active}) {
        ShareGrantProjection g;
        g.status = status;
        e.share->grants.push_back(g);
    }
    e.history = HistoryProjection{};
    e.history->total_versions = 7;
    for (auto status : {collab_types::ConflictStatus::Open, collab_types::ConflictStatus::Resolved,
                        collab_types::ConflictStatus::Open}) {
        collab_types::FileConflictV1 c;
        c.status = status;
        e.history->conflicts.push_back(c);
    }

    const ModalPanel panel = properties_panel(e, std::filesystem::path("/w"));
    EXPECT_EQ(panel.title, "Properties of “clip.mp4”");
    EXPECT_EQ(panel.summary, "Details of this collaborative file");
    EXPECT_FALSE(panel.confirm);
    const std::vector<std::string> expected = {
        "Type: video/mp4",
        "Location: ~/films",
        "Size: " + i18n::size_text(e.is_dir, e.size),
        "Modified: unknown",
        "Collaborative record: " + records_fixtures::kRecord,
        "Content: ab010203040506ff",
        "Dimensions: 1280 × 720 px",
        "Duration: 4:05",
        "Pages: 3",
        "Codec: h264",
        "Container: mp4",
        "On this device: partly local (1500 bytes)",
        "Sharing: 2 active grants",
        "History: 7 versions, 2 open conflicts",
    };
    EXPECT_EQ(panel.lines, expected);
}

// With no root, the location is the absolute parent "/". Without metadata, availability, share or
// history, only the four fixed lines remain, and a folder's type is shown as "Folder", not its
// mime type.
TEST(AvailabilityPanels, PropertiesOfAPlainFolderHaveOnlyTheFixedLines) {
    FileEntry e;
    e.is_dir = true;
    e.name = "top";
    e.path = "/top";
    e.mime = "inode/directory";
    e.modified = local_date_time(1'700'000'000, 0);
    const ModalPanel panel = properties_panel(e, std::nullopt);
    EXPECT_EQ(panel.summary, "Details of this item");
    const std::vector<std::string> expected = {"Type: Folder", "Location: /",
                                               "Size: " + i18n::size_text(e.is_dir, e.size),
                                               "Modified: " + i18n::modified_text(e.modified)};
    EXPECT_EQ(panel.lines, expected);
    EXPECT_EQ(i18n::size_text(e.is_dir, e.size), "—");
}

// The summary follows residency. The lines are the policy, the replicas and the transfer, and a
// recorded last_error replaces "Transfer: phase". The "2 reachable, 1 durable replica" text comes
// from the shared fixture's replicas, and an unknown replica state reads "Replicas not yet
// verified".
TEST(AvailabilityPanels, AvailabilityLines) {
    ojson failed = availability_record("partial", "idle", "pinned", true);
    failed["transfer"]["last_error"] = "disk full";
    failed["transfer"]["last_error_at_ms"] = 5;
    failed["replicas"] = {{"state", "unknown"}};
    struct Case {
        ojson record;
        std::string summary;
        std::vector<std::string> lines;
    } cases[] = {
        {availability_record("resident"),
         "Stored on this device (4096 bytes)",
         {"Automatic storage", "2 reachable, 1 durable replica", "Transfer: idle"}},
        {availability_record("not_resident", "downloading", "pinned"),
         "Not stored on this device",
         {"Kept offline", "2 reachable, 1 durable replica", "Transfer: downloading"}},
        {failed,
         "Partly stored on this device (1500 bytes)",
         {"Kept offline by a parent folder", "Replicas not yet verified", "disk full"}},
    };
    for (const auto& c : cases) {
        FileEntry e = entry_with(c.record);
        const auto panel = availability_panel(e);
        ASSERT_TRUE(panel) << c.record.dump();
        EXPECT_EQ(panel->title, "Availability of “item”");
        EXPECT_EQ(panel->summary, c.summary);
        EXPECT_EQ(panel->lines, c.lines);
        EXPECT_FALSE(panel->confirm);
    }
    // An entry without an availability record has no availability panel.
    EXPECT_FALSE(availability_panel(entry_with(std::nullopt)));
}

// The focused entry is the last one clicked in select, so after selecting plain.txt and then
// a.txt, the panels describe a.txt.
TEST(AvailabilityCommands, PanelsOpenForTheFocusedEntryOnly) {
    Fixture f({{"a.txt", availability_record("resident")}, {"plain.txt", std::nullopt}});
    SKIP_WITHOUT_ATTRIBUTES(f);
    // No focus: nothing opens, and the command still counts as run.
    EXPECT_TRUE(f.w().run_command(cmd::ShowProperties{}));
    EXPECT_TRUE(f.w().run_command(cmd::ShowAvailability{}));
    EXPECT_FALSE(f.w().modal_panel());

    f.select({"plain.txt"});
    EXPECT_TRUE(f.w().run_command(cmd::ShowAvailability{}));
    EXPECT_FALSE(f.w().modal_panel()); // no availability record

    f.select({"plain.txt", "a.txt"}); // focus on a.txt
    f.w().run_command(cmd::ShowAvailability{});
    ASSERT_TRUE(f.w().modal_panel());
    EXPECT_EQ(f.w().modal_panel()->title, "Availability of “a.txt”");
    // The properties panel replaces the open availability panel.
    f.w().run_command(cmd::ShowProperties{});
    ASSERT_TRUE(f.w().modal_panel());
    EXPECT_EQ(f.w().modal_panel()->title, "Properties of “a.txt”");
    EXPECT_NE(std::find(f.w().modal_panel()->lines.begin(), f.w().modal_panel()->lines.end(),
                        "On this device: local (4096 bytes)"),
              f.w().modal_panel()->lines.end());
    // The panels are expected to leave the widget's structure marked as changed.
    EXPECT_TRUE(f.w().take_structure_dirty());
}
