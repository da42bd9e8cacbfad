// Address forms and the digests behind them.
#include "actions/addresses.hpp"

#include <morv_base/digest.hpp>
#include <morv_base/utf8.hpp>
#include <morv_base/uuid.hpp>

#include <algorithm>

namespace file_explorer::actions {
using folder::EntryKey;
using folder::FileEntry;
using folder::Listing;
using folder::local_path_digest;
using search::record_address;
using search::record_id_of_address;

// Each byte becomes its high nibble's digit, then its low nibble's digit. For example, 0xA7 gives
// kDigits[0xA] = 'a' and then kDigits[7] = '7', so the result is "a7". A count of 0 or an empty
// input gives an empty string.
std::string lower_hex(std::span<const uint8_t> bytes, size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    const size_t n = std::min(count, bytes.size());
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(kDigits[bytes[i] >> 4]);
        out.push_back(kDigits[bytes[i] & 0x0F]);
    }
    return out;
}

// The chars are viewed as unsigned bytes, so a char with its high bit set indexes kDigits by its
// 0–255 value and never by a negative one.
std::string lower_hex(std::string_view bytes, size_t count) {
    return lower_hex(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()),
                     count);
}

// Cutting the digest to 16 bytes gives 32 digits, provided the digest has at least 16 bytes.
std::string local_resource_key(std::string_view path_bytes) {
    return lower_hex(local_path_digest(path_bytes), 16);
}

// The entry, place and folder addresses share one key and differ only in their prefix, so one
// path's three addresses are never the same text.
std::string entry_address(const std::filesystem::path& path) {
    return "files.entry:" + local_resource_key(path);
}

std::string place_address(const std::filesystem::path& path) {
    return "files.place:" + local_resource_key(path);
}

std::string folder_address(const std::filesystem::path& path) {
    return "files.folder:" + local_resource_key(path);
}

// This hashes the path's lossy UTF-8 text with SHA-256, not the raw bytes that local_resource_key
// digests.
std::string template_address(const std::filesystem::path& template_path) {
    const std::string text = morv_base::lossy_utf8(template_path.native());
    return "files.template:" + lower_hex(morv_base::sha256(text), 16);
}

// The whole id is written out, not hashed, so the text is twice the id's length. An empty id
// leaves just the prefix.
std::string remote_account_address(std::string_view account_id) {
    return "files.remote-account:" + lower_hex(account_id, account_id.size());
}

// Hex digits hold no colon, so the only colons are the prefix's and the separator. For example,
// account "a" and href "/" give "files.remote-account:61:2f".
std::string remote_entry_address(std::string_view account_id, std::string_view href) {
    return remote_account_address(account_id) + ":" + lower_hex(href, href.size());
}

std::string entry_action_address(const FileEntry& entry) {
    return entry.record_id ? record_address(*entry.record_id) : entry_address(entry.path);
}

std::optional<EntryKey> entry_key_of_address(std::string_view address) {
    constexpr std::string_view kEntryPrefix = "files.entry:";
    // After the entry prefix, the text must be exactly two digits per key byte. Any other length
    // is rejected before any digit is read.
    if (address.starts_with(kEntryPrefix)) {
        const std::string_view hex = address.substr(kEntryPrefix.size());
        EntryKey key;
        if (hex.size() != key.bytes.size() * 2) {
            return std::nullopt;
        }
        // Lower-case digits only: no other spelling is an address the window wrote.
        auto digit = [](char c) -> int {
            if (c >= '0' && c <= '9') {
                return c - '0';
            }
            return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        };
        for (size_t i = 0; i < key.bytes.size(); ++i) {
            // For example, "3f" gives high 3 and low 15, so the byte is 3 * 16 + 15 = 63.
            const int high = digit(hex[2 * i]), low = digit(hex[2 * i + 1]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            key.bytes[i] = static_cast<uint8_t>(high * 16 + low);
        }
        return key;
    }
    // Any text without the entry prefix is tried as a record address. A record id becomes a key of
    // Record kind.
    if (const auto id = record_id_of_address(address)) {
        return EntryKey{EntryKey::Kind::Record, *id};
    }
    return std::nullopt;
}

// An address that parses to no key returns none without searching the listing.
std::optional<size_t> find_entry_row(const Listing& entries, std::string_view address) {
    const auto key = entry_key_of_address(address);
    if (!key) {
        return std::nullopt;
    }
    return entries.find_key(*key);
}

// The hash input is the namespace, a NUL, the kind, a NUL, then the 16 raw id bytes. The NULs keep
// the kind text from running into the id. For "transfer" that is 38 + 1 + 8 + 1 + 16 = 64 bytes.
// Only the first 16 digest bytes are kept.
std::string nearby_action_locator(std::string_view kind, const Id16& id) {
    std::string input;
    input.reserve(kNearbyLocatorNamespace.size() + 1 + kind.size() + 1 + id.size());
    input.append(kNearbyLocatorNamespace);
    input.push_back('\0');
    input.append(kind);
    input.push_back('\0');
    input.append(reinterpret_cast<const char*>(id.data()), id.size());
    return lower_hex(morv_base::sha256(input), 16);
}

std::string nearby_transfer_address(const Id16& transfer_id) {
    return "nearby-transfer:" + nearby_action_locator("transfer", transfer_id);
}

std::string nearby_accept_action_id(const Id16& destination_id) {
    return "accept-" + nearby_action_locator("destination", destination_id);
}

// Unlike the two locators above, this id is not hashed: it is the prefix followed by 32 hex
// digits.
std::string nearby_send_action_id(const Id16& device_id) {
    return "send-nearby-" + lower_hex(device_id, device_id.size());
}

morv_actions::ActionAddress place_open_binding(const std::filesystem::path& place) {
    return {place_address(place), "open"};
}

morv_actions::ActionAddress remote_account_open_binding(std::string_view account_id) {
    return {remote_account_address(account_id), "open-remote-account"};
}

} // namespace file_explorer::actions
