// The accounts stand-in: the accounts file, the connection status file and its reporter.
// (The Secret Service lookup runs against gnome-keyring in the WebDAV server test.)
#include <accounts/account_store.hpp>
#include <accounts/secret_vault.hpp>
#include <accounts/sync_status.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// `mkdtemp` makes a unique folder that is removed with its contents at the end of the test.
// `write` creates or overwrites a file in it.
struct TempRoot {
    fs::path path;
    TempRoot() {
        char tmpl[] = "/tmp/fe-accounts-XXXXXX";
        path = ::mkdtemp(tmpl);
    }
    ~TempRoot() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    void write(const fs::path& name, std::string_view text) const {
        std::ofstream(path / name, std::ios::binary) << text;
    }
};

} // namespace

// The `work` account sets only the required fields, so it shows the defaults: an empty display
// name and `enabled` true.
TEST(AccountStore, ReadsAccountsWithTheirDefaults) {
    auto store = accounts::AccountStore::parse(R"({"accounts": [
        {"id": "home", "kind": "webdav", "display_name": "Home cloud", "enabled": false,
         "settings": {"server_url": "https://dav.example.org/", "username": "alice"}},
        {"id": "work", "kind": "nextcloud"}]})");
    ASSERT_TRUE(store) << store.error();
    ASSERT_EQ(store->accounts().size(), 2u);
    const accounts::Account* home = store->get("home");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->kind, "webdav");
    EXPECT_EQ(home->display_name, "Home cloud");
    EXPECT_FALSE(home->enabled);
    ASSERT_NE(home->setting("server_url"), nullptr);
    EXPECT_EQ(*home->setting("server_url")->as_string(), "https://dav.example.org/");
    const accounts::Account* work = store->get("work");
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->display_name, "");
    EXPECT_TRUE(work->enabled);
    EXPECT_EQ(work->setting("server_url"), nullptr);
    // Lookups match the exact bytes only: neither a different case nor a prefix finds `home`.
    EXPECT_EQ(store->get("Home"), nullptr);
    EXPECT_EQ(store->get("hom"), nullptr);
}

TEST(AccountStore, RefusesFilesThatCouldMisleadOrLeakASecret) {
    // Each text breaks one rule: a repeated id, a secret key in settings, an unknown top-level
    // key, settings that are not an object, an empty id, a control byte, a key given twice in an
    // object, a missing id, accounts that are not a list, trailing text, and a top level that is
    // not an object.
    const char* refused[] = {
        R"({"accounts": [{"id": "a", "kind": "webdav"}, {"id": "a", "kind": "nextcloud"}]})",
        R"({"accounts": [{"id": "a", "kind": "webdav", "settings": {"password": "pw"}}]})",
        R"({"accounts": [{"id": "a", "kind": "webdav", "settings": {"token": "t"}}]})",
        R"({"accounts": [{"id": "a", "kind": "webdav", "password": "pw"}]})",
        R"({"accounts": [{"id": "a", "kind": "webdav", "settings": []}]})",
        R"({"accounts": [{"id": "", "kind": "webdav"}]})",
        R"({"accounts": [{"id": "a\u0000b", "kind": "webdav"}]})",
        R"({"accounts": [{"id": "a", "kind": "webdav", "kind": "nextcloud"}]})",
        R"({"accounts": [{"kind": "webdav"}]})",
        R"({"accounts": {}})",
        R"({"accounts": []} trailing)",
        R"([])",
    };
    for (const char* text : refused) {
        EXPECT_FALSE(accounts::AccountStore::parse(text)) << text;
    }
    // The refusal must name the key without quoting the secret's value.
    auto secret = accounts::AccountStore::parse(
        R"({"accounts": [{"id": "a", "kind": "webdav", "settings": {"password": "hunter2"}}]})");
    ASSERT_FALSE(secret);
    EXPECT_EQ(secret.error().find("hunter2"), std::string::npos); // never echoed
}

TEST(AccountStore, LoadsFromTheConfigurationRoot) {
    TempRoot root;
    // An empty folder has no accounts file, which gives an empty store and no error.
    auto empty = accounts::AccountStore::load_from(root.path);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->accounts().empty());

    root.write("accounts.json", R"({"accounts": [{"id": "a", "kind": "webdav"}]})");
    auto one = accounts::AccountStore::load_from(root.path);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->accounts().size(), 1u);

    // Only a regular file is read: a link, a folder or a pipe in its place is an error.
    fs::rename(root.path / "accounts.json", root.path / "real.json");
    fs::create_symlink(root.path / "real.json", root.path / "accounts.json");
    EXPECT_FALSE(accounts::AccountStore::load_from(root.path));
    fs::remove(root.path / "accounts.json");
    // Opening a pipe with no writer would wait forever; the reader must refuse it without waiting.
    ASSERT_EQ(::mkfifo((root.path / "accounts.json").c_str(), 0600), 0);
    EXPECT_FALSE(accounts::AccountStore::load_from(root.path)); // and does not block
    fs::remove(root.path / "accounts.json");
    // 2 MiB of spaces is over the 1 MiB cap.
    root.write("accounts.json", std::string(2 << 20, ' '));
    EXPECT_FALSE(accounts::AccountStore::load_from(root.path));
}

