// Reading the accounts file: strict JSON (no duplicate keys, bounded depth), a size cap, and
// the checks that keep one account from being mistaken for another.
#include <accounts/account_store.hpp>

#include "small_file.hpp"

#include <cstdlib>
#include <set>

namespace accounts {
namespace {

namespace json = morv_base::json;

// The accounts of one person fit in far less; a larger file is not ours.
constexpr size_t kAccountsFileCap = 1 << 20;
// The limit counts bytes, not characters: an id of 100 three-byte UTF-8 characters is 300 bytes
// and is refused.
constexpr size_t kIdLimit = 255;

// Refuses an empty id, one over 255 bytes, and any byte below 0x20 or equal to 0x7F. Bytes from
// 0x80 up pass, so UTF-8 ids are accepted as they are.
bool is_plain_id(std::string_view id) {
    if (id.empty() || id.size() > kIdLimit) {
        return false;
    }
    for (unsigned char c : id) {
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return true;
}

// The `id` and `kind` fields are required. The other fields keep the values already in `a` when
// absent. `settings` starts as an empty object, so an account without settings passes the object
// check below; `read_any` takes any JSON value, so its shape is checked after the record is read.
json::Result<Account> read_account(const json::Value& v) {
    Account a;
    json::Value settings = json::Value::object({});
    if (auto r = json::read_record(
            v, {json::required_field("id", a.id, json::read_text),
                json::required_field("kind", a.kind, json::read_text),
                json::default_field("display_name", a.display_name, json::read_text),
                json::default_field("enabled", a.enabled, json::read_bool),
                json::default_field("settings", settings, json::read_any)});
        !r) {
        return std::unexpected(r.error());
    }
    // The message does not quote the id, since the id may be the very control bytes being refused.
    if (!is_plain_id(a.id)) {
        return json::fail("an account id must be 1 to 255 bytes without control characters");
    }
    // For example, `"settings": []` is read by `read_any` without complaint but is refused here.
    if (settings.as_object() == nullptr) {
        return json::fail("account \"" + a.id + "\": settings must be an object");
    }
    // Only the top-level keys of `settings` are checked. The error names the key but never its
    // value, so a stored password never appears in the message.
    for (const char* key : {"password", "secret", "token"}) {
        if (settings.find(key) != nullptr) {
            return json::fail("account \"" + a.id + "\": the setting \"" + key +
                              "\" is not read from this file; store the password in the "
                              "Secret Service instead");
        }
    }
    // The settings move into the account only after every check has passed.
    a.settings = std::move(settings);
    return a;
}

} // namespace

// A relative or empty `XDG_CONFIG_HOME` is ignored. With `XDG_CONFIG_HOME=/somewhere/config` the
// root is `/somewhere/config/morv`; with `relative` and `HOME=/home/u` it is
// `/home/u/.config/morv`. With neither absolute there is no root.
std::optional<std::filesystem::path> config_root() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        return std::filesystem::path(xdg) / "morv";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / ".config" / "morv";
    }
    return std::nullopt;
}

std::filesystem::path accounts_file(const std::filesystem::path& root) {
    return root / "accounts.json";
}

// Without a root there is nothing to read, which gives an empty store rather than an error.
std::expected<AccountStore, std::string> AccountStore::load() {
    auto root = config_root();
    if (!root) {
        return AccountStore{};
    }
    return load_from(*root);
}

std::expected<AccountStore, std::string>
AccountStore::load_from(const std::filesystem::path& root) {
    auto bytes = detail::read_small_file(accounts_file(root), kAccountsFileCap);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    // The outer expected holds a value but the optional is empty: the file does not exist, which
    // is not an error.
    if (!*bytes) {
        return AccountStore{};
    }
    return parse(**bytes);
}

std::expected<AccountStore, std::string> AccountStore::parse(std::string_view text) {
    std::vector<Account> list;
    auto read = [&list](const json::Value& v) -> json::Result<void> {
        return json::read_record(
            v, {json::required_field("accounts", list, json::list_of(read_account))});
    };
    if (auto r = json::parse_record(text, read); !r) {
        return std::unexpected("accounts file: " + r.error().message);
    }
    // The views point into the strings held by `list`, which stay in place for the whole loop. The
    // comparison is exact, so `home` and `Home` count as different ids.
    std::set<std::string_view> seen;
    for (const auto& a : list) {
        if (!seen.insert(a.id).second) {
            return std::unexpected("accounts file: the account id \"" + a.id + "\" is given twice");
        }
    }
    AccountStore store;
    store.accounts_ = std::move(list);
    return store;
}

// A linear, case-sensitive search for an exact match. The pointer refers into `accounts_` and is
// valid only while the store lives and its list is unchanged.
const Account* AccountStore::get(std::string_view id) const {
    for (const auto& a : accounts_) {
        if (a.id == id) {
            return &a;
        }
    }
    return nullptr;
}

} // namespace accounts
