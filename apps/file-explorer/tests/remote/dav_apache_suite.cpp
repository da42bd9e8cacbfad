// The WebDAV client and the remote file operation against a real apache2 WebDAV server, with
// the account read from a real accounts file and its password from a real Secret Service.
// tests/webdav/apache_webdav.sh starts the server and the keyring and runs this program; run
// alone, every test skips.
//
// Environment: FE_DAV_URL (the account's base URL), FE_DAV_CA (the server's certificate),
// FE_DAV_ROOT (the folder the server serves), FE_DAV_SERVER_USER (who the server runs as),
// XDG_CONFIG_HOME (holding morv/accounts.json with the accounts "apache" and "apache-wrong").
#include "app/files_app.hpp"
#include "i18n/i18n.hpp"
#include "remote/dav_client.hpp"
#include "remote/remote_accounts.hpp"
#include "remote/remote_worker.hpp"

#include "test_support.hpp"

#include <accounts/sync_status.hpp>

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace file_explorer;
using file_explorer::jobs::DavError;
using file_explorer::jobs::RemoteDavOutcome;
using file_explorer::jobs::RemoteEntry;
using file_explorer::remote::DavEnvironment;
using file_explorer::remote::find_remote_account;
using file_explorer::remote::load_remote_accounts;
using file_explorer::remote::remote_dav_worker;
using file_explorer::remote::RemoteAccountStatus;
using file_explorer::remote::system_dav_environment;
using Code = DavError::Code;
namespace fs = std::filesystem;
using test_support::read_file;
using test_support::TempDir;

namespace {

// Each test reaches the server in two ways: put writes straight into the folder the server serves,
// and run drives the same worker the window uses. The test then checks one side against the other.
// Every test gets its own local_ folder, which is the worker's current local folder.
class ApacheServer : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP in SetUp skips the test body, so without the script's variables every test
        // reports skipped instead of failing.
        const char* url = std::getenv("FE_DAV_URL");
        if (url == nullptr) {
            GTEST_SKIP() << "no WebDAV server: run tests/webdav/apache_webdav.sh";
        }
        url_ = url;
        // root_ is the server's document folder, so files written below it are exactly what the
        // server lists.
        root_ = std::getenv("FE_DAV_ROOT");
        env_ = system_dav_environment();
        // The client is also handed the server's own certificate file; with the system's trust
        // anchors only, the handshake would be refused and every operation would end offline.
        env_.http.ca_file = std::getenv("FE_DAV_CA");
    }

    // Puts a file or folder on the server's side, owned by the server's user.
    void put(const fs::path& relative, std::optional<std::string> content) {
        const fs::path path = root_ / relative;
        // For a file only its parent folders are created, since write_file makes the file itself;
        // for a folder (no content) the path itself is created.
        fs::create_directories(content ? path.parent_path() : path);
        if (content) {
            test_support::write_file(path, *content);
        }
        // Ownership is handed to the server's user so the server may later rename or delete these
        // entries. The loop climbs from the entry up to, but not including, root_.
        // has_relative_path stops it at the filesystem root if the path never meets root_.
        if (const passwd* pw = ::getpwnam(std::getenv("FE_DAV_SERVER_USER"))) {
            for (fs::path p = path; p != root_ && p.has_relative_path(); p = p.parent_path()) {
                ASSERT_EQ(::chown(p.c_str(), pw->pw_uid, pw->pw_gid), 0) << p;
            }
        }
    }
    // Entry hrefs are absolute: for example href("list%20me.txt") is the base URL followed
    // directly by that encoded name, so url_ is expected to end in "/".
    std::string href(std::string_view encoded_path) const {
        return url_ + std::string(encoded_path);
    }

    // The worker takes the account id separately; it is arguments[1] (for example "apache" in
    // {"browse", "apache"}), or an empty string when the list is shorter.
    RemoteDavOutcome run(std::vector<std::string> arguments) {
        return remote_dav_worker(arguments.size() > 1 ? arguments[1] : "", arguments, local_.path(),
                                 env_);
    }
    // Records a failure when the outcome is not a listing and returns an empty vector, so the
    // caller's find yields nullptr and its ASSERT stops the test.
    std::vector<RemoteEntry> browse() {
        const RemoteDavOutcome outcome = run({"browse", "apache"});
        const auto* listing = std::get_if<RemoteDavOutcome::Listing>(&outcome.value);
        EXPECT_NE(listing, nullptr);
        return listing != nullptr ? listing->entries : std::vector<RemoteEntry>{};
    }
    // The pointer returned points into the caller's vector and is only valid while that vector
    // lives.
    static const RemoteEntry* find(const std::vector<RemoteEntry>& entries, std::string_view name) {
        for (const auto& e : entries)
            if (e.name == name)
                return &e;
        return nullptr;
    }
    // Expected outcomes are built here and compared whole with ==, so the message text must match
    // exactly.
    static RemoteDavOutcome message(const char* text) { return {RemoteDavOutcome::Message{text}}; }
    static RemoteDavOutcome error(Code code) { return {DavError{code}}; }

    std::string url_;
    fs::path root_;
    DavEnvironment env_;
    TempDir local_;
};

} // namespace

