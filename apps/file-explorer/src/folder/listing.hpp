#pragma once
// One folder of the local file system as a list of FileEntry records (a Listing), and
// everything that decides how such a list is made and ordered: workspace roots, the start
// folder, display paths, the hidden-item filter and the sort order.
#include "folder/entries.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace file_explorer::folder {

enum class SortKey : uint8_t { Name = 0, Size = 1, Modified = 2, Type = 3 };

using Roots = std::vector<std::filesystem::path>;

// The entries of a folder in the order the system reports them, or the system's error text
// when the folder itself cannot be read. Attributes are read only when `read_attributes`.
// A large folder's items are read on a few threads at once.
std::expected<Listing, std::string> list_entries(const std::filesystem::path& folder,
                                                 bool read_attributes);
// Reads the named items of the listing's folder and adds those that exist (a name gone from
// the folder adds nothing), as list_entries would have listed them. The folder's error text
// when it can't be opened.
std::expected<void, std::string>
add_named_items(Listing& listing, std::span<const std::string> names, bool read_attributes);
// list_entries with attributes read exactly when the folder lies inside a workspace root.
std::expected<Listing, std::string> list_directory(const std::filesystem::path& folder);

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

// While one of these lives on a thread, listings made on that thread (and the helper threads
// they start) give up early, as a failure, once the flag is set: a window that closes does
// not wait for the listing of a large folder to finish.
class ListingCancel {
public:
    explicit ListingCancel(const std::atomic<bool>& flag);
    ~ListingCancel();
    ListingCancel(const ListingCancel&) = delete;
    ListingCancel& operator=(const ListingCancel&) = delete;

private:
    const std::atomic<bool>* previous_;
};
// Whether the listing on this thread is to give up.
bool listing_cancelled();

// The lower-cased sort keys of names that are not plain ASCII (plain ASCII names are compared
// without a key), kept from one listing of a folder to the next so that the costly Unicode
// lower-casing runs once per name. Bounded: it starts over when it would grow past its limit.
class SortKeyCache {
public:
    const std::string& lowered(std::string_view name);
    // Starts over when `upcoming` more keys would pass the limit (before a sort only: it
    // ends the keys handed out so far).
    void make_room(size_t upcoming);
    size_t size() const { return keys_.size(); }
    void clear() { keys_.clear(); }

private:
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> keys_;
};

// Negative, zero or positive as a sorts before, with or after b under the key.
int compare_entries(SortKey key, bool descending, const FileEntry& a, const FileEntry& b);
// Sorts stably by the key; name keys are taken from the cache when one is given.
void sort_entries(SortKey key, bool descending, std::vector<FileEntry>& entries,
                  SortKeyCache* cache = nullptr);
void sort_entries(SortKey key, bool descending, Listing& entries, SortKeyCache* cache = nullptr);
// `shown` (sorted by the key) without its rows `removed` (ascending) and with the rows of
// `fresh` (a listing of the same folder) each at its place, as sort_entries would put it after
// the rows it ties with: found by binary search on the key, so only a few dozen rows of a
// large listing are looked at, and the listing is made in one copy (Listing::spliced).
SplicedListing splice_sorted(SortKey key, bool descending, const Listing& shown,
                             std::span<const uint32_t> removed, const Listing& fresh,
                             SortKeyCache* cache = nullptr);
// The row of the item with this raw name in a listing of a folder sorted by the key: under the
// name key by binary search (among the rows whose key ties with the name's), under the others
// by comparing the raw names of all rows.
std::optional<size_t> find_sorted_name(SortKey key, bool descending, const Listing& entries,
                                       std::string_view raw_name, SortKeyCache* cache = nullptr);
bool is_visible_entry(const FileEntry& entry);
// Drops the entries that is_visible_entry refuses.
void drop_hidden(Listing& entries);

// The raw value of `user.morv.thumb`, when present and not empty.
std::optional<std::string> load_thumbnail_attribute(const std::filesystem::path& path);

} // namespace file_explorer::folder
