// The sharing commands of the window, end to end: the panel of the focused file, the guards of
// the share jobs in their order, and a job's outcome coming back from a scripted share service
// to the status line, the clipboard and the re-read share record.
#include "menus/open_menus.hpp"
#include "root_fixture.hpp"
#include "sharing/people_fixture.hpp"
#include "sharing/scripted_peer.hpp"
#include "sharing/share_requests.hpp"

#include <morv_ui/context_menu.hpp>
#include <morv_ui/desktop.hpp>

#include <latch>
#include <sys/xattr.h>
#include <thread>

using namespace root_test;
using namespace file_explorer;
using file_explorer::commands::AppCommand;
using file_explorer::folder::FileEntry;
using file_explorer::folder::GrantStatus;
using file_explorer::folder::PersonKey;
using file_explorer::folder::ShareExpiryChoice;
using file_explorer::folder::ShareOptions;
using file_explorer::folder::ShareUses;
using file_explorer::jobs::ShareJobKind;
using file_explorer::jobs::ShareJobOutcome;
using share_test::reply_bytes;
using share_test::ScriptedPeer;
using sharing::ShareRequest;
using sharing::ShareResponse;

namespace {

// The raw bytes stored as the record id attribute of doc.txt and expected back in the request the
// service receives.
const std::array<uint8_t, 16> kRecord = {0x0b, 0x4c, 0x7e, 0x1a, 0x3f, 0x5d, 0x4e, 0x2a,
                                         0x9c, 0x1b, 0x7d, 0x8e, 0x9f, 0x0a, 0x1b, 0x2c};
// The id of the one grant in share_record, whose textual form there has every byte 07; the revoke
// item of the context menu is expected to carry this value.
const std::array<uint8_t, 16> kGrant = {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7};

// Fails the test with the attribute name and the system error text; the temporary directory's file
// system must accept user extended attributes.
void set_attr(const fs::path& path, const char* name, std::string_view value) {
    ASSERT_EQ(::setxattr(path.c_str(), name, value.data(), value.size(), 0), 0)
        << name << ": " << std::strerror(errno);
}

// One bearer-link grant whose status is the only part that varies; the end-to-end test rewrites it
// to show that the window reads the record again after an outcome.
std::string share_record(std::string_view status) {
    return R"({"schema_version":1,"record_id":"rec","observed_at_ms":1,"grants":[)"
           R"({"grant_id":"07070707-0707-0707-0707-070707070707","subject":{"kind":"bearer_link"},)"
           R"("permission":"View","expires_at_ms":null,"revoked":false,"expired":false,)"
           R"("used":false,"exhausted":false,"status":")" +
           std::string(status) + R"(","redemptions":0,"max_redemptions":null}]})";
}

// A workspace with one collaborative file "doc.txt" (record id and share record) and one
// plain file "plain.txt"; the workspace root names the share service's socket.
struct ShareRoot {
    // Declared before the environment variable below so the directory it names exists first.
    TempDir people_dir;
    // Points the trusted identities at people.json, which the constructor writes before it builds
    // the window again.
    ScopedEnv identities_env{"MORV_TRUSTED_IDENTITIES", (people_dir / "people.json").c_str()};
    RootFixture root{"doc.txt", "plain.txt"};
    // The socket lies inside the fixture's temporary directory; nothing listens there unless a
    // test starts a ScriptedPeer on it.
    std::string socket = (root.tmp / "share.sock").string();

    // With with_control false no share-control attribute is written, so the window finds no share
    // service; the guard cases rely on this for the unavailable status.
    explicit ShareRoot(bool with_control = true) {
        // Ada has two devices (11 and 12) and Bob none, which the tests use as a reachable and an
        // unreachable person.
        write_file(people_dir / "people.json",
                   share_test::identities_json(
                       {{1, "Ada", {{11, "Laptop"}, {12, "Phone"}}}, {2, "Bob", {}}}));
        if (with_control) {
            // The attribute on the workspace start directory holds the socket path that share jobs
            // connect to.
            set_attr(root.start(), "user.morv.share-control", socket);
        }
        const fs::path doc = root.start() / "doc.txt";
        // The record id is raw bytes with no terminator, so the view is given its size instead of
        // being read up to a NUL.
        set_attr(doc, "user.morv.record-id",
                 std::string_view(reinterpret_cast<const char*>(kRecord.data()), kRecord.size()));
        set_attr(doc, "user.morv.share", share_record("active"));
        // Build the window again so that it reads the identities and lists the attributes.
        root.widget = std::make_unique<FileExplorerWidget>(root.tmp / "config", root.tmp / "home",
                                                           morv_ui::UserDirs(), root.clock);
    }
    FileExplorerWidget& w() { return root.w(); }

