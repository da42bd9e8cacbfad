// Rows of the remote accounts, their search section, resource and details panel.
#include "remote/remote_account_section.hpp"
#include "remote/remote_accounts.hpp"

#include "i18n/i18n.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <morv_ui/icons.hpp>

using namespace file_explorer;
using file_explorer::panels::ModalPanel;
using file_explorer::remote::load_remote_accounts;
using file_explorer::remote::publish_remote_accounts;
using file_explorer::remote::remote_account_address;
using file_explorer::remote::remote_account_details_panel;
using file_explorer::remote::remote_account_disabled_error;
using file_explorer::remote::remote_account_resource;
using file_explorer::remote::remote_account_row;
using file_explorer::remote::remote_accounts_section;
using file_explorer::remote::RemoteAccountKind;
using file_explorer::remote::RemoteAccountRow;
using file_explorer::remote::RemoteAccountSearchProvider;
using file_explorer::remote::RemoteAccountStatus;
using file_explorer::remote::RemoteUnavailability;
using Status = RemoteAccountStatus::Code;
using test_support::TempDir;
using test_support::write_file;

namespace {

std::string msg(std::string_view id, const file_explorer::i18n::MessageArgs& args = {}) {
    return file_explorer::i18n::message_with_args(id, args);
}

// Builds an account whose id is always "acct" and whose settings hold only server_url; the display
// name defaults to empty, so a test can check the label fallback.
accounts::Account account(std::string kind, std::string server_url, bool enabled = true,
                          std::string display_name = "") {
    namespace json = morv_base::json;
    accounts::Account a;
    a.id = "acct";
    a.kind = std::move(kind);
    a.display_name = std::move(display_name);
    a.enabled = enabled;
    a.settings = json::Value::object({{"server_url", json::Value::string(std::move(server_url))}});
    return a;
}

// Builds a row directly, with the host fixed to "dav.example.org" and no URL check, for the tests
// of the section, resource and panel.
RemoteAccountRow row(std::string id, std::string label, Status status,
                     RemoteAccountKind kind = RemoteAccountKind::WebDav) {
    return RemoteAccountRow{std::move(id), std::move(label), "dav.example.org", kind, {status}};
}

} // namespace

// Each case pairs a URL with the host its row should show, or nullopt when no row is made. The
// case URL's host is lowercased, a port is kept and the path is dropped. No row is made for http,
// an upper-case scheme, an empty host, user info, a query, a fragment, whitespace, a backslash or
// an unknown kind.
TEST(RemoteAccountRows, UsableAccountsOnly) {
    const accounts::AccountSyncStatusStore none;
    struct Case {
        accounts::Account account;
        std::optional<std::string> host; // none: no row
    };
    // 253 characters is the longest host the cases accept; the next case adds one more 'h', making
    // 254, and expects no row.
    const std::string h253(253, 'h');
    const Case cases[] = {
        {account("webdav", "https://Dav.Example.ORG/files/"), "dav.example.org"},
        {account("webdav", "https://dav.example.org:8443"), "dav.example.org:8443"},
        {account("webdav", "https://" + h253 + "/"), h253},
        {account("webdav", "https://" + h253 + "h/"), std::nullopt},
        {account("webdav", "https://dav example.org/"), std::nullopt},
        {account("webdav", "https://dav.example.org\t/"), std::nullopt},
        {account("webdav", "https://alice@dav.example.org/"), std::nullopt},
        {account("webdav", "https://dav.example.org/?q"), std::nullopt},
        {account("webdav", "https://dav.example.org/#f"), std::nullopt},
        {account("webdav", "https://dav.example.org\\x/"), std::nullopt},
        {account("webdav", "http://dav.example.org/"), std::nullopt},
        {account("webdav", "HTTPS://dav.example.org/"), std::nullopt},
        {account("webdav", "https://"), std::nullopt},
        {account("webdav", "https:///path"), std::nullopt},
        {account("ftp", "https://dav.example.org/"), std::nullopt},
        {account("nextcloud", "https://cloud.example.org"), "cloud.example.org"},
    };
    for (const auto& c : cases) {
        auto r = remote_account_row(c.account, none);
        // Streaming server_url names the failing case in the gtest message.
        EXPECT_EQ(r.has_value(), c.host.has_value())
            << *c.account.settings.find("server_url")->as_string();
        // The host is compared only when both sides agree a row exists, so a disagreement is
        // reported once and an empty optional is never dereferenced.
        if (r && c.host) {
            EXPECT_EQ(r->host, *c.host);
        }
    }
    auto no_url = account("webdav", "");
    // Replacing the settings with an empty object removes server_url entirely, rather than leaving
    // an empty string.
    no_url.settings = morv_base::json::Value::object({});
    EXPECT_FALSE(remote_account_row(no_url, none));
}

