#pragma once
// Addresses of everything the window publishes. An invoker receives these with the resources
// and hands one back in a payload; the window finds the object again by recomputing the address
// of each candidate and comparing texts. Local paths never appear in an address: a path is
// reduced to a fixed-length key. All addresses are plain ASCII, and the same object always
// gives the same address. Listed entries alone are many: they are found through the address
// index their listing carries, which confirms each hit from the entry itself.
#include "folder/listing.hpp"
#include "search/record_search.hpp"

#include <morv_actions/address.hpp>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace file_explorer::actions {

using Id16 = std::array<uint8_t, 16>;

// The 38-byte namespace of nearby locators (a NUL byte follows it in the hash input).
inline constexpr std::string_view kNearbyLocatorNamespace =
    "io.morv.files.nearby-action-locator.v1";
static_assert(kNearbyLocatorNamespace.size() == 38);

using file_explorer::folder::kLocalResourceTag;

// The first `count` bytes (all of them when there are fewer) as lower-case hexadecimal text,
// two digits per byte.
std::string lower_hex(std::span<const uint8_t> bytes, size_t count);
std::string lower_hex(std::string_view bytes, size_t count);

// The key of a local path: the first 16 bytes of SHA-256 over the tag, the path's length as a
// big-endian 64-bit number and the path's raw bytes, as 32 hexadecimal digits.
std::string local_resource_key(std::string_view path_bytes);
inline std::string local_resource_key(const std::filesystem::path& path) {
    return local_resource_key(std::string_view(path.native()));
}

std::string entry_address(const std::filesystem::path& path);
std::string place_address(const std::filesystem::path& path);
std::string folder_address(const std::filesystem::path& path);
// Records have the search room's addresses: "files.record:" and the hyphenated id.
using file_explorer::search::record_address;
// The template address of a template path: its text is the path's bytes as lossy UTF-8.
std::string template_address(const std::filesystem::path& template_path);
// Only the account's id is used.
std::string remote_account_address(std::string_view account_id);
// The account address, ':' and the href's bytes in hexadecimal: exactly two colons.
std::string remote_entry_address(std::string_view account_id, std::string_view href);
// The record address when the entry has a record id, else the entry address of its path.
std::string entry_action_address(const folder::FileEntry& entry);
// The key an entry or record address names, when the address is written exactly as
// entry_action_address writes it; none for any other text.
std::optional<folder::EntryKey> entry_key_of_address(std::string_view address);
// The first listed row whose entry_action_address is `address` (found through the listing's
// address index, with no entry made for the rows passed over).
std::optional<size_t> find_entry_row(const folder::Listing& entries, std::string_view address);

// The locator of a nearby transfer ("transfer") or save destination ("destination").
std::string nearby_action_locator(std::string_view kind, const Id16& id);
std::string nearby_transfer_address(const Id16& transfer_id);
// "accept-" and the destination's locator.
std::string nearby_accept_action_id(const Id16& destination_id);
// "send-nearby-" and the whole device id in hexadecimal, so two devices never share an action
// id even when their ids begin alike.
std::string nearby_send_action_id(const Id16& device_id);

// The bindings the search providers attach to their hits.
morv_actions::ActionAddress place_open_binding(const std::filesystem::path& place);
using file_explorer::search::record_reveal_binding;
morv_actions::ActionAddress remote_account_open_binding(std::string_view account_id);

} // namespace file_explorer::actions