TEST_F(ApacheServer, ListsFoldersAndFilesUnderTheirNames) {
    put("list me.txt", "hello world");
    put("Ordner \xC3\xA4", std::nullopt);
    put("Ordner \xC3\xA4/inner.txt", "inside");
    const auto entries = browse();
    const RemoteEntry* file = find(entries, "list me.txt");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(file->is_collection);
    // 11 is the byte length of "hello world".
    EXPECT_EQ(file->size, 11u);
    EXPECT_TRUE(file->etag);
    // Spaces in names come back percent-encoded in the href.
    EXPECT_EQ(file->href, href("list%20me.txt"));
    // Apache sends no display name and ends folder hrefs with "/".
    const RemoteEntry* folder = find(entries, "Ordner \xC3\xA4");
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->is_collection);
    EXPECT_TRUE(folder->href.ends_with("/"));
    EXPECT_EQ(find(entries, "inner.txt"), nullptr); // depth 1 only
    EXPECT_EQ(find(entries, "dav"), nullptr);       // not the listed folder itself

    // The attempt is the account's connection status for the rest of the desktop.
    const auto rows = load_remote_accounts();
    // The status row is read back through the accounts loader, not the worker, to show the browse
    // attempt was recorded where other readers see it.
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].account_id, "apache");
    EXPECT_EQ(rows[0].label, "Test server");
    // Only the host prefix is compared because the script picks the port.
    EXPECT_EQ(rows[0].host.substr(0, 10), "127.0.0.1:");
    EXPECT_EQ(rows[0].status.code, RemoteAccountStatus::Code::Ready);
}

