/*
 * Turns a location into the entries the window shows and keeps the selection on its entries as
 * those entries change. list_for_view lists, drops hidden items, sorts and indexes; patch_listing
 * re-reads only some names and splices them into the shown listing, describing the moves as a
 * RowShift. carry_rows relates two listings row by row through maps of record id, raw name or
 * path. FolderState installs each result as a new shared snapshot, and carry_selection_to moves
 * the selection, cursor and anchor by that relation and then moves generation on.
 */
#include "folder/folder_state.hpp"
#include "folder/trace.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace file_explorer::folder {

namespace {

// The first row of the listing before with the identity of `row`.
size_t first_with_identity(const RowCarry& carry, size_t row) {
    // A linear scan of (duplicate row, first row) pairs; a row that is not a duplicate is its own
    // first row.
    for (const auto& [dup, first] : carry.duplicates) {
        if (dup == row) {
            return first;
        }
    }
    return row;
}

// The new row whose entry sat at `old_row` before, if any.
std::optional<size_t> carried(const RowCarry& carry, std::optional<size_t> old_row) {
    if (!old_row) {
        return std::nullopt;
    }
    // The patched path: a kept row has its moved place, and an added row matches when its
    // added_before names the old row. Both can apply, and the smaller row wins. For example, old
    // row 5 kept at 7 and re-read as added row 3 gives 3.
    if (carry.shift) {
        // The row it moved to, or an added row with its identity, whichever comes first.
        std::optional<size_t> found;
        if (const auto to = carry.shift->after_of(static_cast<uint32_t>(*old_row))) {
            found = *to;
        }
        for (size_t k = 0; k < carry.added_before.size(); ++k) {
            if (carry.added_before[k] == *old_row) {
                const size_t row = carry.shift->added[k];
                found = found ? std::min(*found, row) : row;
                break;
            }
        }
        return found;
    }
    // The row-by-row path takes the first new row whose before_row is the old row's first identity
    // row, so a duplicate follows the row it shares an id with.
    const size_t first = first_with_identity(carry, *old_row);
    for (size_t i = 0; i < carry.before_row.size(); ++i) {
        if (carry.before_row[i] == first) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace

std::expected<Listing, std::string> list_for_view(const FolderLister& lister,
                                                  const std::filesystem::path& folder,
                                                  const ListingOrder& order, SortKeyCache* cache) {
    // An empty lister falls back to list_directory. Hidden items are dropped before sorting so
    // they are never ordered. The address index is made last, so it describes the final row order.
    auto listed = lister ? lister(folder) : list_directory(folder);
    if (!listed) {
        return listed;
    }
    if (!order.show_hidden) {
        drop_hidden(*listed);
    }
    sort_entries(order.key, order.descending, *listed, cache);
    listed->index_addresses();
    return listed;
}

std::expected<Listing, std::string> patch_for_view(const Listing& shown,
                                                   std::span<const std::string> names,
                                                   const ListingOrder& order, SortKeyCache* cache) {
    auto patched = patch_listing(shown, names, order, cache);
    if (!patched) {
        // Keeps only the listing; the carry that relates the rows is dropped here.
        return std::unexpected(patched.error());
    }
    return std::move(patched->listing);
}

std::expected<PatchedListing, std::string> patch_listing(const Listing& shown,
                                                         std::span<const std::string> names,
                                                         const ListingOrder& order,
                                                         SortKeyCache* cache) {
    // Each name once: a name both removed and made again is read once, as it is now.
    std::vector<std::string> distinct(names.begin(), names.end());
    // Sorting and removing duplicates reads each name once. It also leaves `distinct`, and so
    // `old_rows`, in name order, which the lower_bound below depends on.
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    Listing fresh(shown.folder());
    // The named items are read into a new listing of the same folder.
    if (auto added = add_named_items(fresh, distinct, is_in_workspace(shown.folder())); !added) {
        return std::unexpected(added.error());
    }
    // Re-read items must pass the same hidden filter as the rest, or a patch would bring back
    // hidden rows.
    if (!order.show_hidden) {
        drop_hidden(fresh);
    }
    // The rows the named items had, found by their sort key.
    std::vector<uint32_t> removed;
    std::vector<std::pair<std::string_view, uint32_t>> old_rows; // by name, as `distinct`
    for (const std::string& name : distinct) {
        if (auto row = find_sorted_name(order.key, order.descending, shown, name, cache)) {
            removed.push_back(static_cast<uint32_t>(*row));
            old_rows.emplace_back(name, static_cast<uint32_t>(*row));
        }
    }
    // spliced needs ascending rows, and unique guards against two names resolving to one row.
    std::sort(removed.begin(), removed.end());
    removed.erase(std::unique(removed.begin(), removed.end()), removed.end());

    // The rows that stay and the items read again, each at its place, in one copy; the
    // address index follows the rows as they moved.
    auto spliced = splice_sorted(order.key, order.descending, shown, removed, fresh, cache);
    PatchedListing out{std::move(spliced.listing), {}};
    RowCarry& carry = out.carry;
    carry.shift = std::move(spliced.shift);
    const RowShift& shift = *carry.shift;
    // When the splice carried no index over, one is built here, since a later patch reads it
    // through find_key.
    if (out.listing.addresses() == nullptr) {
        out.listing.index_addresses();
    }
    // Without an index, or with ids shared by several items, the fast path cannot be used. The
    // whole carry, shift included, is replaced by a row-by-row carry_rows.
    if (shown.addresses() == nullptr || shown.addresses()->has_shared_ids()) {
        // Items that share a record id are all carried by the first of them: row by row.
        carry = carry_rows(shown, out.listing);
        return out;
    }
    // An added row is the entry of the row before with its record id, else of the row its name
    // had when that row had no record id (as carry_rows relates them).
    for (uint32_t row : shift.added) {
        // A record id is matched through the shown index first. For example, an item renamed while
        // keeping its id finds its old row here even though its name changed.
        uint32_t before = RowCarry::kNoRow;
        if (const auto id = out.listing.record_id(row)) {
            EntryKey key{EntryKey::Kind::Record, *id};
            if (const auto found = shown.find_key(key)) {
                before = static_cast<uint32_t>(*found);
            }
        }
        if (before == RowCarry::kNoRow) {
            const auto it = std::lower_bound(
                old_rows.begin(), old_rows.end(), out.listing.raw_name(row),
                [](const auto& entry, std::string_view name) { return entry.first < name; });
            // A name match counts only when the old row had no id, so a new item that reuses a
            // name never takes over the entry of an item that had an id.
            if (it != old_rows.end() && it->first == out.listing.raw_name(row) &&
                !shown.record_id(it->second)) {
                before = it->second;
            }
        }
        carry.added_before.push_back(before);
    }
    // Unchanged only when the re-read rows land exactly where the removed rows were and each pair
    // is equal.
    carry.same = shift.removed == shift.added &&
                 std::equal(shift.added.begin(), shift.added.end(), shift.removed.begin(),
                            [&](uint32_t after, uint32_t before) {
                                return out.listing.same_entry(after, shown, before);
                            });
    return out;
}

// The lower_bound requires shift.added to be ascending; a row that is not found there was a kept
// row and is mapped back by the shift.
uint32_t RowCarry::before(size_t row) const {
    if (shift) {
        const auto it = std::lower_bound(shift->added.begin(), shift->added.end(), row);
        if (it != shift->added.end() && *it == row) {
            return added_before[static_cast<size_t>(it - shift->added.begin())];
        }
        return shift->before_of(static_cast<uint32_t>(row)).value_or(kNoRow);
    }
    return row < before_row.size() ? before_row[row] : kNoRow;
}

RowCarry carry_rows(const Listing& before, const Listing& after) {
    RowCarry carry;
    // Equal listings return early with before_row left empty; callers test `same` first.
    if (before == after) {
        carry.same = true;
        return carry;
    }
    // An entry with a record id is found again by that id; one without by its path (so an
    // item keeps its place while it has no id yet, and after it got one). Two listings of one
    // folder tell paths apart by their raw names alone, read in place.
    const bool by_name = before.folder() == after.folder() && before.paths_follow_names() &&
                         after.paths_follow_names();
    // Each old row lands in exactly one map. The raw-name keys are views into `before`, which
    // outlives these maps.
    std::unordered_map<std::string, uint32_t> by_id, by_full_path;
    std::unordered_map<std::string_view, uint32_t> by_raw_name;
    if (by_name) {
        by_raw_name.reserve(before.size());
    }
    // emplace keeps the first row for a key. For example, rows 2 and 9 with one id keep 2 in by_id
    // and note (9, 2) as a duplicate.
    auto note = [&](auto& map, auto key, size_t i) {
        const auto [at, added] = map.emplace(std::move(key), static_cast<uint32_t>(i));
        if (!added) {
            carry.duplicates.emplace_back(static_cast<uint32_t>(i), at->second);
        }
    };
    for (size_t i = 0; i < before.size(); ++i) {
        if (const auto id = before.record_id(i)) {
            note(by_id, std::string(id->begin(), id->end()), i);
        } else if (by_name) {
            note(by_raw_name, before.raw_name(i), i);
        } else {
            note(by_full_path, before.path(i).native(), i);
        }
    }
    carry.before_row.reserve(after.size());
    for (size_t i = 0; i < after.size(); ++i) {
        uint32_t row = RowCarry::kNoRow;
        if (const auto id = after.record_id(i)) {
            if (auto it = by_id.find(std::string(id->begin(), id->end())); it != by_id.end()) {
                row = it->second;
            }
        }
        // When the id lookup fails, the name or path lookup still runs, so an item that got an id
        // since the last listing is found by its old name.
        if (row == RowCarry::kNoRow && by_name) {
            if (auto it = by_raw_name.find(after.raw_name(i)); it != by_raw_name.end()) {
                row = it->second;
            }
        } else if (row == RowCarry::kNoRow) {
            if (auto it = by_full_path.find(after.path(i).native()); it != by_full_path.end()) {
                row = it->second;
            }
        }
        carry.before_row.push_back(row);
    }
    return carry;
}

FolderState::FolderState(FolderLister lister) : lister_(std::move(lister)) {}

ListingOrder FolderState::order() const {
    return {static_cast<SortKey>(sort_column), descending, show_hidden};
}

std::expected<void, std::string> FolderState::load(const std::filesystem::path& path) {
    // The location moves before listing, so a failure is reported for the folder the user asked
    // for.
    begin_load(path);
    return finish_load(list_for_view(lister_, path, order(), &keys_));
}

void FolderState::begin_load(const std::filesystem::path& path) {
    // Cached sort keys are kept when the same folder is loaded again.
    if (path != location) {
        keys_.clear();
    }
    location = path;
    selection.clear();
    ++generation;
    entries = std::make_shared<const Listing>();
}

std::expected<void, std::string>
FolderState::finish_load(std::expected<Listing, std::string> listed) {
    // Selection and generation are reset again, because anything chosen or held during the empty
    // interim listing refers to rows that no longer exist.
    selection.clear();
    ++generation;
    if (!listed) {
        entries = std::make_shared<const Listing>();
        return std::unexpected(listed.error());
    }
    entries = std::make_shared<const Listing>(std::move(*listed));
    trace_listing(location, entries->size());
    return {};
}

FolderState::Relist FolderState::relist() {
    auto listed = list_for_view(lister_, location, order(), &keys_);
    if (!listed) {
        return Relist::Failed;
    }
    // The relation is made against the entries shown now, before they are replaced.
    const RowCarry carry = carry_rows(*entries, *listed);
    return finish_relist(std::move(listed), carry);
}

FolderState::Relist FolderState::finish_relist(std::expected<Listing, std::string> listed,
                                               const RowCarry& carry) {
    if (!listed) {
        return Relist::Failed;
    }
    // Entries, selection and generation are left as they are, so nothing holding a row goes stale.
    if (carry.same) {
        return Relist::Unchanged;
    }
    carry_selection_to(std::move(*listed), carry);
    return Relist::Changed;
}

void FolderState::carry_selection_to(Listing listed, const RowCarry& carry) {
    // Which rows of the old listing were selected, then the new rows whose entries they were.
    std::vector<bool> was_selected(carry.shift ? 0 : entries->size());
    for (size_t i : selection.selected()) {
        if (carry.shift) {
            break;
        }
        if (i < was_selected.size()) {
            // Each selected row is marked at its first identity row, which is the row that
            // carry_rows stored for that key.
            was_selected[first_with_identity(carry, i)] = true;
        }
    }
    std::vector<size_t> rows;
    // Rows come in two passes, kept rows and then added rows, so they are sorted into row order.
    // The row-by-row loop below yields that order on its own.
    if (carry.shift) {
        // Rows that stayed move by the shift; an added row takes the state of its entry's row.
        for (size_t i : selection.selected()) {
            if (const auto to = carry.shift->after_of(static_cast<uint32_t>(i));
                to && *to < listed.size()) {
                rows.push_back(*to);
            }
        }
        for (size_t k = 0; k < carry.added_before.size(); ++k) {
            const uint32_t before = carry.added_before[k];
            if (before != RowCarry::kNoRow && selection.is_selected(before) &&
                carry.shift->added[k] < listed.size()) {
                rows.push_back(carry.shift->added[k]);
            }
        }
        std::sort(rows.begin(), rows.end());
    }
    for (size_t i = 0; !carry.shift && i < carry.before_row.size() && i < listed.size(); ++i) {
        const uint32_t before = carry.before_row[i];
        if (before != RowCarry::kNoRow && before < was_selected.size() && was_selected[before]) {
            rows.push_back(i);
        }
    }
    // The cursor and anchor are carried from the old selection before that selection is replaced.
    const auto cursor = carried(carry, selection.cursor());
    const auto anchor = carried(carry, selection.anchor());
    entries = std::make_shared<const Listing>(std::move(listed));
    selection = morv_ui::SelectionModel::from(rows, cursor, anchor);
    ++generation;
    trace_listing(location, entries->size());
}

void FolderState::set_sort(SortKey key, bool descending_order) {
    sort_column = static_cast<uint8_t>(key);
    descending = descending_order;
    // The copy shares its chunks until sorting changes them; comparing it with the shown listing
    // decides whether anything moved.
    Listing sorted = *entries;
    sort_entries(key, descending, sorted, &keys_);
    const RowCarry carry = carry_rows(*entries, sorted);
    if (!carry.same) {
        carry_selection_to(std::move(sorted), carry);
    } else {
        ++generation; // the order's meaning changed even where the rows did not
    }
}

std::optional<size_t> FolderState::row_of(const std::filesystem::path& path) const {
    return entries->find_path(path);
}

std::optional<size_t> FolderState::resolve_row(size_t row,
                                               const std::filesystem::path& path) const {
    const auto& list = *entries;
    // With no path given, only the range is checked.
    if (path.empty()) {
        return row < list.size() ? std::optional(row) : std::nullopt;
    }
    // The row is tried first; only a moved entry costs the search in find_path.
    if (row < list.size() && list.has_path(row, path)) {
        return row;
    }
    return row_of(path);
}

std::vector<std::filesystem::path> FolderState::selected_paths() const {
    std::vector<std::filesystem::path> out;
    for (size_t i : selection.selected()) {
        if (i < entries->size()) {
            out.push_back(entries->path(i));
        }
    }
    return out;
}

bool FolderState::update_entry(const std::filesystem::path& path,
                               const std::function<void(Listing&, size_t)>& change) {
    const auto row = row_of(path);
    if (!row) {
        return false;
    }
    // The change is made on a copy, so readers of the shown snapshot never see it half done.
    // Generation is not moved here.
    auto copy = std::make_shared<Listing>(*entries);
    change(*copy, *row);
    entries = std::move(copy);
    return true;
}

void FolderState::replace_entries(Listing list) {
    entries = std::make_shared<const Listing>(std::move(list));
    // The selection is cleared, since nothing relates the new rows to the old ones.
    selection.clear();
    ++generation;
}

} // namespace file_explorer::folder
