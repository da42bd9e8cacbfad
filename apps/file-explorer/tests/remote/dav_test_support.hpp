#pragma once
// A DavEnvironment for tests: accounts from a JSON text, a fixed credential, the reports
// recorded in order, and the trust anchor of the server under test.
#include "remote/dav_client.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace dav_test {

struct Reports {
    std::mutex mutex;
    std::vector<file_explorer::remote::DavReport> seen;
    std::vector<file_explorer::remote::DavReport> taken() {
        std::lock_guard lock(mutex);
        return seen;
    }
};

// One WebDAV account "acct" at `server_url` with user "alice", plus the given extra settings
// (a JSON members text such as "\"use_files\": false" for the nextcloud kind).
inline std::string one_account(std::string_view server_url, std::string_view kind = "webdav",
                               bool enabled = true, std::string_view extra = {}) {
    std::string settings =
        "\"server_url\": \"" + std::string(server_url) + "\", \"username\": \"alice\"";
    if (!extra.empty()) {
        settings += ", " + std::string(extra);
    }
    return "{\"accounts\": [{\"id\": \"acct\", \"kind\": \"" + std::string(kind) +
           "\", \"display_name\": \"Test\", \"enabled\": " + (enabled ? "true" : "false") +
           ", \"settings\": {" + settings + "}}]}";
}

struct Env {
    std::shared_ptr<Reports> reports = std::make_shared<Reports>();
    file_explorer::remote::DavEnvironment env;

    // `password`: none means the vault holds no item for the account.
    explicit Env(std::string accounts_json, std::optional<std::string> password = "s3cret",
                 std::optional<std::filesystem::path> ca_file = std::nullopt) {
        env.load_accounts = [accounts_json] {
            return accounts::AccountStore::parse(accounts_json);
        };
        env.credential =
            [password](
                std::string_view) -> std::expected<std::optional<accounts::Secret>, std::string> {
            if (!password) {
                return std::optional<accounts::Secret>();
            }
            return std::optional<accounts::Secret>(std::in_place, *password);
        };
        env.report = [r = reports](std::string_view, file_explorer::remote::DavReport what) {
            std::lock_guard lock(r->mutex);
            r->seen.push_back(what);
        };
        env.http.ca_file = std::move(ca_file);
    }
};

} // namespace dav_test
