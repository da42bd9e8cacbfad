// Long-running actions on the real root: starting, the one-at-a-time mark, the remote file
// operation's checks, collecting by id, and the deadline of an operation whose reply never
// comes.
#include "archive_fixtures.hpp"
#include "root_fixture.hpp"

#include "actions/addresses.hpp"
#include "panels/status_line.hpp"
#include "remote/remote_session.hpp"

#include <nlohmann/json.hpp>

#include <thread>

using namespace root_test;
using namespace file_explorer;
using file_explorer::jobs::RemoteDavOutcome;
using file_explorer::jobs::RemoteEntry;

namespace {

using Kind = morv_ui::StartOutcome::Kind;

// Builds an operation id whose first byte is n and whose other bytes stay zero, so tests tell
// operations apart by one small number: op(7) and op(8) differ only in that byte.
morv_ui::OperationId op(uint8_t n) {
    morv_ui::OperationId id{};
    id[0] = n;
    return id;
}

// Encodes the items as a JSON array of strings, the payload shape the remote actions take:
// list({"browse", "work"}) gives ["browse","work"].
std::string list(std::initializer_list<std::string> items) {
    return nlohmann::json(std::vector<std::string>(items)).dump();
}

// A root fixture holding a.txt, whose published services answer at once with fixed data. Each test
// builds its own, so no listing, clipboard or running operation carries over between tests.
struct LongFixture : RootFixture {
    // Every argument list the remote worker received, in call order. The worker runs off the test
    // thread, so readers lock mutex first, as the tests below do.
    std::vector<std::vector<std::string>> worker_calls;
    std::mutex mutex;
    LongFixture() : RootFixture({"a.txt"}) {
        actions::PublishedServices services;
        // Two accounts. The refusal cases expect "old", the one whose third field is true, to be
        // refused as disabled, and "work" to pass.
        services.remote_accounts = [] {
            return std::vector<actions::PublishedAccount>{{"work", "Work", false},
                                                          {"old", "Old", true}};
        };
        // A browse answers with one file and one collection under /dav/. Any other operation
        // answers with a message, which the delete test sees as the files-remote-file-deleted
        // status.
        services.remote_worker = [this](const std::string& account,
                                        const std::vector<std::string>& args,
                                        const std::filesystem::path&) {
            std::lock_guard lock(mutex);
            worker_calls.push_back(args);
            if (args[0] == "browse") {
                RemoteEntry report, sub;
                report.href = "/dav/report.txt";
                report.name = "report.txt";
                sub.href = "/dav/sub/";
                sub.name = "sub";
                sub.is_collection = true;
                return RemoteDavOutcome{RemoteDavOutcome::Listing{{report, sub}}};
            }
            return RemoteDavOutcome{RemoteDavOutcome::Message{"Deleted remote file"}};
        };
        // One device whose id is Id16{1}. The nearby-send payload below names it by a
        // sixteen-number array that starts with 1.
        services.nearby = [] {
            actions::NearbyLists lists;
            lists.devices = {{"Phone", actions::Id16{1}, true}};
            return lists;
        };
        // Accepts every request and never reports back. The nearby send therefore stays unanswered
        // until its deadline.
        services.queue_nearby = [](const actions::NearbyRequest&) {
            return std::expected<void, std::string>{};
        };
        widget->set_published_services(std::move(services));
    }
    // The worker reaches into this fixture: no remote operation may outlive it.
    ~LongFixture() {
        // At most 2000 polls 5 ms apart, about ten seconds, so the worker thread is done before
        // worker_calls and mutex are destroyed.
        for (int i = 0; i < 2000 && widget->jobs().remote_operation(); ++i) {
            widget->poll_remote_operation();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Starts an operation under op(id). The request's last field is left empty.
    morv_ui::StartOutcome begin(uint8_t id, uint8_t type, std::string action, std::string payload) {
        return widget->start_resource_operation(op(id),
                                                {type, std::move(action), std::move(payload), {}});
    }
    // Polls until the operation's record is handed out (the worker runs on its own thread).
    std::optional<morv_ui::FinishedOperation> collect(uint8_t id) {
        // About ten seconds of polling. If the record is not handed out by then, the result is
        // nullopt and the caller's ASSERT fails rather than hanging.
        for (int i = 0; i < 2000; ++i) {
            if (auto done = widget->poll_resource_operation(op(id))) {
                return done;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::nullopt;
    }
};

TEST(LongRunning, RemoteOperationsAreCheckedBeforeTheyStart) {
    struct Case {
        uint8_t type;
        std::string payload;
        std::string refusal;
    };
    // The checks run in this order: JSON, operation name, account id, account known, account
    // enabled, operation and argument count, then the file. Download and delete are refused for
    // the file because a fresh fixture has not browsed, so no listing has published
    // /dav/report.txt.
    const Case cases[] = {
        {2, "not even json", "remote file operations must be effect actions"},
        {1, "[]", "missing remote DAV operation"},
        {1, list({"browse"}), "missing remote account id"},
        {1, list({"browse", "nobody"}), "remote account is no longer available"},
        {1, list({"browse", "old"}), "remote account is disabled"},
        {1, list({"browse", "work", "extra"}), "invalid remote file operation"},
        {1, list({"create-folder", "work"}), "invalid remote file operation"},
        {1, list({"frobnicate", "work"}), "invalid remote file operation"},
        {1, list({"download", "work", "/dav/report.txt"}), "remote file is no longer available"},
        {1, list({"delete", "work"}), "remote file is no longer available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        LongFixture f;
        // The marker shows whether a refusal touched the status line.
        f.w().status_line().set("marker");
        const auto outcome = f.begin(1, c.type, "files.remote-dav", c.payload);
        EXPECT_EQ(outcome.kind, Kind::Refused);
        EXPECT_EQ(outcome.refusal, c.refusal);
        EXPECT_FALSE(f.w().jobs().operation_running());
        EXPECT_EQ(f.status(), "marker"); // a refusal changes nothing
    }
}

TEST(LongRunning, ABrowseRunsAloneAndItsListingIsPublished) {
    LongFixture f;
    auto started = f.begin(1, 1, "files.remote-dav", list({"browse", "work"}));
    ASSERT_EQ(started.kind, Kind::Started) << started.refusal;
    EXPECT_EQ(f.status(), msg("files-remote-operation-running"));
    // Anything else waits, even a paste or another browse.
    for (auto [action, payload] :
         {std::pair<std::string, std::string>{"files.remote-dav", list({"browse", "work"})},
          {"files.paste", ""}}) {
        // These refusals are expected even if the worker has already returned. The one-at-a-time
        // mark therefore lasts until the record is collected, not just until the worker ends.
        auto second = f.begin(2, 1, action, payload);
        EXPECT_EQ(second.kind, Kind::Refused);
        EXPECT_EQ(second.refusal, "another file operation is still running");
    }
    auto done = f.collect(1);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->result, morv_ui::InvokeResult::done());
    EXPECT_FALSE(f.w().jobs().operation_running());
    // The two entries the fake worker's browse returned, kept under the account id.
    ASSERT_EQ(f.w().remote_listings().at("work").size(), 2u);

    // The listing's entries are published under the account and may now be acted on.
    const auto tree = f.w().resources({});
    // The account's resource sits among the children of the first top-level resource. Its entries
    // follow the listing's order, so report.txt comes first.
    const auto& children = tree.at(0).children;
    auto account = std::ranges::find_if(children, [](const morv_actions::Resource& r) {
        return r.address == actions::remote_account_address("work");
    });
    ASSERT_NE(account, children.end());
    ASSERT_EQ(account->children.size(), 2u);
    EXPECT_EQ(account->children[0].address,
              actions::remote_entry_address("work", "/dav/report.txt"));

    // With the account's panel closed: an open one would be listed again after the change.
    f.w().close_panel();
    // This delete passes the file check only because the browse above published /dav/report.txt.
    auto deleted = f.begin(3, 1, "files.remote-dav", list({"delete", "work", "/dav/report.txt"}));
    ASSERT_EQ(deleted.kind, Kind::Started) << deleted.refusal;
    ASSERT_TRUE(f.collect(3));
    EXPECT_EQ(f.status(), msg("files-remote-file-deleted"));
    // A change forgets the listing until the next browse.
    EXPECT_FALSE(f.w().remote_listings().contains("work"));
    std::lock_guard lock(f.mutex);
    EXPECT_EQ(f.worker_calls.back(),
              (std::vector<std::string>{"delete", "work", "/dav/report.txt"}));
}

TEST(LongRunning, ADownloadIntoABrowsedArchiveIsRefusedAsTheWindowRefusesIt) {
    LongFixture f;
    ASSERT_EQ(f.begin(1, 1, "files.remote-dav", list({"browse", "work"})).kind, Kind::Started);
    ASSERT_TRUE(f.collect(1));
    test_support::write_file(f.start() / "a.zip",
                             archive_test::raw_zip({{"docs/", ""}, {"docs/report.txt", "r"}}));
    // A folder inside a zip. The window treats it as read-only, so a download into it writes
    // nowhere.
    f.w().run_command(cmd::Navigate{f.start() / "a.zip" / "docs"});
    ASSERT_EQ(f.names(), (std::vector<std::string>{"report.txt"}));

    const std::string download = list({"download", "work", "/dav/report.txt"});
    // The refusal comes before the worker is called, as worker_calls shows below.
    const auto outcome = f.begin(2, 1, "files.remote-dav", download);
    EXPECT_EQ(outcome.kind, Kind::Refused);
    EXPECT_EQ(outcome.refusal, msg("files-archive-read-only"));
    EXPECT_FALSE(f.w().jobs().operation_running());
    // The window's own download says the same.
    f.w().run_command(cmd::RunRemoteOperation{{"download", "work", "/dav/report.txt"}});
    EXPECT_EQ(f.status(), msg("files-archive-read-only"));
    EXPECT_FALSE(f.w().jobs().remote_operation());
    {
        std::lock_guard lock(f.mutex);
        EXPECT_EQ(f.worker_calls.size(), 1u); // only the browse ran
    }
    // What writes nothing here still runs.
    EXPECT_EQ(f.begin(3, 1, "files.remote-dav", list({"browse", "work"})).kind, Kind::Started);
    EXPECT_TRUE(f.collect(3));
}

TEST(LongRunning, CollectingWithAnotherIdLeavesTheRecord) {
    LongFixture f;
    ASSERT_EQ(f.begin(7, 1, "files.remote-dav", list({"browse", "work"})).kind, Kind::Started);
    std::optional<morv_ui::FinishedOperation> other;
    // Polls with the wrong id until the operation ends. A poll under op(8) must never take op(7)'s
    // record.
    for (int i = 0; i < 2000 && f.w().jobs().operation_running(); ++i) {
        other = f.w().poll_resource_operation(op(8));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(other);
    EXPECT_FALSE(f.w().poll_resource_operation(op(8)));
    EXPECT_TRUE(f.w().poll_resource_operation(op(7)));
    // A record is removed when handed out, so a second poll under the same id finds nothing.
    EXPECT_FALSE(f.w().poll_resource_operation(op(7))); // handed out once
}

TEST(LongRunning, OtherActionsCompleteAtOnceOrAreRefused) {
    LongFixture f;
    // Paste checks the clipboard before starting, and this fixture's clipboard is empty.
    auto paste = f.begin(1, 1, "files.paste", "");
    EXPECT_EQ(paste.kind, Kind::Refused);
    EXPECT_EQ(paste.refusal, "The clipboard is empty");
    auto refresh = f.begin(2, 1, "files.refresh", "");
    EXPECT_EQ(refresh.kind, Kind::FinishedAtOnce);
    EXPECT_FALSE(f.w().jobs().operation_running());
    // The same action under type 2 is not supported, though under type 1 it finishes at once.
    EXPECT_EQ(f.begin(3, 2, "files.refresh", "").kind, Kind::NotSupported);
}

TEST(LongRunning, ANearbySendThatNeverHearsBackEndsAtItsDeadline) {
    LongFixture f;
    // The first element is the address of a.txt. The second is the id of the published device
    // Phone.
    const std::string payload = "[" +
                                nlohmann::json(actions::entry_address(f.start() / "a.txt")).dump() +
                                ",[1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]]";
    ASSERT_EQ(f.begin(4, 1, "files.nearby-send", payload).kind, Kind::Started);
    // Sixty seconds on the manual clock is not yet past the deadline: the record stays out and the
    // mark still refuses other work.
    f.clock->advance(std::chrono::seconds(60));
    EXPECT_FALSE(f.w().poll_resource_operation(op(4)));
    EXPECT_EQ(f.begin(5, 1, "files.refresh", "").kind, Kind::Refused);

    // At 121 seconds in all the deadline has passed, so the deadline lies between those two times.
    // The poll hands out a refusal instead of waiting for a reply that never comes.
    f.clock->advance(std::chrono::seconds(61));
    auto done = f.w().poll_resource_operation(op(4));
    ASSERT_TRUE(done);
    EXPECT_EQ(done->result, morv_ui::InvokeResult::refuse("the operation did not finish in time"));
    // Handing out the timed-out record clears the one-at-a-time mark.
    EXPECT_EQ(f.begin(6, 1, "files.refresh", "").kind, Kind::FinishedAtOnce);
}

} // namespace
