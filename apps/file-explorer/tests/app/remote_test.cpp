// The root widget's remote accounts: starting a remote file operation, applying each kind of
// outcome, and republishing the accounts when a folder is loaded.
#include "app/files_app.hpp"
#include "i18n/i18n.hpp"

#include "remote/remote_session.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace file_explorer;
using file_explorer::jobs::DavError;
using file_explorer::jobs::RemoteDavOutcome;
using file_explorer::jobs::RemoteEntry;
using file_explorer::remote::DavEnvironment;
using file_explorer::remote::find_remote_account;
using file_explorer::remote::remote_account_address;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::write_file;

namespace {

// Expectations are built from message ids through i18n, so they follow the active language rather
// than fixed English text.
std::string msg(std::string_view id, const i18n::MessageArgs& args = {}) {
    return i18n::message_with_args(id, args);
}

// Two accounts: "acct", enabled and shown as "Home", and "off", disabled and without a display
// name, which the accounts section lists as "WebDAV".
constexpr const char* kAccounts = R"({"accounts": [
    {"id": "acct", "kind": "webdav", "display_name": "Home",
     "settings": {"server_url": "https://h.example/dav/"}},
    {"id": "off", "kind": "webdav", "enabled": false,
     "settings": {"server_url": "https://h.example/dav/"}}]})";

// Members are built in declaration order. The temp dir comes first, then the environment, then
// `accounts_written`, whose comma expression writes accounts.json and yields true, all before `w`
// is constructed. The widget therefore sees both accounts without a reload, which the republishing
// test relies on.
struct Root {
    TempDir tmp;
    ScopedEnv config{"XDG_CONFIG_HOME", (tmp / "xdg").c_str()};
    ScopedEnv roots{"MORV_WORKSPACE_ROOTS", tmp.path().c_str()};
    ScopedEnv identities{"MORV_TRUSTED_IDENTITIES", (tmp / "none.json").c_str()};
    bool accounts_written = (write_file(tmp / "xdg" / "morv" / "accounts.json", kAccounts), true);
    FileExplorerWidget w{tmp / "config", tmp / "home", morv_ui::UserDirs()};

    Root() {
        std::filesystem::create_directories(tmp / "here");
        w.navigate_to(tmp / "here");
    }

    // Runs `body` as the remote worker of `account` and applies its outcome as the window does.
    void finish(const std::string& account, RemoteDavOutcome outcome) {
        // Starts a worker that returns a copy of the given outcome, bypassing the argument checks
        // of `start_remote_operation`. It fails if an operation is still running.
        ASSERT_TRUE(w.jobs().start_remote(account, [outcome] { return outcome; }));
        wait_for_outcome();
    }
    void wait_for_outcome() {
        // Polls up to 5000 times, sleeping 1 ms whenever the operation is still pending, which
        // gives roughly five seconds. `poll_remote_operation` applies the outcome once it is
        // ready. A failed ASSERT here ends only this helper, not the calling test.
        for (int i = 0; i < 5000 && w.jobs().remote_operation(); ++i) {
            w.poll_remote_operation();
            if (w.jobs().remote_operation())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(w.jobs().remote_operation());
    }
};

RemoteEntry entry(std::string name, bool folder = false) {
    RemoteEntry e;
    e.href = "https://h.example/dav/" + name + (folder ? "/" : "");
    e.name = std::move(name);
    e.is_collection = folder;
    return e;
}

RemoteDavOutcome listing(std::vector<RemoteEntry> entries) {
    return {RemoteDavOutcome::Listing{std::move(entries)}};
}

} // namespace

TEST(RemoteRoot, AListingOpensThePanelAndIsKept) {
    Root r;
    r.finish("acct", listing({entry("Photos", true), entry("a.txt")}));
    ASSERT_TRUE(r.w.modal_panel());
    EXPECT_EQ(r.w.modal_panel()->title, msg("files-remote-account-files", {{"account", "Home"}}));
    EXPECT_EQ(r.w.modal_panel()->summary, msg("files-remote-folder-summary"));
    EXPECT_EQ(r.w.modal_panel()->lines,
              (std::vector<std::string>{msg("files-remote-row-folder", {{"name", "Photos"}}),
                                        msg("files-remote-row-file", {{"name", "a.txt"}})}));
    EXPECT_EQ(r.w.status_message(), msg("files-remote-loaded", {{"count", 2}}));
    // The listing is also kept per account id, and that kept listing is what later download and
    // delete starts look entries up in.
    ASSERT_EQ(r.w.remote_listings().count("acct"), 1u);
    EXPECT_EQ(r.w.remote_listings().at("acct").size(), 2u);

    // The next listing replaces the last; an empty one says so.
    r.finish("acct", listing({}));
    // An empty listing still shows one line, the empty-folder message, while the status reports a
    // count of 0.
    EXPECT_EQ(r.w.modal_panel()->lines, std::vector<std::string>{msg("files-remote-folder-empty")});
    EXPECT_EQ(r.w.status_message(), msg("files-remote-loaded", {{"count", 0}}));
    EXPECT_TRUE(r.w.remote_listings().at("acct").empty());

    // An account that is no longer usable still gets its listing shown.
    r.finish("gone", listing({entry("x")}));
    // "gone" is not among the configured accounts, so the title falls back to the generic one
    // without an account name.
    EXPECT_EQ(r.w.modal_panel()->title, msg("files-remote-files"));
}

