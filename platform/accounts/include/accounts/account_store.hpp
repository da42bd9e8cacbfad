#pragma once
// The remote accounts the user configured, read from `accounts.json` in the suite's
// configuration folder. The file names each account (id, kind, display name, enabled flag)
// and its kind-specific settings; it never holds a password: credentials live in the Secret
// Service (secret_vault.hpp), and a file that carries a "password" setting is refused so a
// secret typed into it by mistake is noticed instead of being used from a clear-text file.
//
//   {"accounts": [{"id": "home-cloud", "kind": "webdav", "display_name": "Home cloud",
//                  "enabled": true,
//                  "settings": {"server_url": "https://cloud.example.org/dav/",
//                               "username": "alice"}}]}
//
// "display_name" (default empty), "enabled" (default true) and "settings" (default {}) may be
// left out; other keys of an account are refused, as are two accounts with one id.
#include <morv_base/strict_json.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace accounts {

// The suite's configuration folder: `morv` in $XDG_CONFIG_HOME (when absolute), else in
// $HOME/.config; none when neither is known.
std::optional<std::filesystem::path> config_root();

// The accounts file inside a configuration root.
std::filesystem::path accounts_file(const std::filesystem::path& root);

struct Account {
    std::string id;
    std::string kind; // "webdav", "nextcloud", or a kind this program does not use
    std::string display_name;
    bool enabled = true;
    morv_base::json::Value settings = morv_base::json::Value::object({}); // always an object

    // The setting's value, or nullptr when it is not set.
    const morv_base::json::Value* setting(std::string_view key) const { return settings.find(key); }
};

class AccountStore {
public:
    // Reads the accounts file of the configuration root; a missing file (or no root) is an
    // empty store. The error is a short English text naming the file's fault.
    static std::expected<AccountStore, std::string> load();
    static std::expected<AccountStore, std::string> load_from(const std::filesystem::path& root);
    // Reads the accounts from the text of an accounts file.
    static std::expected<AccountStore, std::string> parse(std::string_view text);

    // The account with exactly this id, or none.
    const Account* get(std::string_view id) const;
    // Every account, in the file's order.
    const std::vector<Account>& accounts() const { return accounts_; }

private:
    std::vector<Account> accounts_;
};

} // namespace accounts
