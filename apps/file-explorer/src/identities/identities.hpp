#pragma once
// The directory of people the user trusts, as the suite publishes it in a read-only JSON
// file: each person's root key, display name and (schema 2) the devices that key certified.
// The directory names the person behind a key and lists the devices a share may go to; a
// device appears only with a certificate that verifies against its person's root key and
// has not expired.
#include "i18n/i18n.hpp"

#include <user_identity/identity_records.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::identities {

using KeyBytes = std::array<uint8_t, 32>;

struct CertifiedDevice {
    std::optional<uint64_t> expires_at_ns;
    std::string label;
    KeyBytes device_public_key{};
    uint64_t issued_at_ns = 0;
    user_identity::DeviceCapabilities capabilities;
    bool operator==(const CertifiedDevice&) const = default;
};

struct IdentityEntry {
    std::string display_name;
    std::vector<CertifiedDevice> devices;
    KeyBytes root_key{};
    bool operator==(const IdentityEntry&) const = default;
};

// Where the file is: MORV_TRUSTED_IDENTITIES when set and not empty, else the default path.
inline constexpr std::string_view kDefaultIdentitiesPath =
    "/run/morv/identity-projection/trusted-identities.json";
inline constexpr uint64_t kMaxIdentitiesFileBytes = 131'072;

// The wall clock in nanoseconds since the Unix epoch, saturating at the largest value; a
// clock before the epoch counts as that largest value.
uint64_t wall_clock_ns();

class IdentityDirectory {
public:
    IdentityDirectory() = default;

    // Resolves the path from the environment and reads it.
    static std::expected<IdentityDirectory, std::string> load();
    static std::filesystem::path resolve_path();
    // A missing file is the empty directory; every other problem is an "Identity directory
    // ..." text and gives no directory at all.
    static std::expected<IdentityDirectory, std::string> read(const std::filesystem::path& path);
    static std::expected<IdentityDirectory, std::string> read(const std::filesystem::path& path,
                                                              uint64_t now_ns);
    // The checks and the build from the file's bytes.
    static std::expected<IdentityDirectory, std::string> parse(std::string_view json,
                                                               uint64_t now_ns);

    const std::vector<IdentityEntry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }

    const IdentityEntry* find(const KeyBytes& root_key) const;
    std::optional<std::string> display_name(const KeyBytes& root_key) const;
    // The display name, else the short text of the key. Never fails.
    std::string person_label(const KeyBytes& root_key) const;
    // The earliest expiry among the listed devices: the directory must be rebuilt then even
    // when its file did not change.
    std::optional<uint64_t> next_expiry_ns() const;

    bool operator==(const IdentityDirectory&) const = default;

private:
    explicit IdentityDirectory(std::vector<IdentityEntry> entries) : entries_(std::move(entries)) {}
    static std::expected<IdentityDirectory, std::string>
    from_v1(const user_identity::TrustedIdentityProjectionV1& projection);
    static std::expected<IdentityDirectory, std::string>
    from_v2(const user_identity::TrustedIdentityProjectionV2& projection, uint64_t now_ns);
    std::vector<IdentityEntry> entries_;
};

// The first and last 6 bytes of a key in lower-case hexadecimal around "…" (25 characters).
std::string short_key_text(const KeyBytes& key);

// One localised detail line of a certified device: label, capabilities, fingerprint, issue
// time and expiry.
std::string certified_device_detail(const CertifiedDevice& device);
// The named arguments of that line, in order: device, capabilities, fingerprint, issued,
// expiry.
i18n::MessageArgs certified_device_detail_args(const CertifiedDevice& device);

// Holds the directory the window shows and reads its file again only when that is needed:
// the path, the file's identity (device, inode), size, modification or change time differ from
// the last read, or a listed certificate has expired since. A failed read leaves the empty
// directory (no person is trusted on the strength of a file that no longer reads) and keeps
// the error text.
class IdentityDirectorySource {
public:
    using PathFn = std::function<std::filesystem::path()>;
    using NowFn = std::function<uint64_t()>;

    explicit IdentityDirectorySource(PathFn path = &IdentityDirectory::resolve_path,
                                     NowFn now = &wall_clock_ns);

    const IdentityDirectory& directory() const { return directory_; }
    const std::optional<std::string>& error() const { return error_; }

    // Checks the file and re-reads it when needed; answers true when the held directory
    // changed (the window then lays itself out again).
    bool refresh();
    // Counts actual reads of the file (for callers that want to know the check was cheap).
    uint64_t reads() const { return reads_; }

private:
    struct Stamp {
        bool exists = false;
        uint64_t device = 0, inode = 0, size = 0;
        int64_t mtime_ns = 0, ctime_ns = 0;
        bool operator==(const Stamp&) const = default;
    };
    static std::optional<Stamp> stamp_of(const std::filesystem::path& path);

    PathFn path_fn_;
    NowFn now_fn_;
    IdentityDirectory directory_;
    std::optional<std::string> error_;
    std::optional<std::filesystem::path> last_path_;
    std::optional<Stamp> last_stamp_;
    uint64_t reads_ = 0;
};

} // namespace file_explorer::identities
