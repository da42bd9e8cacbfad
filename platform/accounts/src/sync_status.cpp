// Reading and writing the connection status file. Writers take an advisory lock on a lock
// file beside it for the read-modify-write, then replace the file atomically.
#include <accounts/sync_status.hpp>

#include <accounts/account_store.hpp>
#include "small_file.hpp"

#include <atomic_file/atomic_file.hpp>
#include <morv_base/strict_json.hpp>
#include <morv_base/unique_fd.hpp>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

namespace accounts {
namespace {

namespace json = morv_base::json;

// The same 1 MiB cap as the accounts file.
constexpr size_t kStatusFileCap = 1 << 20;
// The highest state number this code knows (5). `parse` drops any record above it.
constexpr uint8_t kLastState = static_cast<uint8_t>(SyncState::NeedsAttention);

// A clock set before the epoch gives 0 rather than wrapping to a huge unsigned value.
uint64_t now_ms() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms < 0 ? 0 : static_cast<uint64_t>(ms);
}

// `lstat` does not follow links, so a link in place of the final folder is refused even though
// `create_directories` succeeded through it.
std::expected<void, std::string> make_private_dir(const std::filesystem::path& dir) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        return std::unexpected(dir.string() + ": " + ec.message());
    }
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return std::unexpected(dir.string() + ": not a folder");
    }
    return {};
}

} // namespace

std::filesystem::path status_file(const std::filesystem::path& root) {
    return root / "account-status.json";
}

std::expected<AccountSyncStatusStore, std::string> AccountSyncStatusStore::load() {
    auto root = config_root();
    if (!root) {
        return AccountSyncStatusStore{};
    }
    return load_from(*root);
}

std::expected<AccountSyncStatusStore, std::string>
AccountSyncStatusStore::load_from(const std::filesystem::path& root) {
    auto bytes = detail::read_small_file(status_file(root), kStatusFileCap);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    if (!*bytes) {
        return AccountSyncStatusStore{};
    }
    return parse(**bytes);
}

std::expected<AccountSyncStatusStore, std::string>
AccountSyncStatusStore::parse(std::string_view text) {
    // Duplicate keys make the whole document an error, as the tests require for `{"a": {}, "a":
    // {}}`.
    auto doc = json::parse(text);
    if (!doc) {
        return std::unexpected("account status file: " + doc.error().message);
    }
    // A missing or non-object `accounts` member fails the whole file, unlike a bad single record.
    const json::Value* accounts = doc->find("accounts");
    if (accounts == nullptr || accounts->as_object() == nullptr) {
        return std::unexpected(std::string("account status file: expected an accounts object"));
    }
    AccountSyncStatusStore store;
    // Each record is read on its own, and unknown keys are ignored so newer fields pass. For
    // example, state 6 exceeds 5 and is dropped, the text `"2"` fails `read_u8` and is dropped,
    // and a missing `changed_ms` stays 0.
    for (const auto& member : *accounts->as_object()) {
        uint8_t state = 0;
        uint64_t changed = 0;
        auto r = json::read_record(member.value,
                                   {json::required_field("state", state, json::read_u8),
                                    json::default_field("changed_ms", changed, json::read_u64)},
                                   json::UnknownKeys::Ignore);
        if (!r || state > kLastState) {
            continue; // a record this version does not understand tells nothing
        }
        store.records_.emplace(member.key,
                               SyncStatusRecord{static_cast<SyncState>(state), changed});
    }
    return store;
}

std::optional<SyncStatusRecord> AccountSyncStatusStore::get(std::string_view account_id) const {
    auto it = records_.find(account_id);
    if (it == records_.end()) {
        return std::nullopt;
    }
    return it->second;
}

// `records_` is a `std::map`, so accounts are written in byte order of their ids, and each state
// is written as its number.
std::string AccountSyncStatusStore::to_text() const {
    json::Object members;
    for (const auto& [id, record] : records_) {
        json::Object fields;
        fields.push_back({"state", json::Value::unsigned_int(static_cast<uint8_t>(record.state))});
        fields.push_back({"changed_ms", json::Value::unsigned_int(record.changed_ms)});
        members.push_back({id, json::Value::object(std::move(fields))});
    }
    json::Object top;
    top.push_back({"accounts", json::Value::object(std::move(members))});
    return json::to_text(json::Value::object(std::move(top)));
}

// The order is: make the folder, open the lock file, lock it, read, change one record, replace the
// file. The lock is on a separate file that is never replaced; a lock on the status file itself
// would stay on the old file once it was renamed over.
std::expected<void, std::string> AccountSyncReporter::report(SyncState state) const {
    if (auto made = make_private_dir(root_); !made) {
        return made;
    }
    const auto lock_path = root_ / "account-status.lock";
    morv_base::UniqueFd lock(
        ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock) {
        return std::unexpected(lock_path.string() + ": " + std::strerror(errno));
    }
    // A wait interrupted by a signal is retried. The lock is released when `lock` closes the
    // descriptor on return, after the write.
    while (::flock(lock.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            return std::unexpected(lock_path.string() + ": " + std::strerror(errno));
        }
    }
    // The file is read under the lock, so accounts written by another reporter since this one
    // started are kept.
    auto store = AccountSyncStatusStore::load_from(root_);
    // An unreadable file is replaced: the status is advisory and the newest report wins.
    AccountSyncStatusStore updated = store ? std::move(*store) : AccountSyncStatusStore{};
    updated.set(account_id_, SyncStatusRecord{state, now_ms()});
    return atomic_file::write(status_file(root_), updated.to_text(), true);
}

} // namespace accounts