TEST(RemoteRoot, APanelShowsAtMost512Lines) {
    Root r;
    std::vector<RemoteEntry> many;
    for (int i = 0; i < 600; ++i)
        many.push_back(entry("f" + std::to_string(i)));
    r.finish("acct", listing(many));
    // The panel's lines are capped at 512, but the status counts all 600 entries.
    EXPECT_EQ(r.w.modal_panel()->lines.size(), 512u);
    EXPECT_EQ(r.w.status_message(), msg("files-remote-loaded", {{"count", 600}}));
}

TEST(RemoteRoot, MessagesFailuresAndDownloads) {
    Root r;
    r.finish("acct", listing({entry("a.txt")}));
    // With the account's panel closed (an open one is listed again, see remote_panel_test).
    r.w.close_panel();
    // With no panel open, a Message outcome only sets the status and drops the account's kept
    // listing.
    r.finish("acct", {RemoteDavOutcome::Message{"Deleted remote file"}});
    EXPECT_EQ(r.w.status_message(), msg("files-remote-file-deleted"));
    EXPECT_EQ(r.w.remote_listings().count("acct"), 0u); // until the next browse

    // A DavError outcome is turned into a status message chosen by its code.
    r.finish("acct", {DavError{DavError::Code::Redirected}});
    EXPECT_EQ(r.w.status_message(), msg("files-remote-redirected"));

    const auto local = r.tmp / "here" / "fetched.txt";
    // The file is written into the current folder. A Downloaded outcome reloads that folder, so
    // the new file is its only entry.
    write_file(local, "bytes"); // what the worker wrote
    r.finish("acct", {RemoteDavOutcome::Downloaded{local}});
    EXPECT_EQ(r.w.status_message(), msg("files-remote-downloaded", {{"path", local}}));
    ASSERT_EQ(r.w.entries().size(), 1u); // the folder was listed again
    EXPECT_EQ(r.w.entries()[0].name, "fetched.txt");
}

TEST(RemoteRoot, StartsAreCheckedBeforeAnythingRuns) {
    Root r;
    // Each refused start returns its error text. In this table, the operation name, the account
    // id, that the account exists and is enabled, and that a named entry is known are all checked.
    // No listing has been kept yet, so any href is unknown.
    const std::pair<std::vector<std::string>, const char*> refused[] = {
        {{}, "missing remote DAV operation"},
        {{"browse"}, "missing remote account id"},
        {{"browse", "nobody"}, "remote account is no longer available"},
        {{"browse", "off"}, "remote account is disabled"},
        {{"download", "acct", "https://h.example/dav/a.txt"}, "remote file is no longer available"},
        {{"delete", "acct"}, "remote file is no longer available"},
        {{"browse", "acct", "extra"}, "invalid remote file operation"},
        {{"create-folder", "acct"}, "invalid remote file operation"},
        {{"mount", "acct"}, "invalid remote file operation"},
    };
    for (const auto& [arguments, text] : refused) {
        auto started = r.w.start_remote_operation(arguments);
        ASSERT_FALSE(started) << text;
        EXPECT_EQ(started.error(), text);
    }
    // Refusals leave no status message and start no operation.
    EXPECT_FALSE(r.w.status_message());
    EXPECT_FALSE(r.w.jobs().remote_operation());
}

