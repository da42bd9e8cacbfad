#pragma once
// Where the window is and what it shows: the location, its sorted listing, the hidden flag,
// the back and forward history and the selection. Every listing goes through one path here
// (list, drop hidden items, sort), whether the window starts, navigates, reloads or refreshes
// on its schedule, so the four can never disagree. Rows are only positions in the current
// listing: whenever the listing or its order changes, the selection, cursor and extend anchor
// follow their entries by identity (record id, else path), never by row number, and the
// generation moves on so that anything holding a row number can tell it went stale.
#include "folder/listing.hpp"

#include <morv_ui/selection.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace file_explorer {

// Lists one location: a folder, or a folder inside a browsed archive.
using FolderLister =
    std::function<std::expected<std::vector<FileEntry>, std::string>(const std::filesystem::path&)>;

class FolderState {
public:
    explicit FolderState(FolderLister lister);

    // Lists `path` as the new location with nothing selected. On failure the listing is empty
    // and the lister's error text comes back; the location moves all the same, so that the
    // error is shown for the folder the user asked for.
    std::expected<void, std::string> load(const std::filesystem::path& path);

    enum class Relist : uint8_t { Unchanged, Changed, Failed };
    // Lists the location again, keeping the selection, cursor and anchor on their entries.
    Relist relist();

    // New order: the selection follows its entries.
    void set_sort(SortKey key, bool descending);
    // Shows or hides dot files; lists again keeping the selection.
    void set_show_hidden(bool show);

    // The row of the entry with this path in the current listing.
    std::optional<size_t> row_of(const std::filesystem::path& path) const;
    // The row a command named: `row` when the entry there still has `path`, else wherever
    // that entry moved; none when it is gone. An empty path trusts the row (internal callers
    // that read the row from this listing just now).
    std::optional<size_t> resolve_row(size_t row, const std::filesystem::path& path) const;
    // Paths of the selected entries, in row order.
    std::vector<std::filesystem::path> selected_paths() const;

    // Replaces the listing as given (tests, shots): the selection is dropped.
    void replace_entries(std::vector<FileEntry> entries);

    std::filesystem::path location;
    // Shared with the file view, which draws it without copying.
    std::shared_ptr<std::vector<FileEntry>> entries = std::make_shared<std::vector<FileEntry>>();
    uint8_t sort_column = 0; // a SortKey
    bool descending = false;
    bool show_hidden = false;
    std::vector<std::filesystem::path> back, forward;
    morv_ui::SelectionModel selection;
    // Moves on whenever row numbers may change meaning (a new listing or order).
    uint64_t generation = 0;

private:
    // List, filter and sort: the one way the location becomes entries.
    std::expected<std::vector<FileEntry>, std::string> list(const std::filesystem::path& path);
    // Installs a new listing of the same location, carrying the selection over by identity.
    void carry_selection_to(std::vector<FileEntry> listed);

    FolderLister lister_;
};

} // namespace file_explorer