// The test changes the process environment and restores it at the end, so later tests see the old
// value.
TEST(AccountStore, ConfigRootFollowsXdgConfigHome) {
    const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old_xdg ? old_xdg : "";
    ::setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
    EXPECT_EQ(accounts::config_root(), fs::path("/somewhere/config/morv"));
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        EXPECT_EQ(accounts::config_root(), fs::path(home) / ".config" / "morv");
    }
    if (old_xdg) {
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

// The `config/morv` folder does not exist yet; the first report creates it.
TEST(SyncStatus, ReportsAreKeptPerAccountAndSurviveEachOther) {
    TempRoot root;
    const fs::path config = root.path / "config" / "morv";
    using accounts::SyncState;
    // An `ASSERT` inside a lambda returns from that lambda only, but it still marks the test as
    // failed.
    const std::pair<const char*, std::function<void(const accounts::AccountSyncReporter&)>>
        reports[] = {
            {"a",
             [](const auto& r) {
                 ASSERT_TRUE(r.succeeded());
             }},
            {"b",
             [](const auto& r) {
                 ASSERT_TRUE(r.offline());
             }},
            {"c",
             [](const auto& r) {
                 ASSERT_TRUE(r.needs_authentication());
             }},
            {"d",
             [](const auto& r) {
                 ASSERT_TRUE(r.failed());
             }},
        };
    for (const auto& [id, call] : reports) {
        // Each reporter is fresh and each report rereads the file, so the earlier accounts must
        // survive the later reports.
        call(accounts::AccountSyncReporter(config, id));
    }
    auto store = accounts::AccountSyncStatusStore::load_from(config);
    ASSERT_TRUE(store) << store.error();
    EXPECT_EQ(store->get("a")->state, SyncState::Ready);
    EXPECT_EQ(store->get("b")->state, SyncState::Offline);
    EXPECT_EQ(store->get("c")->state, SyncState::AuthenticationRequired);
    EXPECT_EQ(store->get("d")->state, SyncState::NeedsAttention);
    // A real clock reading is well above 0, the value of a missing `changed_ms`.
    EXPECT_GT(store->get("a")->changed_ms, 0u);
    EXPECT_FALSE(store->get("e"));
    // A new report replaces the account's state only.
    ASSERT_TRUE(accounts::AccountSyncReporter(config, "b").succeeded());
    store = accounts::AccountSyncStatusStore::load_from(config);
    EXPECT_EQ(store->get("b")->state, SyncState::Ready);
    EXPECT_EQ(store->records().size(), 4u);
    // No temporary files are left beside the status file.
    for (const auto& e : fs::directory_iterator(config)) {
        const auto name = e.path().filename().string();
        EXPECT_TRUE(name == "account-status.json" || name == "account-status.lock") << name;
    }
}

// 8 threads each report 10 times. Without the lock, two read-modify-write cycles could interleave
// and one account would be dropped; all 8 must remain.
TEST(SyncStatus, ConcurrentReportersLoseNoAccount) {
    TempRoot root;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&root, i] {
            for (int k = 0; k < 10; ++k) {
                (void)accounts::AccountSyncReporter(root.path, "acct" + std::to_string(i))
                    .succeeded();
            }
        });
    }
    for (auto& t : threads)
        t.join();
    auto store = accounts::AccountSyncStatusStore::load_from(root.path);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->records().size(), 8u);
}

TEST(SyncStatus, UnknownStatesAreLeftOut) {
    // Record `a` is kept. Record `b` (state 6) and record `c` (state given as text) are dropped.
    // Record `d` is kept despite its unknown key.
    auto store = accounts::AccountSyncStatusStore::parse(
        R"({"accounts": {"a": {"state": 2}, "b": {"state": 6}, "c": {"state": "2"},
            "d": {"state": 0, "changed_ms": 5, "future": true}}})");
    ASSERT_TRUE(store);
    EXPECT_EQ(store->get("a")->state, accounts::SyncState::Ready);
    EXPECT_FALSE(store->get("b"));
    EXPECT_FALSE(store->get("c"));
    EXPECT_EQ(store->get("d"), (accounts::SyncStatusRecord{accounts::SyncState::NotChecked, 5}));
    // A key given twice fails the whole file, not just that record.
    EXPECT_FALSE(accounts::AccountSyncStatusStore::parse(R"({"accounts": {"a": {}, "a": {}}})"));
}

// With no bus address and a runtime folder that does not exist, `open` must fail without
// contacting any service. Both variables are then restored.
TEST(SecretVault, NeedsASessionBusAndNeverStartsOne) {
    const char* old_bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* old_runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved_bus = old_bus ? old_bus : "";
    const std::string saved_runtime = old_runtime ? old_runtime : "";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("XDG_RUNTIME_DIR", "/nonexistent-runtime", 1);
    EXPECT_FALSE(accounts::SecretVault::open());
    if (old_bus)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", saved_bus.c_str(), 1);
    if (old_runtime)
        ::setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}
