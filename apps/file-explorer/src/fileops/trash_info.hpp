#pragma once
// The records of the trash: <trash>/info/<name>.trashinfo holds a "[Trash Info]" group with
// the item's original place (Path=, percent-encoded; relative to the volume's top in a
// per-volume trash) and when it was deleted (DeletionDate=, local time).
#include "fileops/internal.hpp"
#include "fileops/trash_detail.hpp"
#include "fileops/trash_folder.hpp"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace file_explorer::fileops::detail {

// The record of an item deleted now from `original` into the trash folder `root`.
std::string trash_info_text(const TrashRoot& root, const Path& original);
// Writes the record of `trash_name` as a new file in the trash's "info" folder, never over
// another one (std::errc::file_exists when the name is taken) and whole: a record that fails
// half-way is removed again.
std::expected<void, std::error_code>
write_trash_info(const TrashFolder& trash, const std::string& trash_name, std::string_view text);
// The entry `trash_name` of a trash folder as its record describes it. None when the record
// is missing, unreadable or names no place; when the place it names is refused, `why` says
// why.
std::optional<TrashEntry> read_trash_entry(const TrashFolder& trash, const std::string& trash_name,
                                           std::optional<Error>* why = nullptr);

} // namespace file_explorer::fileops::detail
