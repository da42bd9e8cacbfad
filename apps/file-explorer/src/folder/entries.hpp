#pragma once
// The entries of a folder: FileEntry, the plain value of one item that the rest of the program
// reads and passes around, and Listing, the list of a whole folder as the window keeps it.
//
// A listing of 100,000 items must stay small and cheap to compare and to patch: it keeps the
// folder's path once, every name as raw bytes, and per item a fixed record of a few dozen bytes
// (size, time as an instant, kind, MIME type as a table index, sync word); the rarer per-item
// records of a workspace sit apart, only for items that have them. The rows sit in chunks of
// about a thousand, each with its rows' names and records, shared by copies of the listing: a
// patch makes anew only the chunks whose rows it changes. A FileEntry is made from it on
// demand, and reading one of its fields by position costs no such copy.
#include "folder/address_index.hpp"
#include "folder/records.hpp"
#include "folder/row_shift.hpp"
#include "i18n/local_time.hpp"

#include <morv_base/optional_box.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::folder {

struct FileEntry {
    bool is_dir = false;
    uint64_t size = 0;
    std::string name;           // lossy UTF-8 of the raw file name, for display only
    std::filesystem::path path; // the folder joined with the raw name
    std::optional<i18n::LocalDateTime> modified;
    std::string mime;
    std::optional<SyncState> sync;
    std::optional<std::array<uint8_t, 32>> content_hash;
    std::optional<std::array<uint8_t, 16>> record_id;
    // The records are large and absent on most items: boxed, so that an entry stays small.
    morv_base::OptionalBox<AvailabilityProjection> availability;
    morv_base::OptionalBox<ShareProjection> share;
    morv_base::OptionalBox<HistoryProjection> history;
    morv_base::OptionalBox<MetadataProjection> metadata;

    bool operator==(const FileEntry&) const = default;
};

// The MIME types a listing names by a one-byte index: every type the extension table knows,
// application/octet-stream and inode/directory. Another text has no index.
// The index of the type guessed from a name's extension (0, application/octet-stream, when
// there is none or it is unknown).
uint8_t mime_index_for_name(std::string_view name);
std::optional<uint8_t> mime_index(std::string_view mime);
std::string_view mime_text(uint8_t index);

struct SplicedListing;

class Listing {
public:
    // Reading a listing like a list of FileEntry values: each step makes the entry.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = FileEntry;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = const FileEntry;

