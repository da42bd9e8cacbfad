#pragma once
// Offline policy and one-shot availability requests: the control attributes the
// synchronisation layer watches, which listed entries each request applies to, and the texts of
// the properties and availability panels. The root widget's executor runs the commands; the
// menus ask the same eligibility so that they never offer a request that would do nothing.
#include "folder/listing.hpp"
#include "panels/modal_panel.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace file_explorer::availability {

inline constexpr const char* kPinAttribute = "user.morv.pin";
inline constexpr const char* kAvailabilityControlAttribute = "user.morv.availability-control";

inline constexpr std::string_view kPinPinned = "pinned";
inline constexpr std::string_view kPinAutomatic = "automatic";
inline constexpr std::string_view kControlEvict = "evict";
inline constexpr std::string_view kControlEvictDestructive = "evict-destructive";
inline constexpr std::string_view kControlRetry = "retry";

// Writes the attribute on the item itself, never on a symbolic link's target, with the value's
// bytes and no terminating zero. The system error on failure.
std::expected<void, std::error_code>
set_control_attribute(const std::filesystem::path& path, const char* name, std::string_view value);

// How the root writes control attributes; replaceable so that answers the file system cannot be
// made to give (EBUSY from the synchronisation layer) can be exercised.
using ControlAttributeWriter = std::function<std::expected<void, std::error_code>(
    const std::filesystem::path&, const char*, std::string_view)>;

enum class AvailabilityAction : uint8_t {
    KeepOffline,
    UseAutomaticStorage,
    FreeLocalSpace,
    RetryTransfers,
};

// Whether the request would change anything for the entry; an entry without an availability
// record never qualifies.
bool is_eligible(AvailabilityAction action, const folder::FileEntry& entry);
// Kept offline only because a parent folder is: the menus show this instead of offering to lift
// a pin that is not the entry's own.
bool is_pinned_by_parent(const folder::FileEntry& entry);

// "4:05" below one hour, "1:04:05" from one hour on; every part truncated toward zero.
std::string format_duration_ms(uint64_t duration_ms);

// The properties panel of an entry (title, summary and lines in their fixed order); `home`
// shortens the location the way paths are displayed everywhere.
panels::ModalPanel properties_panel(const folder::FileEntry& entry,
                                    const std::optional<std::filesystem::path>& home);

// The availability panel, or none when the entry has no availability record.
std::optional<panels::ModalPanel> availability_panel(const folder::FileEntry& entry);

// The confirmation asked before evicting items that have no proven copy elsewhere.
panels::ModalPanel destructive_eviction_panel(const std::vector<std::filesystem::path>& paths);

} // namespace file_explorer::availability
