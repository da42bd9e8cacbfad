/*
 * Loads the directory of trusted people from a file whose path comes from the environment or a
 * default, reading a bounded number of bytes without blocking, and builds sorted entries from
 * version 1 or version 2 projection records. Lookups scan the entries by root key, and a person's
 * label falls back to a shortened hex form of the key. Helpers turn a certified device into
 * localised message arguments. IdentityDirectorySource keeps the last directory and reads the file
 * again only when the path, a stat stamp of the file or the earliest device expiry shows it is
 * stale; it logs each distinct error once.
 */
#include "identities/identities.hpp"

#include "i18n/format.hpp"
#include "i18n/i18n.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <system_error>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <morv_base/hex.hpp>
#include <morv_base/unique_fd.hpp>

namespace file_explorer::identities {
namespace {

using Fd = morv_base::UniqueFd;

// Every errno failure in read gets the same "Identity directory unavailable: " prefix, followed by
// the system category's text for the number.
std::string unavailable(int error) {
    return "Identity directory unavailable: " + std::system_category().message(error);
}

// Lower-cases with ICU's root locale, so the sort key is the same whatever the user's locale, and
// non-ASCII names are handled through the UTF-8 round trip.
std::string lower_case(const std::string& text) {
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::string hex_of(std::span<const uint8_t> bytes) {
    return morv_base::to_hex(bytes);
}

} // namespace

// Splits the time into whole seconds and a nanosecond remainder so the product can be checked
// before it is formed: when whole exceeds (max - frac) / 1e9, the multiplication would overflow,
// and the maximum is returned instead.
uint64_t wall_clock_ns() {
    using namespace std::chrono;
    const auto since = system_clock::now().time_since_epoch();
    // With the maximum as "now", refresh treats any listed expiry as reached and reads the file
    // again on every call.
    if (since.count() < 0) {
        return std::numeric_limits<uint64_t>::max();
    }
    const auto secs = duration_cast<seconds>(since);
    const uint64_t whole = static_cast<uint64_t>(secs.count());
    const uint64_t frac = static_cast<uint64_t>(duration_cast<nanoseconds>(since - secs).count());
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    if (whole > (kMax - frac) / 1'000'000'000ULL) {
        return kMax;
    }
    return whole * 1'000'000'000ULL + frac;
}

// An empty variable counts as unset.
std::filesystem::path IdentityDirectory::resolve_path() {
    const char* value = std::getenv("MORV_TRUSTED_IDENTITIES");
    if (value != nullptr && *value != '\0') {
        return std::filesystem::path(value);
    }
    return std::filesystem::path(std::string(kDefaultIdentitiesPath));
}

std::expected<IdentityDirectory, std::string> IdentityDirectory::load() {
    return read(resolve_path());
}

std::expected<IdentityDirectory, std::string>
IdentityDirectory::read(const std::filesystem::path& path) {
    return read(path, wall_clock_ns());
}

std::expected<IdentityDirectory, std::string>
IdentityDirectory::read(const std::filesystem::path& path, uint64_t now_ns) {
    // O_NONBLOCK: a named pipe put in the file's place must not hang the UI thread.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    // Only a missing file gives an empty directory rather than an error, so "no file" means that
    // nobody is trusted.
    if (fd.get() < 0) {
        if (errno == ENOENT) {
            return IdentityDirectory{};
        }
        return std::unexpected(unavailable(errno));
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        return std::unexpected(unavailable(errno));
    }
    // Refuses directories, pipes and device files; because the open is non-blocking, a FIFO opens
    // without waiting and is stopped here before any read.
    if (!S_ISREG(st.st_mode)) {
        return std::unexpected(std::string("Identity directory unavailable: not a regular file"));
    }
    if (static_cast<uint64_t>(st.st_size) > kMaxIdentitiesFileBytes) {
        return std::unexpected(std::string("Identity directory exceeds its size bound"));
    }
    // Read at most one byte past the bound: a file that grew after fstat is still caught.
    std::string content(kMaxIdentitiesFileBytes + 1, '\0');
    // read may return fewer bytes than asked, so it loops: EINTR is retried and 0 ends the file. A
    // file of exactly 131072 bytes fills have to 131072, reads 0 and passes; one of 131073 bytes
    // fills the whole buffer and is refused.
    size_t have = 0;
    while (have < content.size()) {
        const ssize_t n = ::read(fd.get(), content.data() + have, content.size() - have);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(unavailable(errno));
        }
        if (n == 0) {
            break;
        }
        have += static_cast<size_t>(n);
    }
    if (have > kMaxIdentitiesFileBytes) {
        return std::unexpected(std::string("Identity directory exceeds its size bound"));
    }
    // Drops the unused tail of zero bytes before parsing.
    content.resize(have);
    return parse(content, now_ns);
}

// A linear search that returns the first entry with the key, or null.
const IdentityEntry* IdentityDirectory::find(const KeyBytes& root_key) const {
    for (const auto& entry : entries_) {
        if (entry.root_key == root_key) {
            return &entry;
        }
    }
    return nullptr;
}

std::optional<std::string> IdentityDirectory::display_name(const KeyBytes& root_key) const {
    if (const IdentityEntry* entry = find(root_key)) {
        return entry->display_name;
    }
    return std::nullopt;
}

std::string IdentityDirectory::person_label(const KeyBytes& root_key) const {
    if (auto name = display_name(root_key)) {
        return *name;
    }
    return short_key_text(root_key);
}

// Devices without an expiry are ignored. When no device expires the result is nullopt, and refresh
// then never reads the file again on account of time.
std::optional<uint64_t> IdentityDirectory::next_expiry_ns() const {
    std::optional<uint64_t> earliest;
    for (const auto& entry : entries_) {
        for (const auto& device : entry.devices) {
            if (device.expires_at_ns && (!earliest || *device.expires_at_ns < *earliest)) {
                earliest = device.expires_at_ns;
            }
        }
    }
    return earliest;
}

std::string short_key_text(const KeyBytes& key) {
    return hex_of(std::span(key).first<6>()) + "\u2026" + hex_of(std::span(key).last<6>());
}

std::string certified_device_detail(const CertifiedDevice& device) {
    return i18n::message_with_args("files-certified-device-detail",
                                   certified_device_detail_args(device));
}

// Capability names are joined with ", " in the fixed order own, admit, host, read-all. For
// example, own and host set give "<own>, <host>", and no flag set gives the member text.
i18n::MessageArgs certified_device_detail_args(const CertifiedDevice& device) {
    const auto& caps = device.capabilities;
    std::string capabilities;
    const std::pair<bool, const char*> flags[] = {
        {caps.can_own_workspaces, "files-device-cap-own"},
        {caps.can_admit_devices, "files-device-cap-admit"},
        {caps.can_act_as_host, "files-device-cap-host"},
        {caps.can_read_all_workspaces, "files-device-cap-read-all"},
    };
    for (const auto& [set, id] : flags) {
        if (set) {
            if (!capabilities.empty()) {
                capabilities += ", ";
            }
            capabilities += i18n::message(id);
        }
    }
    if (capabilities.empty()) {
        capabilities = i18n::message("files-device-cap-member");
    }
    // Integer division truncates: 1'500'999'999 ns becomes 1500 ms.
    const auto ms = [](uint64_t ns) {
        return static_cast<int64_t>(ns / 1'000'000ULL);
    };
    std::string expiry =
        device.expires_at_ns
            ? i18n::message_with_args(
                  "files-expires", {{"time", i18n::format_timestamp_ms(ms(*device.expires_at_ns))}})
            : i18n::message("files-no-expiry");
    // The fingerprint is the first 6 bytes of the device key, which is 12 hex digits.
    return {{"device", device.label},
            {"capabilities", std::move(capabilities)},
            {"fingerprint", hex_of(std::span(device.device_public_key).first<6>())},
            {"issued", i18n::format_timestamp_ms(ms(device.issued_at_ns))},
            {"expiry", std::move(expiry)}};
}

// ---- Building the directory from validated records ----------------------------------------

namespace {

// Computes each lower-cased name once rather than in every comparison. Ties between equal names
// are broken by the byte order of the root key, so the result does not depend on the input order.
void sort_entries(std::vector<IdentityEntry>& entries) {
    std::vector<std::pair<std::string, IdentityEntry>> keyed;
    keyed.reserve(entries.size());
    for (auto& entry : entries) {
        keyed.emplace_back(lower_case(entry.display_name), std::move(entry));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) {
            return a.first < b.first;
        }
        return a.second.root_key < b.second.root_key;
    });
    entries.clear();
    for (auto& [key, entry] : keyed) {
        entries.push_back(std::move(entry));
    }
}

} // namespace