        const_iterator() = default;
        const_iterator(const Listing* listing, size_t at) : listing_(listing), at_(at) {}
        const FileEntry operator*() const { return (*listing_)[at_]; }
        const_iterator& operator++() {
            ++at_;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++at_;
            return before;
        }
        const_iterator operator+(difference_type n) const { return {listing_, at_ + n}; }
        difference_type operator-(const const_iterator& other) const {
            return static_cast<difference_type>(at_) - static_cast<difference_type>(other.at_);
        }
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }
        size_t index() const { return at_; }

    private:
        const Listing* listing_ = nullptr;
        size_t at_ = 0;
    };

    Listing() = default;
    // An empty listing of a folder, filled with add_item.
    explicit Listing(std::filesystem::path folder) : folder_(std::move(folder)) {}
    // Entries from elsewhere (an archive, tests): each is kept exactly as given.
    Listing(const std::vector<FileEntry>& entries); // NOLINT: reads like the list it holds
    Listing(std::initializer_list<FileEntry> entries);

    // ---- Like a list of FileEntry values ----
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The entry at a row, made from the listing (a copy: the listing is not changed here).
    const FileEntry operator[](size_t row) const;
    const FileEntry at(size_t row) const;
    const FileEntry front() const { return (*this)[0]; }
    const FileEntry back() const { return (*this)[size_ - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }
    void push_back(const FileEntry& entry);
    std::vector<FileEntry> to_vector() const;
    // Equal when every entry is equal, as for a list of FileEntry values.
    bool operator==(const Listing& other) const;

    // ---- One field of a row, without making the entry ----
    const std::filesystem::path& folder() const { return folder_; }
    std::string_view raw_name(size_t row) const;
    // The name as shown (lossy UTF-8).
    std::string name(size_t row) const;
    // Whether the shown name is the raw name itself (valid UTF-8, nothing given instead).
    bool name_is_raw(size_t row) const;
    std::optional<i18n::LocalDateTime> modified(size_t row) const;
    std::string_view mime(size_t row) const;
    bool is_dir(size_t row) const;
    // Whether the item itself is a symbolic link (as listed; what it points to is not read).
    bool is_link(size_t row) const;
    uint64_t size_of(size_t row) const;
    std::filesystem::path path(size_t row) const;
    // Whether the row's path is `path` (component-wise, as path equality).
    bool has_path(size_t row, const std::filesystem::path& path) const;
    std::optional<std::array<uint8_t, 16>> record_id(size_t row) const;
    // The first row whose path is `path`.
    std::optional<size_t> find_path(const std::filesystem::path& path) const;
    // Whether the shown name starts with a dot.
    bool is_hidden(size_t row) const;
    // The first row published under the key (its record id, else its path's key): through the
    // address index when the listing has one, else by making every row's key.
    std::optional<size_t> find_key(const EntryKey& key) const;
    // Whether the row is equal to a row of another listing of the same folder.
    bool same_entry(size_t row, const Listing& other, size_t other_row) const;
    // The address index, when one was made for these rows (it follows re-sorts; any other
    // change of the rows drops it).
    const AddressIndex* addresses() const { return addresses_.get(); }
    void set_addresses(std::shared_ptr<const AddressIndex> index) { addresses_ = std::move(index); }
    // Makes the address index of the rows as they are.
    void index_addresses();
    // Whether every row's path is the folder joined with its raw name (true for listings
    // made from the file system; entries given from elsewhere may carry other paths).
    bool paths_follow_names() const { return path_overrides_ == 0; }

    // ---- Making a listing of a folder ----
    // Adds an item by its raw name; its metadata and records are set afterwards by row.
    size_t add_item(std::string_view raw_name);
    // The item's own metadata (the file type, size and modification time, as read).
    void set_metadata(size_t row, bool is_dir, uint64_t size,
                      std::optional<std::pair<int64_t, uint32_t>> modified);
    // Notes that the row's item is a symbolic link (set_metadata forgets it).
    void set_link(size_t row);
    void set_records(size_t row, ItemRecords records);
    // Only the sync word of the row: like set_metadata it touches that row alone, so threads
    // filling distinct rows may call it at once (set_records may add to the shared extras).
    void set_sync(size_t row, std::optional<SyncState> sync);
    // Replaces the records shown for the row (a record re-read after a change).
    void set_share(size_t row, std::optional<ShareProjection> share);
    void set_history(size_t row, std::optional<HistoryProjection> history);
    // Keeps the rows for which `keep` answers true, in their order.
    template <typename Keep> void keep_rows(Keep keep) {
        std::vector<bool> kept(size());
        for (size_t i = 0; i < kept.size(); ++i) {
            kept[i] = keep(i);
        }
        keep_marked(kept);
    }
    // Puts the rows in this order (a permutation of the row numbers).
    void reorder(const std::vector<uint32_t>& order);
    // This listing with the rows `removed` (ascending) taken out and the rows of `added` (a
    // listing of the same folder) put in, row k of it just before row `before[k]` of this
    // one (non-decreasing; size() puts it at the end). Only the chunks of rows taken out or
    // put in are made anew (their names and records compacted); the others are shared with
    // this listing. The address index follows the rows by the shift, with no row hashed again.
    SplicedListing spliced(std::span<const uint32_t> removed, const Listing& added,
                           std::span<const uint32_t> before) const;
    // Bytes the listing holds, for the benchmarks and tests.
    size_t memory_bytes() const;

private:
    // Everything an item may carry beyond its fixed record: the records of a workspace, and,
    // for entries given from elsewhere, fields that don't follow from the raw name and the
    // instant.
    struct Extra {
        std::optional<std::array<uint8_t, 32>> content_hash;
        std::optional<std::array<uint8_t, 16>> record_id;
        morv_base::OptionalBox<AvailabilityProjection> availability;
        morv_base::OptionalBox<ShareProjection> share;
        morv_base::OptionalBox<HistoryProjection> history;
        morv_base::OptionalBox<MetadataProjection> metadata;
        std::optional<std::string> name;
        std::optional<std::filesystem::path> path;
        std::optional<i18n::LocalDateTime> modified;
        std::optional<std::string> mime;
        bool operator==(const Extra&) const = default;
    };
    static constexpr uint32_t kNoExtra = UINT32_MAX;
    // The flags of a row: four bits, and the sync word in the two above them (kNoSync: none).
    static constexpr uint8_t kDir = 1, kHasTime = 2, kNameIsText = 4, kLink = 8;
    static constexpr uint8_t kSyncShift = 4, kSyncBits = 3 << kSyncShift, kNoSync = kSyncBits;
    struct Row {
        uint64_t size = 0;
        int64_t seconds = 0; // modification instant
        uint32_t nanos = 0;
        uint32_t name_at = 0; // raw name: bytes [name_at, name_at + name_len) of its chunk's names
        uint32_t extra = kNoExtra;
        uint16_t name_len = 0;
        uint8_t flags = kNoSync;
        uint8_t mime = 0;
    };
    static_assert(sizeof(Row) == 32, "four words a row: 100,000 rows take 3.2 MB");

    // A chunk of consecutive rows with their names (a row's name_at counts from the chunk's
    // names) and records (a row's extra indexes the chunk's). Shared by copies of a listing: a
    // chunk shared is copied before it is changed.
    struct Chunk {
        std::vector<Row> rows;
        std::string names;
        std::vector<Extra> extras;

        std::string_view name_of(const Row& r) const {
            return std::string_view(names).substr(r.name_at, r.name_len);
        }
        const Extra* extra_of(const Row& r) const {
            return r.extra == kNoExtra ? nullptr : &extras[r.extra];
        }
    };
    // Rows per chunk as a listing is made; a patch splits a chunk it grows past twice this.
    static constexpr size_t kChunkRows = 1024;
    // Writes rows one after the other into new chunks.
    class ChunkWriter;
    struct Place {
        size_t chunk = 0;
        size_t row = 0; // within the chunk
    };

    // The chunk of a row and its place there. Chunks are made full but for the last: the chunk
    // of a listing made at once is found by division, that of one patched since near there,
    // else by a search.
    Place locate(size_t row) const {
        size_t c = std::min(row / kChunkRows, chunks_.size() - 1);
        if (starts_[c] > row) {
            c = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.begin() + c, row) -
                                    starts_.begin()) -
                1;
        } else if (c + 1 < starts_.size() && starts_[c + 1] <= row) {
            c = static_cast<size_t>(std::upper_bound(starts_.begin() + c + 1, starts_.end(), row) -
                                    starts_.begin()) -
                1;
        }
        return {c, row - starts_[c]};
    }
    const Chunk& chunk_of(const Place& at) const { return *chunks_[at.chunk]; }
    const Row& row_at(size_t row) const {
        const Place at = locate(row);
        return chunks_[at.chunk]->rows[at.row];
    }
    // The chunk, to be changed: copied first when another listing shares it.
    Chunk& own(size_t chunk);
    Row& own_row(size_t row);
    Extra& extra_of(size_t row);
    const Extra* find_extra(size_t row) const;
    static bool same_row(const Chunk& ca, const Row& a, const Chunk& cb, const Row& b);
    void keep_marked(const std::vector<bool>& keep);
    // reorder's two ways: moving the rows within the chunks (none shared), or into new ones.
    void permute_in_place(const std::vector<uint32_t>& order);
    void permute_into_new_chunks(const std::vector<uint32_t>& order);
    // The first row of each chunk and the count of rows, after the chunks changed.
    void count_rows();

    std::filesystem::path folder_;
    std::vector<std::shared_ptr<Chunk>> chunks_;
    std::vector<uint32_t> starts_; // the first row of each chunk
    size_t size_ = 0;
    size_t path_overrides_ = 0;
    // Shared by copies: it is never changed, only replaced.
    std::shared_ptr<const AddressIndex> addresses_;
};

// A spliced listing and how its rows moved from the listing it was made of.
struct SplicedListing {
    Listing listing;
    RowShift shift;
};

} // namespace file_explorer::folder