// Only a JSON boolean false hides the account; the string "false" and null keep it, so the check
// looks at the value's type as well as its content.
TEST(RemoteAccountRows, NextcloudUseFilesOnlyFalseHidesTheAccount) {
    namespace json = morv_base::json;
    const accounts::AccountSyncStatusStore none;
    auto nc = account("nextcloud", "https://cloud.example.org");
    const std::pair<json::Value, bool> cases[] = {
        {json::Value::boolean(false), false},
        {json::Value::boolean(true), true},
        {json::Value::string("false"), true},
        {json::Value::null(), true},
    };
    for (const auto& [value, usable] : cases) {
        // Each case copies the base account, so each use_files value is appended to fresh settings
        // and not stacked onto the previous case's.
        auto a = nc;
        a.settings.as_object()->push_back({"use_files", value});
        EXPECT_EQ(remote_account_row(a, none).has_value(), usable);
    }
}

TEST(RemoteAccountRows, LabelsKindsAndStatus) {
    // The store records state 2 for "acct", the id that every account built by the helper has.
    auto store = accounts::AccountSyncStatusStore::parse(R"({"accounts": {"acct": {"state": 2}}})");
    ASSERT_TRUE(store);
    const accounts::AccountSyncStatusStore none;

    // With no display name, the label falls back to the kind's name: "WebDAV" here, and
    // "Nextcloud" a few lines below.
    auto plain = remote_account_row(account("webdav", "https://d.example/"), none);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->label, "WebDAV");
    EXPECT_EQ(plain->kind, RemoteAccountKind::WebDav);
    EXPECT_EQ(plain->status.code, Status::NotChecked);

    auto cloud =
        remote_account_row(account("nextcloud", "https://c.example", true, "Team"), *store);
    ASSERT_TRUE(cloud);
    EXPECT_EQ(cloud->label, "Team");
    EXPECT_EQ(cloud->kind, RemoteAccountKind::Nextcloud);
    EXPECT_EQ(cloud->status.code, Status::Ready); // state 2 + 1
    EXPECT_EQ(remote_account_row(account("nextcloud", "https://c.example"), none)->label,
              "Nextcloud");

    // Disabled wins over any recorded state.
    auto off = remote_account_row(account("webdav", "https://d.example/", false), *store);
    ASSERT_TRUE(off);
    EXPECT_EQ(off->status.code, Status::Disabled);
}

TEST(RemoteAccountRows, StatusTexts) {
    const std::tuple<Status, const char*, const char*> table[] = {
        {Status::Disabled, "Disabled", "This account is disabled in Settings"},
        {Status::NotChecked, "Not checked yet", "The account has not been checked yet"},
        {Status::Connecting, "Connecting", "This account is connecting"},
        {Status::Ready, "Ready to mount", "The remote file account is ready"},
        {Status::Offline, "Offline", "This account is waiting for a network connection"},
        {Status::SignInRequired, "Sign-in required",
         "Sign in again in Settings before opening files"},
        {Status::NeedsAttention, "Needs attention", "This account needs attention in Settings"},
    };
    for (const auto& [code, label, sentence] : table) {
        const RemoteAccountStatus status{code};
        EXPECT_EQ(status.label(), label);
        EXPECT_EQ(status.description(), sentence);
    }
    EXPECT_EQ(remote_account_disabled_error(),
              (RemoteUnavailability{"account_disabled", "This account is disabled in Settings"}));
}

TEST(RemoteAccountRows, Addresses) {
    // An address is "files.remote-account:" followed by each byte of the id in lower-case hex:
    // "ab" gives 61 62, so "6162". An empty id leaves the bare prefix, and the bytes C3 A9 and '/'
    // become c3a92f.
    EXPECT_EQ(remote_account_address("ab"), "files.remote-account:6162");
    EXPECT_EQ(remote_account_address(""), "files.remote-account:");
    EXPECT_EQ(remote_account_address("\xC3\xA9/"), "files.remote-account:c3a92f");
}

// Rows keep the order of accounts.json. "bad" is dropped for its http URL, so z comes before a
// even though a sorts first. Only "a" has a recorded state; state 4 is expected to read as
// SignInRequired.
TEST(RemoteAccountRows, LoadedFromTheConfigurationRootInFileOrder) {
    TempDir tmp;
    write_file(tmp / "accounts.json", R"({"accounts": [
        {"id": "z", "kind": "webdav", "settings": {"server_url": "https://z.example/"}},
        {"id": "bad", "kind": "webdav", "settings": {"server_url": "http://x/"}},
        {"id": "a", "kind": "nextcloud", "display_name": "Cloud",
         "settings": {"server_url": "https://a.example/"}}]})");
    write_file(tmp / "account-status.json", R"({"accounts": {"a": {"state": 4}}})");
    const auto rows = load_remote_accounts(tmp.path());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].account_id, "z");
    EXPECT_EQ(rows[1].account_id, "a");
    EXPECT_EQ(rows[1].status.code, Status::SignInRequired);

    // An unreadable status file only loses the status.
    write_file(tmp / "account-status.json", "{broken");
    // Index 1 is still "a" because accounts.json has not changed yet.
    EXPECT_EQ(load_remote_accounts(tmp.path())[1].status.code, Status::NotChecked);
    // An unreadable accounts file gives no rows.
    write_file(tmp / "accounts.json", "{broken");
    EXPECT_TRUE(load_remote_accounts(tmp.path()).empty());
    // With no configuration root at all, there is nothing to read and no rows.
    EXPECT_TRUE(load_remote_accounts(std::nullopt).empty());
}