// Any failed check rejects the whole directory. The record must validate; each human needs a root
// key that is an Ed25519 point, not already seen among the entries built so far, and a valid
// trimmed name. Version 1 entries carry no devices.
std::expected<IdentityDirectory, std::string>
IdentityDirectory::from_v1(const user_identity::TrustedIdentityProjectionV1& projection) {
    if (auto valid = projection.validate(); !valid) {
        return std::unexpected("Identity directory is invalid: " + valid.error());
    }
    std::vector<IdentityEntry> entries;
    for (const auto& human : projection.humans) {
        if (!user_identity::is_ed25519_point(human.root_public_key)) {
            return std::unexpected(
                std::string("Identity directory contains an invalid human root key"));
        }
        for (const auto& seen : entries) {
            if (seen.root_key == human.root_public_key) {
                return std::unexpected(
                    std::string("Identity directory contains a duplicate human root key"));
            }
        }
        // The trimmed name is the one stored and shown.
        const std::string_view name = user_identity::trim_white_space(human.display_name);
        if (!user_identity::valid_display_name(name)) {
            return std::unexpected(
                std::string("Identity directory contains an invalid display name"));
        }
        entries.push_back(IdentityEntry{std::string(name), {}, human.root_public_key});
    }
    sort_entries(entries);
    return IdentityDirectory(std::move(entries));
}

