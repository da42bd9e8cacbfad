#pragma once
// The remote file accounts as the window shows them: which configured accounts are usable
// (decided from their settings alone, without contacting a server), their labels, hosts and
// connection status, and the address that names each one in published actions.
#include <accounts/account_store.hpp>
#include <accounts/sync_status.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::remote {

enum class RemoteAccountKind : uint8_t { WebDav, Nextcloud };

// "WebDAV" or "Nextcloud".
std::string_view remote_account_kind_text(RemoteAccountKind kind);

struct RemoteAccountStatus {
    enum class Code : uint8_t {
        Disabled = 0,
        NotChecked = 1,
        Connecting = 2,
        Ready = 3,
        Offline = 4,
        SignInRequired = 5,
        NeedsAttention = 6,
    };
    Code code = Code::NotChecked;

    // The short label ("Ready to mount") and the sentence that explains it.
    std::string_view label() const;
    std::string_view description() const;
    bool operator==(const RemoteAccountStatus&) const = default;
};

struct RemoteAccountRow {
    std::string account_id;
    std::string label;
    std::string host; // lower case
    RemoteAccountKind kind = RemoteAccountKind::WebDav;
    RemoteAccountStatus status;
    bool operator==(const RemoteAccountRow&) const = default;
};

// The row of a usable account; none for an unknown kind, a Nextcloud account that does not
// use files, or a server URL that is not a plain https URL with a sensible host.
std::optional<RemoteAccountRow> remote_account_row(const accounts::Account& account,
                                                   const accounts::AccountSyncStatusStore& status);

// The rows of every usable account, in the accounts file's order; the stores are read once.
// An unreadable accounts file gives no rows, an unreadable status file no status records.
std::vector<RemoteAccountRow> load_remote_accounts();
std::vector<RemoteAccountRow>
load_remote_accounts(const std::optional<std::filesystem::path>& config_root);

// The first row whose account id equals `account_id` byte for byte.
std::optional<RemoteAccountRow> find_remote_account(std::string_view account_id);

// "files.remote-account:" and the account id's bytes as lower-case hexadecimal digits.
std::string remote_account_address(std::string_view account_id);

// Why an action on a disabled account cannot run: a code and an English sentence.
struct RemoteUnavailability {
    std::string code;
    std::string message;
    bool operator==(const RemoteUnavailability&) const = default;
};
RemoteUnavailability remote_account_disabled_error();

} // namespace file_explorer::remote
