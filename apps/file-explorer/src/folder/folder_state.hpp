#pragma once
// Where the window is and what it shows: the location, its sorted listing, the hidden flag,
// the back and forward history and the selection. Every listing goes through one path here
// (list, drop hidden items, sort), whether the window starts, navigates, reloads or refreshes,
// so they can never disagree; the listing itself may run on another thread (list_for_view),
// and only installing its result happens here. Rows are only positions in the current
// listing: whenever the listing or its order changes, the selection, cursor and extend anchor
// follow their entries by identity (record id, else path), never by row number, and the
// generation moves on so that anything holding a row number can tell it went stale.
#include "folder/listing.hpp"
#include "folder/row_shift.hpp"

#include <morv_ui/selection.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace file_explorer::folder {

// The entries of one location in display order. A listing on screen is shared, never changed
// in place: the file view and a worker comparing a new listing read it while the UI goes on.
using ListingSnapshot = std::shared_ptr<const Listing>;

// Lists one location: a folder, or a folder inside a browsed archive.
using FolderLister =
    std::function<std::expected<Listing, std::string>(const std::filesystem::path&)>;

// Which items of a folder are shown, and in what order.
struct ListingOrder {
    SortKey key = SortKey::Name;
    bool descending = false;
    bool show_hidden = false;
    bool operator==(const ListingOrder&) const = default;
};

// Lists, drops hidden items unless they are shown, and sorts: the one way a location becomes
// entries. Safe on any thread; the cache keeps name keys from one listing to the next.
std::expected<Listing, std::string> list_for_view(const FolderLister& lister,
                                                  const std::filesystem::path& folder,
                                                  const ListingOrder& order,
                                                  SortKeyCache* cache = nullptr);

// Brings a listing that list_for_view made of a folder up to date when only the named items of
// it changed: their rows go, those that still exist are read again and put at their places.
// The result equals a new listing but for the order of rows that tie under the key (a row read
// again comes after those it ties with). Attributes are read as list_directory reads them.
std::expected<Listing, std::string> patch_for_view(const Listing& shown,
                                                   std::span<const std::string> names,
                                                   const ListingOrder& order,
                                                   SortKeyCache* cache = nullptr);

// How a new listing of the same location relates to the one before: for each new row, the row
// the same entry (record id, else path) had before, or kNoRow for a new entry; `same` when the
// two listings are equal and nothing needs doing.
struct RowCarry {
    static constexpr uint32_t kNoRow = UINT32_MAX;
    std::vector<uint32_t> before_row;
    // Rows of the listing before that share the identity of an earlier row (the same record
    // id on two items): (row, first row with that identity).
    std::vector<std::pair<uint32_t, uint32_t>> duplicates;
    bool same = false;
    // After a patch the rows are related by how they moved instead of row by row: every row
    // that stayed moved as `shift` says, and each added row (in the order of shift.added)
    // had the row `added_before` names, or kNoRow.
    std::optional<RowShift> shift;
    std::vector<uint32_t> added_before;

    // The row before of new row `row` (of the first row with its identity), or kNoRow.
    uint32_t before(size_t row) const;
};
RowCarry carry_rows(const Listing& before, const Listing& after);

// A patched listing and how its rows relate to the listing patched.
struct PatchedListing {
    Listing listing;
    RowCarry carry;
};
// patch_for_view, and the rows related by how they moved: no row of the folder is hashed or
// copied into a table, so a change in a large folder costs little more than in a small one.
std::expected<PatchedListing, std::string> patch_listing(const Listing& shown,
                                                         std::span<const std::string> names,
                                                         const ListingOrder& order,
                                                         SortKeyCache* cache = nullptr);

class FolderState {
public:
    explicit FolderState(FolderLister lister);

    const FolderLister& lister() const { return lister_; }
    ListingOrder order() const;

    // Lists `path` as the new location with nothing selected. On failure the listing is empty
    // and the lister's error text comes back; the location moves all the same, so that the
    // error is shown for the folder the user asked for.
    std::expected<void, std::string> load(const std::filesystem::path& path);
    // The same in two halves, for a listing made elsewhere: the location moves now (nothing
    // listed, nothing selected) and the listing is installed when it is ready.
    void begin_load(const std::filesystem::path& path);
    std::expected<void, std::string> finish_load(std::expected<Listing, std::string> listed);

    enum class Relist : uint8_t { Unchanged, Changed, Failed };
    // Lists the location again, keeping the selection, cursor and anchor on their entries.
    Relist relist();
    // Installs a new listing of the location; `carry` relates it to the current entries.
    Relist finish_relist(std::expected<Listing, std::string> listed, const RowCarry& carry);

    // New order: the selection follows its entries.
    void set_sort(SortKey key, bool descending);

    // The row of the entry with this path in the current listing.
    std::optional<size_t> row_of(const std::filesystem::path& path) const;
    // The row a command named: `row` when the entry there still has `path`, else wherever
    // that entry moved; none when it is gone. An empty path trusts the row (internal callers
    // that read the row from this listing just now).
    std::optional<size_t> resolve_row(size_t row, const std::filesystem::path& path) const;
    // Paths of the selected entries, in row order.
    std::vector<std::filesystem::path> selected_paths() const;
    // Changes the row with this path in a new copy of the listing (the shown one is shared);
    // false when no entry has the path.
    bool update_entry(const std::filesystem::path& path,
                      const std::function<void(Listing&, size_t)>& change);

    // Replaces the listing as given (tests, shots): the selection is dropped.
    void replace_entries(Listing entries);

    std::filesystem::path location;
    // Shared with the file view, which draws it without copying.
    ListingSnapshot entries = std::make_shared<const Listing>();
    uint8_t sort_column = 0; // a SortKey
    bool descending = false;
    bool show_hidden = false;
    std::vector<std::filesystem::path> back, forward;
    morv_ui::SelectionModel selection;
    // Moves on whenever row numbers may change meaning (a new listing or order).
    uint64_t generation = 0;

private:
    // Installs a new listing of the same location, carrying the selection over by identity.
    void carry_selection_to(Listing listed, const RowCarry& carry);

    FolderLister lister_;
    SortKeyCache keys_;
};

} // namespace file_explorer::folder