TEST(RemoteRoot, AStartedOperationRunsTheWorkerOnce) {
    Root r;
    // No credential is stored: the worker ends with SignIn before any request.
    DavEnvironment env;
    env.load_accounts = [] {
        return accounts::AccountStore::parse(kAccounts);
    };
    env.credential =
        [](std::string_view) -> std::expected<std::optional<accounts::Secret>, std::string> {
        return std::optional<accounts::Secret>();
    };
    r.w.set_dav_environment(env);
    // A faked listing first, so the download's href below is known to the start checks.
    r.finish("acct", listing({entry("a.txt")}));

    ASSERT_TRUE(r.w.start_remote_operation({"download", "acct", "https://h.example/dav/a.txt"}));
    // While the worker runs, the status says so, and a second start is refused until
    // `wait_for_outcome` has applied the first.
    EXPECT_EQ(r.w.status_message(), msg("files-remote-operation-running"));
    EXPECT_EQ(r.w.start_remote_operation({"browse", "acct"}).error(),
              "a remote operation is already running");
    r.wait_for_outcome();
    EXPECT_EQ(r.w.status_message(), msg("files-remote-sign-in-needed"));
}

TEST(RemoteRoot, LoadingAFolderRepublishesTheAccounts) {
    Root r;
    auto entries = r.w.remote_accounts_section().entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].title, "Home");
    // The disabled account is still listed; its detail names the kind, the host and the disabled
    // status.
    EXPECT_EQ(entries[1].detail,
              "WebDAV \u00B7 h.example \u00B7 " + msg("files-remote-status-disabled"));
    const uint64_t before = r.w.remote_accounts_section().generation();

    // Replacing the file and reloading publishes the single new account and raises the section's
    // generation, so observers can tell the list changed.
    write_file(r.tmp / "xdg" / "morv" / "accounts.json",
               R"({"accounts": [{"id": "new", "kind": "nextcloud",
                   "settings": {"server_url": "https://n.example"}}]})");
    r.w.reload();
    entries = r.w.remote_accounts_section().entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].title, "Nextcloud");
    EXPECT_GT(r.w.remote_accounts_section().generation(), before);
    ASSERT_EQ(r.w.remote_accounts().size(), 1u);
    EXPECT_EQ(r.w.remote_accounts()[0].account_id, "new");
}

TEST(RemoteRoot, DetailsPanel) {
    Root r;
    const auto row = find_remote_account("acct");
    ASSERT_TRUE(row);
    // `true` opens the sign-in variant of the details panel, whose second line carries the
    // account's status.
    r.w.show_remote_account_details(*row, true);
    ASSERT_TRUE(r.w.modal_panel());
    EXPECT_EQ(r.w.modal_panel()->title, msg("files-remote-sign-in-title", {{"account", "Home"}}));
    EXPECT_EQ(
        r.w.modal_panel()->lines[1],
        msg("files-remote-status-line", {{"status", msg("files-remote-status-not-checked")}}));
}

// Other programs reach the accounts the window reads, with nothing injected: the account's
// resource and its "open-remote-account" action, and the details and sign-in panels.
TEST(RemoteRoot, OtherProgramsOpenAnAccountsPanels) {
    Root r;
    using Answer = std::expected<bool, std::string>;
    // The account is reached through its published resource and the action's own encoding, with no
    // worker or environment injected.
    const auto resource = r.w.resource_for({}, remote_account_address("acct"));
    ASSERT_TRUE(resource);
    const morv_actions::ActionSpec* open = resource->find_action("open-remote-account");
    ASSERT_NE(open, nullptr);
    const auto encoded = open->encode({});
    ASSERT_TRUE(encoded);
    EXPECT_EQ(r.w.invoke_action(static_cast<uint8_t>(encoded->operation_type), encoded->action_id,
                                encoded->payload),
              Answer(true));
    ASSERT_TRUE(r.w.modal_panel());
    EXPECT_EQ(r.w.modal_panel()->title, msg("files-remote-account-files", {{"account", "Home"}}));
    EXPECT_EQ(r.w.modal_panel()->summary, msg("files-remote-details-summary"));

    struct Case {
        std::string payload;
        Answer answer;
        std::string title;
    };
    const Case cases[] = {
        {R"(["details","acct"])", true, msg("files-remote-account-files", {{"account", "Home"}})},
        {R"(["reauthenticate","acct"])", true,
         msg("files-remote-sign-in-title", {{"account", "Home"}})},
        {R"(["details","nobody"])", std::unexpected("remote account is no longer available"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        // The panel is closed before each call, so the title checked below comes from that call
        // alone. An unknown account returns an error and opens no panel, which the empty title
        // expresses.
        r.w.close_panel();
        EXPECT_EQ(r.w.invoke_action(2, "files.remote-account", c.payload), c.answer);
        EXPECT_EQ(r.w.modal_panel() ? r.w.modal_panel()->title : "", c.title);
    }
}