TEST_F(ApacheServer, CreatesFolders) {
    EXPECT_EQ(run({"create-folder", "apache", "made by test"}), message("Created remote folder"));
    struct stat st {};
    // The folder is checked on the server's disk with stat, independent of the client's own
    // success message.
    ASSERT_EQ(::stat((root_ / "made by test").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    const auto entries = browse();
    const RemoteEntry* made = find(entries, "made by test");
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->is_collection);
    // A second MKCOL of the same name is refused by the server.
    EXPECT_EQ(run({"create-folder", "apache", "made by test"}), error(Code::Failed));
}

TEST_F(ApacheServer, DownloadsIntoTheCurrentFolderAndNeverOverwrites) {
    // The explicit length 10 keeps the leading NUL byte; without it the string would end before
    // its first byte.
    put("fetch me.bin", std::string("\x00\x01payload\xFF", 10));
    const auto entries = browse();
    const RemoteEntry* entry = find(entries, "fetch me.bin");
    ASSERT_NE(entry, nullptr);
    // A download lands in the current local folder under the entry's name.
    const fs::path local = local_ / "fetch me.bin";
    EXPECT_EQ(run({"download", "apache", entry->href}),
              (RemoteDavOutcome{RemoteDavOutcome::Downloaded{local}}));
    EXPECT_EQ(read_file(local), std::string("\x00\x01payload\xFF", 10));

    test_support::write_file(local, "edited locally");
    // The second download meets the locally edited file of the same name and is refused with
    // Changed; the following line shows the local edit survives.
    EXPECT_EQ(run({"download", "apache", entry->href}), error(Code::Changed));
    EXPECT_EQ(read_file(local), "edited locally");
}

TEST_F(ApacheServer, RenamesFilesAndFoldersWithoutReplacing) {
    put("rename me.txt", "one");
    put("rename folder", std::nullopt);
    put("rename folder/kept.txt", "kept");
    put("taken.txt", "two");
    auto entries = browse();
    const RemoteEntry* file = find(entries, "rename me.txt");
    const RemoteEntry* folder = find(entries, "rename folder");
    ASSERT_NE(file, nullptr);
    ASSERT_NE(folder, nullptr);

    // Onto an existing name: the server refuses (Overwrite: F), both files stay.
    EXPECT_EQ(run({"rename", "apache", file->href, "taken.txt"}), error(Code::Changed));
    // Both files are read back from disk to prove the refused MOVE touched neither.
    EXPECT_EQ(read_file(root_ / "taken.txt"), "two");
    EXPECT_EQ(read_file(root_ / "rename me.txt"), "one");

    EXPECT_EQ(run({"rename", "apache", file->href, "renamed file.txt"}),
              message("Renamed remote file"));
    EXPECT_EQ(read_file(root_ / "renamed file.txt"), "one");
    EXPECT_FALSE(fs::exists(root_ / "rename me.txt"));

    // A folder's href ends in "/"; it is renamed in place, not moved into itself.
    EXPECT_EQ(run({"rename", "apache", folder->href, "renamed folder"}),
              message("Renamed remote file"));
    // The folder's content moved with it, so the whole folder was renamed rather than a new empty
    // one being made.
    EXPECT_EQ(read_file(root_ / "renamed folder" / "kept.txt"), "kept");
    EXPECT_FALSE(fs::exists(root_ / "rename folder"));
}

TEST_F(ApacheServer, DeletesFilesAndFolders) {
    put("delete me.txt", "x");
    put("delete folder/inner.txt", "y");
    auto entries = browse();
    // One case is a plain file, the other a folder with a file inside; a single delete removes the
    // folder together with its content.
    for (const char* name : {"delete me.txt", "delete folder"}) {
        const RemoteEntry* entry = find(entries, name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_EQ(run({"delete", "apache", entry->href}), message("Deleted remote file"));
        EXPECT_FALSE(fs::exists(root_ / name)) << name;
    }
}

TEST_F(ApacheServer, AWrongPasswordAsksToSignInAgain) {
    EXPECT_EQ(run({"browse", "apache-wrong"}), error(Code::SignIn));
    EXPECT_EQ(run({"create-folder", "apache-wrong", "never"}), error(Code::SignIn));
    // The refused create-folder left nothing on the server.
    EXPECT_FALSE(fs::exists(root_ / "never"));
    // The sign-in failure is also written to the shared sync status store, so other readers see
    // AuthenticationRequired for that account.
    auto status = accounts::AccountSyncStatusStore::load();
    ASSERT_TRUE(status);
    ASSERT_TRUE(status->get("apache-wrong"));
    EXPECT_EQ(status->get("apache-wrong")->state, accounts::SyncState::AuthenticationRequired);
    const auto wrong = find_remote_account("apache-wrong");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->status.label(), "Sign-in required");
}

TEST_F(ApacheServer, AnAccountWithoutAStoredPasswordAsksToSignIn) {
    // "apache" and "apache-wrong" are in the keyring; nothing is stored for "apache-nopass",
    // which is asked to sign in before anything is sent, nor for an account the accounts file
    // does not name, which is unavailable.
    EXPECT_EQ(run({"create-folder", "apache-nopass", "never"}), error(Code::SignIn));
    EXPECT_FALSE(fs::exists(root_ / "never"));
    EXPECT_EQ(run({"browse", "not-configured"}), error(Code::Unavailable));
    // get answers in two layers: the outer expected fails when the vault cannot be read, the inner
    // optional is empty when nothing is stored for that id.
    auto vault = accounts::SecretVault::open();
    ASSERT_TRUE(vault) << vault.error();
    auto missing = vault->get("apache-nopass");
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_FALSE(*missing);
    auto stored = vault->get("apache");
    ASSERT_TRUE(stored) << stored.error();
    ASSERT_TRUE(*stored);
    EXPECT_EQ((*stored)->reveal(), "correct horse");
}

TEST_F(ApacheServer, TheWindowBrowsesAndDownloads) {
    put("window file.txt", "from the server");
    // The window keeps its config and home inside local_, so the test leaves nothing outside its
    // temporary folder.
    FileExplorerWidget w(local_ / "config", local_ / "home", morv_ui::UserDirs());
    // Without this environment the window's remote operations would not trust the test server's
    // certificate.
    w.set_dav_environment(env_);
    fs::create_directories(local_ / "downloads");
    w.navigate_to(local_ / "downloads");
    // Polls at most 10000 times with 2 ms sleeps, about 20 s in all; poll_remote_operation is what
    // moves a finished result into the window.
    auto finish = [&w] {
        for (int i = 0; i < 10000 && w.jobs().remote_operation(); ++i) {
            w.poll_remote_operation();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(w.jobs().remote_operation());
    };

    ASSERT_TRUE(w.start_remote_operation({"browse", "apache"}));
    finish();
    ASSERT_TRUE(w.modal_panel());
    EXPECT_EQ(w.modal_panel()->title, "Test server files");
    const auto& lines = w.modal_panel()->lines;
    // The expected row is built from the same message id, so the check does not depend on the
    // wording of the current language.
    const std::string row = file_explorer::i18n::message_with_args("files-remote-row-file",
                                                                   {{"name", "window file.txt"}});
    EXPECT_NE(std::find(lines.begin(), lines.end(), row), lines.end());
    ASSERT_EQ(w.remote_listings().count("apache"), 1u);

    std::string href;
    // The href is taken from the listing the window kept after browsing, as a user's later
    // download would be.
    for (const auto& e : w.remote_listings().at("apache"))
        if (e.name == "window file.txt")
            href = e.href;
    ASSERT_FALSE(href.empty());
    ASSERT_TRUE(w.start_remote_operation({"download", "apache", href}));
    finish();
    EXPECT_EQ(w.status_message(),
              file_explorer::i18n::message_with_args(
                  "files-remote-downloaded", {{"path", local_ / "downloads" / "window file.txt"}}));
    EXPECT_EQ(read_file(local_ / "downloads" / "window file.txt"), "from the server");
    // After the download the window's file list shows the downloads folder, which now holds
    // exactly this one file.
    ASSERT_EQ(w.entries().size(), 1u);
    EXPECT_EQ(w.entries()[0].name, "window file.txt");
}
