// Rows of the remote accounts from the accounts library's stores.
#include "remote/remote_accounts.hpp"

#include <morv_base/hex.hpp>

#include <spdlog/spdlog.h>

#include <span>

namespace file_explorer::remote {
namespace {

using Status = RemoteAccountStatus::Code;

// The longest text a DNS name may have. The whole host part, port included, must fit within it.
constexpr size_t kHostLimit = 253;

std::optional<std::string> host_of(const std::string& server_url) {
    constexpr std::string_view kPrefix = "https://";
    if (!server_url.starts_with(kPrefix)) {
        return std::nullopt;
    }
    const std::string_view rest = std::string_view(server_url).substr(kPrefix.size());
    if (rest.empty() || rest.find_first_of("@?#\\") != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view host = rest.substr(0, rest.find('/'));
    if (host.empty() || host.size() > kHostLimit) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(host.size());
    for (char c : host) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes below 0x20 already include tab and the line breaks, so the extra tests add only
        // space and DEL. Bytes of 0x80 and above pass unchanged.
        if (u < 0x20 || u == 0x7F || c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
            c == '\r') {
            return std::nullopt;
        }
        // Only ASCII letters are lowered; every other byte is copied as it is.
        out.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

} // namespace

std::string_view remote_account_kind_text(RemoteAccountKind kind) {
    // Every kind other than Nextcloud reads "WebDAV".
    return kind == RemoteAccountKind::Nextcloud ? "Nextcloud" : "WebDAV";
}

std::string_view RemoteAccountStatus::label() const {
    switch (code) {
    case Status::Disabled:
        return "Disabled";
    case Status::NotChecked:
        return "Not checked yet";
    case Status::Connecting:
        return "Connecting";
    case Status::Ready:
        return "Ready to mount";
    case Status::Offline:
        return "Offline";
    case Status::SignInRequired:
        return "Sign-in required";
    case Status::NeedsAttention:
        // NeedsAttention breaks out of the switch, and a code value outside the enumerators also
        // reaches the final return; both give "Needs attention". description works the same way.
        break;
    }
    return "Needs attention";
}

std::string_view RemoteAccountStatus::description() const {
    switch (code) {
    case Status::Disabled:
        return "This account is disabled in Settings";
    case Status::NotChecked:
        return "The account has not been checked yet";
    case Status::Connecting:
        return "This account is connecting";
    case Status::Ready:
        return "The remote file account is ready";
    case Status::Offline:
        return "This account is waiting for a network connection";
    case Status::SignInRequired:
        return "Sign in again in Settings before opening files";
    case Status::NeedsAttention:
        break;
    }
    return "This account needs attention in Settings";
}

std::optional<RemoteAccountRow> remote_account_row(const accounts::Account& account,
                                                   const accounts::AccountSyncStatusStore& status) {
    RemoteAccountRow row;
    // Kinds are matched exactly and case-sensitively; any other kind string yields no row.
    if (account.kind == "webdav") {
        row.kind = RemoteAccountKind::WebDav;
    } else if (account.kind == "nextcloud") {
        const auto* use_files = account.setting("use_files");
        // A Nextcloud account is dropped only when "use_files" is present and is the boolean
        // false. A missing or non-boolean setting keeps the account.
        if (use_files != nullptr && use_files->as_bool() != nullptr && !*use_files->as_bool()) {
            return std::nullopt;
        }
        row.kind = RemoteAccountKind::Nextcloud;
    } else {
        return std::nullopt;
    }
    const auto* server = account.setting("server_url");
    if (server == nullptr || server->as_string() == nullptr) {
        return std::nullopt;
    }
    auto host = host_of(*server->as_string());
    if (!host) {
        return std::nullopt;
    }
    row.host = std::move(*host);
    row.account_id = account.id;
    // An empty display name falls back to the kind's text, so the label is never empty.
    row.label = !account.display_name.empty() ? account.display_name
                                              : std::string(remote_account_kind_text(row.kind));
    // Disabled wins over any stored status record.
    if (!account.enabled) {
        row.status.code = Status::Disabled;
    } else if (auto record = status.get(account.id)) {
        // The sync state's numeric value is shifted up by one into Code: state value 0 becomes
        // NotChecked (1), 2 becomes Ready (3). This holds only while the two enumerations stay
        // aligned that way.
        row.status.code = static_cast<Status>(static_cast<uint8_t>(record->state) + 1);
    } else {
        row.status.code = Status::NotChecked;
    }
    return row;
}

std::vector<RemoteAccountRow>
load_remote_accounts(const std::optional<std::filesystem::path>& config_root) {
    // Without a config root nothing is read and no rows are returned.
    if (!config_root) {
        return {};
    }
    auto store = accounts::AccountStore::load_from(*config_root);
    if (!store) {
        spdlog::warn("remote accounts: {}", store.error());
        return {};
    }
    // A status file that fails to load is logged and does not stop the listing. Each account is
    // then read against the empty store below, so it shows as NotChecked unless it is disabled.
    auto status = accounts::AccountSyncStatusStore::load_from(*config_root);
    if (!status) {
        spdlog::warn("remote accounts: {}", status.error());
    }
    const accounts::AccountSyncStatusStore no_status;
    std::vector<RemoteAccountRow> rows;
    for (const auto& account : store->accounts()) {
        if (auto row = remote_account_row(account, status ? *status : no_status)) {
            rows.push_back(std::move(*row));
        }
    }
    return rows;
}

std::vector<RemoteAccountRow> load_remote_accounts() {
    return load_remote_accounts(accounts::config_root());
}

std::optional<RemoteAccountRow> find_remote_account(std::string_view account_id) {
    // Reads both stores again on every call; nothing is cached between lookups.
    for (auto& row : load_remote_accounts()) {
        if (row.account_id == account_id) {
            return std::move(row);
        }
    }
    return std::nullopt;
}

std::string remote_account_address(std::string_view account_id) {
    // The id's bytes are reinterpreted as unsigned bytes and hex-encoded, two digits each. The id
    // "ab" gives "files.remote-account:6162", so separators such as ":" in an id never reach the
    // address unencoded.
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(account_id.data()),
                                         account_id.size());
    return "files.remote-account:" + morv_base::to_hex(bytes);
}

RemoteUnavailability remote_account_disabled_error() {
    // The message is the Disabled status description, so the refusal reads the same as the details
    // panel's line.
    return {"account_disabled",
            std::string(RemoteAccountStatus{RemoteAccountStatus::Code::Disabled}.description())};
}

} // namespace file_explorer::remote
