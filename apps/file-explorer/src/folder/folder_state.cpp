#include "folder/folder_state.hpp"

#include <algorithm>

namespace file_explorer {

namespace {

// An entry's identity across listings: its record id when it has one, else its path.
struct EntryKey {
    std::optional<std::array<uint8_t, 16>> record_id;
    std::filesystem::path path;

    static EntryKey of(const FileEntry& e) {
        if (e.record_id) {
            return {e.record_id, {}};
        }
        return {std::nullopt, e.path};
    }
    bool matches(const FileEntry& e) const {
        if (record_id) {
            return e.record_id && *e.record_id == *record_id;
        }
        return e.path == path;
    }
};

std::optional<EntryKey> key_at(const std::vector<FileEntry>& entries, std::optional<size_t> row) {
    if (row && *row < entries.size()) {
        return EntryKey::of(entries[*row]);
    }
    return std::nullopt;
}

std::optional<size_t> find_key(const std::vector<FileEntry>& entries,
                               const std::optional<EntryKey>& key) {
    if (!key) {
        return std::nullopt;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        if (key->matches(entries[i])) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace

FolderState::FolderState(FolderLister lister) : lister_(std::move(lister)) {}

std::expected<std::vector<FileEntry>, std::string>
FolderState::list(const std::filesystem::path& path) {
    auto listed = lister_ ? lister_(path) : list_directory(path);
    if (!listed) {
        return listed;
    }
    if (!show_hidden) {
        std::erase_if(*listed, [](const FileEntry& e) { return !is_visible_entry(e); });
    }
    sort_entries(static_cast<SortKey>(sort_column), descending, *listed);
    return listed;
}

std::expected<void, std::string> FolderState::load(const std::filesystem::path& path) {
    auto listed = list(path);
    location = path;
    selection.clear();
    ++generation;
    if (!listed) {
        entries = std::make_shared<std::vector<FileEntry>>();
        return std::unexpected(listed.error());
    }
    entries = std::make_shared<std::vector<FileEntry>>(std::move(*listed));
    return {};
}

FolderState::Relist FolderState::relist() {
    auto listed = list(location);
    if (!listed) {
        return Relist::Failed;
    }
    if (*listed == *entries) {
        return Relist::Unchanged;
    }
    carry_selection_to(std::move(*listed));
    return Relist::Changed;
}

void FolderState::carry_selection_to(std::vector<FileEntry> listed) {
    const auto& old = *entries;
    std::vector<EntryKey> keys;
    for (size_t i : selection.selected()) {
        if (i < old.size()) {
            keys.push_back(EntryKey::of(old[i]));
        }
    }
    const auto cursor_key = key_at(old, selection.cursor());
    const auto anchor_key = key_at(old, selection.anchor());

    std::vector<size_t> rows;
    for (size_t i = 0; i < listed.size(); ++i) {
        if (std::any_of(keys.begin(), keys.end(),
                        [&](const EntryKey& k) { return k.matches(listed[i]); })) {
            rows.push_back(i);
        }
    }
    const auto cursor = find_key(listed, cursor_key);
    const auto anchor = find_key(listed, anchor_key);
    entries = std::make_shared<std::vector<FileEntry>>(std::move(listed));
    selection = morv_ui::SelectionModel::from(rows, cursor, anchor);
    ++generation;
}

void FolderState::set_sort(SortKey key, bool descending_order) {
    sort_column = static_cast<uint8_t>(key);
    descending = descending_order;
    std::vector<FileEntry> sorted = *entries;
    sort_entries(key, descending, sorted);
    carry_selection_to(std::move(sorted));
}

void FolderState::set_show_hidden(bool show) {
    show_hidden = show;
    if (auto listed = list(location)) {
        carry_selection_to(std::move(*listed));
    }
}

std::optional<size_t> FolderState::row_of(const std::filesystem::path& path) const {
    const auto& list = *entries;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].path == path) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<size_t> FolderState::resolve_row(size_t row,
                                               const std::filesystem::path& path) const {
    const auto& list = *entries;
    if (path.empty()) {
        return row < list.size() ? std::optional(row) : std::nullopt;
    }
    if (row < list.size() && list[row].path == path) {
        return row;
    }
    return row_of(path);
}

std::vector<std::filesystem::path> FolderState::selected_paths() const {
    std::vector<std::filesystem::path> out;
    for (size_t i : selection.selected()) {
        if (i < entries->size()) {
            out.push_back((*entries)[i].path);
        }
    }
    return out;
}

void FolderState::replace_entries(std::vector<FileEntry> list) {
    entries = std::make_shared<std::vector<FileEntry>>(std::move(list));
    selection.clear();
    ++generation;
}

} // namespace file_explorer