    // Polls at most 5,000 times with 1 ms sleeps, about five seconds, sleeping only while a job is
    // still pending; at the limit it returns quietly and the status check that follows fails.
    void poll_until_done() {
        for (int i = 0; i < 5000 && w().jobs().pending_share_target(); ++i) {
            w().poll_jobs();
            if (w().jobs().pending_share_target()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    }
};

} // namespace

// A panel opens only for a focused entry, and a file without a share record still gets a panel,
// with the not-shared line instead of grants.
TEST(ShareCommands, SharingPanelOfTheFocusedFile) {
    ShareRoot r;
    r.w().run_command(cmd::ShowSharing{});
    EXPECT_FALSE(r.w().modal_panel()) << "nothing without a focused entry";

    r.root.select({"doc.txt"});
    r.w().run_command(cmd::ShowSharing{});
    ASSERT_TRUE(r.w().modal_panel());
    EXPECT_EQ(r.w().modal_panel()->title, msg("files-sharing-title", {{"name", "doc.txt"}}));
    EXPECT_EQ(r.w().modal_panel()->summary, msg("files-sharing-summary", {{"count", 1}}));
    ASSERT_EQ(r.w().modal_panel()->lines.size(), 1u);
    EXPECT_TRUE(r.w().has_focus());

    r.root.select({"plain.txt"});
    r.w().run_command(cmd::ShowSharing{});
    EXPECT_EQ(r.w().modal_panel()->lines, std::vector{msg("files-not-shared")});
}

// The cases fix the order of the guards: a missing selection is reported first (even for an
// unknown person), then a missing share service or record id (both with the same status), and only
// then an unreachable recipient.
TEST(ShareCommands, GuardsInOrder) {
    const PersonKey ada = share_test::person_key(1);
    const PersonKey bob = share_test::person_key(2);
    const PersonKey stranger = share_test::person_key(3);
    struct Case {
        const char* name;
        AppCommand command;
        const char* select; // nullptr: nothing selected
        bool with_control;
        const char* status;
    };
    // A revoke with nothing selected asks for a shared file, while the other commands ask for a
    // collaborative one.
    const std::vector<Case> cases = {
        {"link, nothing selected", cmd::CreateOneUseLink{}, nullptr, true,
         "files-select-collaborative-file"},
        {"revoke, nothing selected", cmd::RevokeShare{kGrant}, nullptr, true,
         "files-select-shared-file"},
        {"person, nothing selected, unknown person", cmd::ShareWithPerson{stranger}, nullptr, true,
         "files-select-collaborative-file"},
        {"link, no share service", cmd::CreateOneUseLink{}, "doc.txt", false,
         "files-sharing-unavailable"},
        {"revoke, no share service", cmd::RevokeShare{kGrant}, "doc.txt", false,
         "files-sharing-unavailable"},
        {"link, no record id", cmd::CreateOneUseLink{}, "plain.txt", true,
         "files-sharing-unavailable"},
        {"options, no record id", cmd::ShareWithOptions{}, "plain.txt", true,
         "files-sharing-unavailable"},
        {"person, no record id and unknown", cmd::ShareWithPerson{stranger}, "plain.txt", true,
         "files-sharing-unavailable"},
        {"person unknown", cmd::ShareWithPerson{stranger}, "doc.txt", true,
         "files-share-recipient-unreachable"},
        {"person without devices", cmd::ShareWithPerson{bob}, "doc.txt", true,
         "files-share-recipient-unreachable"},
    };
    for (const auto& c : cases) {
        // A new fixture per case, because with_control changes what the window reads when it is
        // built and an earlier command could leave state behind.
        ShareRoot r(c.with_control);
        if (c.select) {
            r.root.select({c.select});
        }
        r.w().run_command(c.command);
        EXPECT_EQ(r.root.status(), msg(c.status)) << c.name;
        // Every guard must stop the command before a job starts, so no case may leave one pending.
        EXPECT_FALSE(r.w().jobs().pending_share_target()) << c.name;
    }
    // With the person known and reachable the job starts (and fails: no service listens).
    ShareRoot r;
    r.root.select({"doc.txt"});
    r.w().run_command(cmd::ShareWithPerson{ada});
    EXPECT_EQ(r.root.status(), msg("files-share-with-progress", {{"person", "Ada"}}));
    EXPECT_TRUE(r.w().jobs().pending_share_target());
    r.poll_until_done();
    // The message is built with an empty error and searched for in the status, so whatever error
    // detail the failed connect produced still matches.
    EXPECT_NE(r.root.status().find(msg("files-share-unavailable-error", {{"error", ""}})),
              std::string::npos)
        << r.root.status();
}

TEST(ShareCommands, ASecondShareWaitsForTheFirst) {
    ShareRoot r;
    r.root.select({"doc.txt"});
    std::latch release(1);
    // The job blocks on the latch, so the share slot stays busy while the commands below are run.
    ASSERT_TRUE(r.w().jobs().start_share(ShareJobKind::Options, r.root.start() / "doc.txt", [&] {
        release.wait();
        return ShareJobOutcome::failure("first");
    }));
    // Pending comes before every other guard, even with nothing selected.
    r.w().run_command(cmd::CreateOneUseLink{});
    // A link command and a change command get different pending messages.
    EXPECT_EQ(r.root.status(), msg("files-share-link-pending"));
    r.root.select({});
    r.w().run_command(cmd::RevokeShare{kGrant});
    EXPECT_EQ(r.root.status(), msg("files-share-change-pending"));
    // The job is released only now, keeping it pending for both commands; without this the poll
    // below would run to its limit.
    release.count_down();
    r.poll_until_done();
    // The failure text of the job reaches the status line unchanged.
    EXPECT_EQ(r.root.status(), "first");
}

TEST(ShareCommands, OneUseLinkEndToEnd) {
    ShareRoot r;
    ScriptedPeer peer(r.socket, reply_bytes({ShareResponse::Link{"https://share.example/once"}}));
    r.root.select({"doc.txt"});
    // The service revokes nothing here, but the record on disk changes meanwhile: the window
    // must show the new record after the outcome.
    set_attr(r.root.start() / "doc.txt", "user.morv.share", share_record("exhausted"));
    r.w().run_command(cmd::CreateOneUseLink{});
    EXPECT_EQ(r.root.status(), msg("files-creating-one-use-link"));
    r.poll_until_done();
    EXPECT_EQ(r.root.status(), msg("files-link-copied"));
    // A link outcome goes to the clipboard as well as to the status line.
    EXPECT_EQ(morv_ui::text_selection::clipboard_text(), "https://share.example/once");
    const FileEntry& doc = r.w().entries()[r.root.index_of("doc.txt")];
    ASSERT_TRUE(doc.share.has_value());
    EXPECT_EQ(doc.share->grants.at(0).status, GrantStatus::Exhausted);

    peer.stop();
    // The request is decoded exactly, so the peer must have received one whole body with nothing
    // after it.
    auto sent = sharing::decode_message_exact<ShareRequest>(peer.request());
    ASSERT_TRUE(sent);
    const auto& link = std::get<ShareRequest::Link>(sent->value);
    EXPECT_EQ(link.record_id, kRecord);
    // A one-use link is sent with a use limit of 1.
    EXPECT_EQ(link.max_uses, 1u);
}

TEST(ShareCommands, OutcomesOfGrantsAndRevocations) {
    const PersonKey ada = share_test::person_key(1);
    struct Case {
        const char* name;
        AppCommand command;
        ShareResponse reply;
        std::string progress;
        std::string status;
    };
    // The options case shares with Ada by name, with no expiry and unlimited uses, and adds one
    // key of its own.
    ShareOptions named;
    named.link = false;
    named.person_key = ada;
    named.expiry = ShareExpiryChoice::Never;
    named.uses = {ShareUses::Kind::Unlimited, 0};
    // A link answering a revoke is an outcome of the wrong kind and gets its own status instead of
    // the link-copied path.
    const std::vector<Case> cases = {
        {"person, delivered",
         cmd::ShareWithPerson{ada},
         {ShareResponse::Granted{{}, ada, 0, {}, {}, true}},
         msg("files-share-with-progress", {{"person", "Ada"}}),
         msg("files-share-created-delivered", {{"person", "Ada"}})},
        {"options, pending",
         cmd::ShareWithOptions{{share_test::person_key(11)}, named},
         {ShareResponse::Granted{{}, ada, 0, {}, {}, false}},
         msg("files-share-creating"),
         msg("files-share-created-pending", {{"person", "Ada"}})},
        {"revoked",
         cmd::RevokeShare{kGrant},
         {ShareResponse::Revoked{kGrant, true}},
         msg("files-revoking-access"),
         msg("files-access-revoked")},
        {"already inactive",
         cmd::RevokeShare{kGrant},
         {ShareResponse::Revoked{kGrant, false}},
         msg("files-revoking-access"),
         msg("files-share-inactive")},
        {"a link for a revoke",
         cmd::RevokeShare{kGrant},
         {ShareResponse::Link{"https://share.example/unexpected"}},
         msg("files-revoking-access"),
         msg("files-share-wrong-response")},
        {"refused",
         cmd::RevokeShare{kGrant},
         {ShareResponse::Refused{sharing::ShareRefusalCode::LimitReached}},
         msg("files-revoking-access"),
         msg("files-share-refused", {{"code", "LimitReached"}})},
    };
    for (const auto& c : cases) {
        ShareRoot r;
        // The clipboard is seeded so that each case can show that a grant or revoke outcome leaves
        // it alone.
        morv_ui::text_selection::clipboard_copy("before");
        ScriptedPeer peer(r.socket, reply_bytes(c.reply));
        r.root.select({"doc.txt"});
        r.w().run_command(c.command);
        // The progress status is set by run_command itself, before any poll delivers the reply.
        EXPECT_EQ(r.root.status(), c.progress) << c.name;
        r.poll_until_done();
        EXPECT_EQ(r.root.status(), c.status) << c.name;
        EXPECT_EQ(morv_ui::text_selection::clipboard_text(), "before") << c.name;
        // stop() joins the peer's thread, so request() holds the whole body it read.
        peer.stop();
        auto sent = sharing::decode_message_exact<ShareRequest>(peer.request());
        ASSERT_TRUE(sent) << c.name;
        if (const auto* grant = std::get_if<ShareRequest::Grant>(&sent->value)) {
            // Ada's two certified devices receive the grant.
            EXPECT_EQ(grant->person, ada) << c.name;
            EXPECT_EQ(grant->recipients.size(), c.command.index() == 62 ? 2u : 1u) << c.name;
        } else {
            EXPECT_EQ(std::get<ShareRequest::Revoke>(sent->value).grant_id, kGrant) << c.name;
        }
    }
}

TEST(ShareCommands, ContextMenuSharingItems) {
    const PersonKey ada = share_test::person_key(1);
    const auto labels_and_commands = [](const std::vector<CommandMenuItem>& items) {
        std::vector<std::pair<std::string, std::optional<AppCommand>>> out;
        for (const auto& item : items) {
            if (!item.separator) {
                out.emplace_back(item.label, item.command);
            }
        }
        return out;
    };
    // Returns the index of the first item with the label, or items.size() after recording a
    // failure, so one missing label does not end the remaining checks.
    const auto position = [](const auto& items, const std::string& label) {
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].first == label) {
                return i;
            }
        }
        ADD_FAILURE() << "no item " << label;
        return items.size();
    };
    {
        ShareRoot r;
        r.root.select({"doc.txt"});
        const auto items = labels_and_commands(r.w().context_menu_items());
        const size_t properties = position(items, msg("files-menu-properties"));
        // Guards the fixed offsets read below: the sharing items follow the properties item in one
        // block reaching at least 23 places past it.
        ASSERT_LT(properties + 23, items.size());
        // Ada has devices; Bob has none and is not offered.
        EXPECT_EQ(items[properties + 1].first, msg("files-share-with", {{"person", "Ada"}}));
        EXPECT_EQ(items[properties + 1].second, AppCommand(cmd::ShareWithPerson{ada}));
        EXPECT_EQ(items[properties + 2].first,
                  msg("files-share-composer-named", {{"person", "Ada"},
                                                     {"permission", msg("files-share-choice-view")},
                                                     {"expiry", msg("files-share-choice-day")}}));
        EXPECT_EQ(items[properties + 9].first,
                  msg("files-share-composer-named", {{"person", "Ada"},
                                                     {"permission", msg("files-share-choice-edit")},
                                                     {"expiry", msg("files-share-choice-never")}}));
        EXPECT_EQ(items[properties + 10].first, msg("files-copy-one-time-link"));
        EXPECT_EQ(items[properties + 10].second, AppCommand(cmd::CreateOneUseLink{}));
        EXPECT_EQ(items[properties + 12].first,
                  msg("files-share-composer-link",
                      {{"permission", msg("files-share-choice-view")},
                       {"expiry", msg("files-share-choice-day")},
                       {"uses", msg("files-share-choice-bounded-uses", {{"count", 10}})}}));
        EXPECT_EQ(items[properties + 22].first,
                  msg("files-share-composer-link",
                      {{"permission", msg("files-share-choice-edit")},
                       {"expiry", msg("files-share-choice-month")},
                       {"uses", msg("files-share-choice-bounded-uses", {{"count", 10}})}}));
        EXPECT_EQ(items[properties + 23].first, msg("files-sharing-access"));
        // The grant in share_record is a bearer link, so its revoke item is labelled with the
        // shared-link subject.
        const size_t revoke =
            position(items, msg("files-revoke-subject", {{"subject", msg("files-shared-link")}}));
        EXPECT_EQ(items[revoke].second, AppCommand(cmd::RevokeShare{kGrant}));

        // Every composer choice passes the checks made before a request is sent.
        size_t composers = 0;
        for (const auto& [label, command] : items) {
            if (const auto* options =
                    command ? std::get_if<cmd::ShareWithOptions>(&*command) : nullptr) {
                // The command's own keys are added to the recipients of its options before the
                // check, so the request is built from both.
                ShareOptions combined = options->options;
                combined.recipients.insert(combined.recipients.end(), options->keys.begin(),
                                           options->keys.end());
                // A current time of 1 is passed; every choice must still give a request.
                EXPECT_TRUE(sharing::build_options_request(kRecord, combined, 1)) << label;
                ++composers;
            }
        }
        // Eight composers naming Ada and twelve link composers.
        EXPECT_EQ(composers, 8u + 12u);

        // The opened menu offers them: none of the sharing items is shown disabled.
        r.w().open_context_menu({10, 10});
        size_t enabled = 0;
        for (const auto& item : r.w().context_menu().items()) {
            const bool sharing_item =
                item.label == msg("files-sharing-access") ||
                item.label == msg("files-copy-one-time-link") ||
                item.label == msg("files-share-with", {{"person", "Ada"}}) ||
                item.label == msg("files-revoke-subject", {{"subject", msg("files-shared-link")}});
            if (sharing_item) {
                EXPECT_TRUE(item.enabled) << item.label;
                ++enabled;
            }
        }
        // All four sharing labels must be found once each, so a missing item fails here even
        // though the loop above passes over it silently.
        EXPECT_EQ(enabled, 4u);
    }
    {
        // Without the share service only the panel is offered.
        ShareRoot r(false);
        r.root.select({"doc.txt"});
        const auto items = labels_and_commands(r.w().context_menu_items());
        const size_t properties = position(items, msg("files-menu-properties"));
        // Without the share service the access panel item follows properties directly.
        EXPECT_EQ(items[properties + 1].first, msg("files-sharing-access"));
        for (const auto& [label, command] : items) {
            EXPECT_FALSE(command && command->index() >= 61 && command->index() <= 64) << label;
        }
    }
}

// The loop waits only until the worker fills the share slot and never calls poll_jobs, so the
// outcome can reach the status line only through the draw call.
TEST(ShareCommands, AnOutcomeShowsAtTheNextFrameWithoutInput) {
    // The window loop answers a worker's wake-up with a frame, not an input event.
    ShareRoot r;
    ScriptedPeer peer(r.socket, reply_bytes({ShareResponse::Revoked{kGrant, true}}));
    r.root.select({"doc.txt"});
    r.w().run_command(cmd::RevokeShare{kGrant});
    // Bounded to about five seconds; the assertion after it fails if the worker never finished.
    for (int i = 0; i < 5000 && !r.w().jobs().share_slot().holds_value(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(r.w().jobs().share_slot().holds_value());
    auto text = morv_ui::TextRenderer::fixed_advance();
    morv_ui::Theme theme = morv_ui::Theme::dark();
    morv_ui::Scene scene;
    morv_ui::DrawContext ctx{scene, *text, theme};
    r.w().draw_with_presence(ctx);
    EXPECT_EQ(r.root.status(), msg("files-access-revoked"));
    EXPECT_FALSE(r.w().jobs().pending_share_target());
}