// The entry key and action address are the hex address of id "a" ("61"). The detail joins the kind
// label, the host and the status label with U+00B7 middle dots.
TEST(RemoteAccountSection, PublishesOneEntryPerAccount) {
    auto provider = remote_accounts_section({row("a", "Home", Status::Disabled)});
    EXPECT_EQ(provider.name(), "Remote file accounts");
    auto entries = provider.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].key, "files.remote-account:61");
    EXPECT_EQ(entries[0].title, "Home");
    EXPECT_EQ(entries[0].detail, "WebDAV \u00B7 dav.example.org \u00B7 Disabled");
    EXPECT_EQ(entries[0].icon, morv_ui::icons::kRemoteFolder);
    EXPECT_EQ(entries[0].action,
              (morv_actions::ActionAddress{"files.remote-account:61", "open-remote-account"}));

    // A copy of the provider sees later publications; gone accounts leave the section.
    const RemoteAccountSearchProvider copy = provider;
    // The last argument orders publications; publishing generation 1 replaces the row for "a" with
    // the one for "b".
    publish_remote_accounts(provider,
                            {row("b", "Work", Status::Ready, RemoteAccountKind::Nextcloud)}, 1);
    entries = copy.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].detail,
              "Nextcloud \u00B7 dav.example.org \u00B7 " + msg("files-remote-status-ready"));
    // A publication older than the last one is ignored.
    publish_remote_accounts(provider, {}, 0);
    EXPECT_EQ(copy.entries().size(), 1u);
    publish_remote_accounts(provider, {}, 2);
    EXPECT_TRUE(copy.entries().empty());
}

TEST(RemoteAccountSection, ResourcesResolveByAddress) {
    const auto provider = remote_accounts_section({row("ab", "Home", Status::Ready)});
    // "6163" is the address of id "ac", which is not published, so no resource resolves.
    EXPECT_FALSE(remote_account_resource(provider, "files.remote-account:6163"));
    auto resource = remote_account_resource(provider, "files.remote-account:6162");
    ASSERT_TRUE(resource);
    EXPECT_EQ(resource->kind, "files.remote-account");
    EXPECT_EQ(resource->title, "Home");
    ASSERT_EQ(resource->actions.size(), 1u);
    const auto& action = resource->actions[0];
    EXPECT_EQ(action.name, "open-remote-account");
    EXPECT_EQ(action.title, "Show connection details");
    EXPECT_EQ(action.operation_type, morv_actions::OperationType::ViewOrNavigation);
    // Encoding with empty arguments gives a JSON array payload naming the "details" view and the
    // raw id "ab", not its hex form.
    auto encoded = (*action.encoder)(morv_actions::ActionArgs());
    ASSERT_TRUE(encoded);
    EXPECT_EQ(encoded->action_id, "files.remote-account");
    EXPECT_EQ(encoded->payload, R"(["details","ab"])");
}

TEST(RemoteAccountSection, DetailsPanel) {
    const auto r = row("a", "Personal cloud", Status::SignInRequired);
    // With false, the panel shows kind and host without the status, then a status line, then the
    // sign-in detail for this status. With true, the title changes to the sign-in title and a
    // fourth line carries the hint.
    const ModalPanel plain = remote_account_details_panel(r, false);
    EXPECT_EQ(plain.title, msg("files-remote-account-files", {{"account", "Personal cloud"}}));
    EXPECT_EQ(plain.summary, msg("files-remote-details-summary"));
    EXPECT_EQ(plain.lines,
              (std::vector<std::string>{
                  "WebDAV \u00B7 dav.example.org",
                  msg("files-remote-status-line", {{"status", msg("files-remote-status-sign-in")}}),
                  msg("files-remote-detail-sign-in")}));
    EXPECT_FALSE(plain.confirm);
    const ModalPanel hint = remote_account_details_panel(r, true);
    EXPECT_EQ(hint.title, msg("files-remote-sign-in-title", {{"account", "Personal cloud"}}));
    ASSERT_EQ(hint.lines.size(), 4u);
    EXPECT_EQ(hint.lines[3], msg("files-remote-sign-in-hint"));
}