// After validation against now_ns, names and keys are taken as the projection holds them.
// Certificates expired at now_ns are dropped, so a person can remain listed with no devices.
std::expected<IdentityDirectory, std::string>
IdentityDirectory::from_v2(const user_identity::TrustedIdentityProjectionV2& projection,
                           uint64_t now_ns) {
    if (auto valid = projection.validate(now_ns); !valid) {
        return std::unexpected("Identity directory is invalid: " + valid.error());
    }
    std::vector<IdentityEntry> entries;
    for (const auto& human : projection.humans) {
        IdentityEntry entry{human.display_name, {}, human.root_public_key};
        for (const auto& device : human.devices) {
            const auto& cert = device.certificate;
            if (cert.expired_at(now_ns)) {
                continue;
            }
            entry.devices.push_back(CertifiedDevice{cert.expires_at_ns, cert.device_label,
                                                    cert.device_public_key, cert.issued_at_ns,
                                                    cert.capabilities});
        }
        entries.push_back(std::move(entry));
    }
    sort_entries(entries);
    return IdentityDirectory(std::move(entries));
}

// ---- Re-reading on change -------------------------------------------------------------------

IdentityDirectorySource::IdentityDirectorySource(PathFn path, NowFn now)
    : path_fn_(std::move(path)), now_fn_(std::move(now)) {
    // Reads once here, so directory() and error() describe the file from the start and reads() is
    // already 1.
    refresh();
}

// A missing file gives a stamp with exists false and all zeros, a steady state that can be
// compared. Any other stat failure gives nullopt, which never counts as unchanged, so every
// refresh then reads the file.
std::optional<IdentityDirectorySource::Stamp>
IdentityDirectorySource::stamp_of(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            return Stamp{};
        }
        return std::nullopt;
    }
    // Times are combined into nanoseconds; for example, 2 s and 5 ns give 2'000'000'005.
    return Stamp{true,
                 static_cast<uint64_t>(st.st_dev),
                 static_cast<uint64_t>(st.st_ino),
                 static_cast<uint64_t>(st.st_size),
                 static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                 static_cast<int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec};
}

bool IdentityDirectorySource::refresh() {
    const std::filesystem::path path = path_fn_();
    const uint64_t now = now_fn_();
    // Taken before the read: a change during the read then shows as a new stamp next time.
    const std::optional<Stamp> stamp = stamp_of(path);
    const auto expiry = directory_.next_expiry_ns();
    // Skipping the read requires an earlier read, the same path, a known stamp equal to the last
    // one, and no listed expiry at or before now. An expiry of 100 with now at 100 forces a read.
    const bool unchanged = reads_ > 0 && last_path_ == path && stamp && last_stamp_ == stamp &&
                           !(expiry && *expiry <= now);
    if (unchanged) {
        return false;
    }
    ++reads_;
    last_path_ = path;
    last_stamp_ = stamp;
    // Reading with the same now drops certificates that have expired since the last read.
    auto read = IdentityDirectory::read(path, now);
    // next starts empty, so a failed read replaces the held directory with the empty one.
    IdentityDirectory next;
    if (read) {
        next = std::move(*read);
        error_.reset();
    } else {
        // Logged once per distinct problem, not on every refresh.
        if (error_ != read.error()) {
            spdlog::warn("files.identities: {}", read.error());
        }
        error_ = std::move(read.error());
    }
    // Answers true only when the content differs: a read that yields an equal directory, such as
    // after a touch, or a change in the error alone, gives false.
    if (next == directory_) {
        return false;
    }
    directory_ = std::move(next);
    return true;
}

} // namespace file_explorer::identities
