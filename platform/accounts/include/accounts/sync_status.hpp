#pragma once
// The connection status of each remote account, shared by every program of the desktop that
// talks to the account: the last outcome of an attempt, kept in `account-status.json` in the
// configuration root. Programs report through AccountSyncReporter; each report rewrites the
// file atomically under an advisory lock, so a reader sees the old or the new status, never a
// mixture, and two reporters never lose each other's accounts.
//
//   {"accounts": {"home-cloud": {"state": 2, "changed_ms": 1717000000000}}}
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace accounts {

// The state numbers of a status record.
enum class SyncState : uint8_t {
    NotChecked = 0,
    Connecting = 1,
    Ready = 2,
    Offline = 3,
    AuthenticationRequired = 4,
    NeedsAttention = 5,
};

struct SyncStatusRecord {
    SyncState state = SyncState::NotChecked;
    uint64_t changed_ms = 0; // when the state was reported, in milliseconds since the epoch
    bool operator==(const SyncStatusRecord&) const = default;
};

// The status file inside a configuration root.
std::filesystem::path status_file(const std::filesystem::path& root);

class AccountSyncStatusStore {
public:
    // Reads the status file of the configuration root; a missing file (or no root) is an
    // empty store. A record with an unknown state number is left out.
    static std::expected<AccountSyncStatusStore, std::string> load();
    static std::expected<AccountSyncStatusStore, std::string>
    load_from(const std::filesystem::path& root);
    static std::expected<AccountSyncStatusStore, std::string> parse(std::string_view text);

    std::optional<SyncStatusRecord> get(std::string_view account_id) const;
    const std::map<std::string, SyncStatusRecord, std::less<>>& records() const { return records_; }
    // The file's text for these records.
    std::string to_text() const;
    void set(std::string account_id, SyncStatusRecord record) {
        records_.insert_or_assign(std::move(account_id), record);
    }

private:
    std::map<std::string, SyncStatusRecord, std::less<>> records_;
};

// Reports the outcome of one attempt to reach an account. Each call records a new state for
// the account; its error is a short English text (callers that only inform may ignore it).
class AccountSyncReporter {
public:
    AccountSyncReporter(std::filesystem::path root, std::string account_id)
        : root_(std::move(root)), account_id_(std::move(account_id)) {}

    std::expected<void, std::string> succeeded() const { return report(SyncState::Ready); }
    std::expected<void, std::string> offline() const { return report(SyncState::Offline); }
    std::expected<void, std::string> failed() const { return report(SyncState::NeedsAttention); }
    std::expected<void, std::string> needs_authentication() const {
        return report(SyncState::AuthenticationRequired);
    }
    std::expected<void, std::string> report(SyncState state) const;

private:
    std::filesystem::path root_;
    std::string account_id_;
};

} // namespace accounts
