#pragma once
// The content of the version-history and merge-review panels: the lines that list a record's
// conflicts, the file's current text for the comparison (read bounded and checked to be text),
// and the panels themselves as the commands open them.
#include "folder/listing.hpp"
#include "panels/modal_panel.hpp"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::history {

// The largest current text kept for comparing, in bytes.
inline constexpr size_t kCurrentTextLimit = 49152;

// The text check shared by both sides of a comparison: valid UTF-8 without a NUL character,
// the same rule the version previews pass.
bool passes_text_check(std::string_view bytes);

// The content of `path` when it is a regular file (by lstat, then fstat on what was opened,
// without following a link and without blocking) of at most 49,152 bytes that passes the text
// check; none otherwise or on any read failure. The size is taken from what the read returns,
// never from the metadata.
std::optional<std::string> read_current_text(const std::filesystem::path& path);

// The panel's lines for a record: "older versions" first when the list is cut, then a line per
// conflict, each open one followed by its two hints.
std::vector<std::string> history_lines(const folder::HistoryProjection& history);

// The version-history panel of an entry with a history record: nothing selected, compare off.
panels::ModalPanel history_panel(const folder::FileEntry& entry,
                                 const folder::HistoryProjection& history,
                                 std::optional<std::string> current_text);

// The merge-review panel while the review runs.
panels::ModalPanel merge_review_panel(std::string_view name, const folder::Bytes32& other_device);

} // namespace file_explorer::history
