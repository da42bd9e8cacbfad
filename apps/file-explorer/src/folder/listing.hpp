#pragma once
// One folder of the local file system as a list of FileEntry records, and everything that
// decides how such a list is made and ordered: workspace roots, the start folder, display
// paths, the hidden-item filter and the sort order.
#include "folder/records.hpp"
#include "i18n/local_time.hpp"

#include <morv_base/optional_box.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer {

struct FileEntry {
    bool is_dir = false;
    uint64_t size = 0;
    std::string name;           // lossy UTF-8 of the raw file name, for display only
    std::filesystem::path path; // the folder joined with the raw name
    std::optional<LocalDateTime> modified;
    std::string mime;
    std::optional<SyncState> sync;
    std::optional<std::array<uint8_t, 32>> content_hash;
    std::optional<std::array<uint8_t, 16>> record_id;
    // The records are large and absent on most items: boxed, so a listing of many entries
    // stays small and cheap to move.
    morv_base::OptionalBox<AvailabilityProjection> availability;
    morv_base::OptionalBox<ShareProjection> share;
    morv_base::OptionalBox<HistoryProjection> history;
    morv_base::OptionalBox<MetadataProjection> metadata;

    bool operator==(const FileEntry&) const = default;
};

enum class SortKey : uint8_t { Name = 0, Size = 1, Modified = 2, Type = 3 };

using Roots = std::vector<std::filesystem::path>;

// The entries of a folder in the order the system reports them, or the system's error text
// when the folder itself cannot be read. Attributes are read only when `read_attributes`.
std::expected<std::vector<FileEntry>, std::string> list_entries(const std::filesystem::path& folder,
                                                                bool read_attributes);
// list_entries with attributes read exactly when the folder lies inside a workspace root.
std::expected<std::vector<FileEntry>, std::string>
list_directory(const std::filesystem::path& folder);

// The MIME type guessed from the extension of a path's last component.
std::string mime_for_path(std::string_view path);
// The same for a bare file name.
std::string mime_for_name(std::string_view name);

bool is_under_any_root(const std::filesystem::path& path, const Roots& roots);
bool is_in_workspace(const std::filesystem::path& path);
Roots workspace_roots();
Roots parse_root_list(std::string_view text);
std::filesystem::path start_folder();
std::optional<std::filesystem::path> user_home_dir();
std::string display_path(const std::filesystem::path& path,
                         const std::optional<std::filesystem::path>& home);
std::string workspace_root_label(const std::filesystem::path& root);
std::optional<std::filesystem::path> root_containing(const std::filesystem::path& path,
                                                     const Roots& roots);
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// Negative, zero or positive as a sorts before, with or after b under the key.
int compare_entries(SortKey key, bool descending, const FileEntry& a, const FileEntry& b);
void sort_entries(SortKey key, bool descending, std::vector<FileEntry>& entries);
bool is_visible_entry(const FileEntry& entry);

// The raw value of `user.morv.thumb`, when present and not empty.
std::optional<std::string> load_thumbnail_attribute(const std::filesystem::path& path);

} // namespace file_explorer
