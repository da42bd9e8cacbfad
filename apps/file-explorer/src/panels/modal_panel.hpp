#pragma once
// The root widget's single optional modal panel: properties, availability, sharing, history,
// merge review, a remote folder and the confirmations. Opening one replaces the one shown. The
// panel is plain data: the root fills it from its commands and job outcomes, the overlay draws it
// afresh every frame and input handling hits its parts through the same geometry.
#include "folder/records.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace file_explorer::panels {

// What the panel's action button confirms.
enum class ConfirmKind : uint8_t {
    DestructiveEviction = 0,
    PermanentDelete = 1,
    EmptyTrash = 2,
    MergeApply = 3,
    NearbyIncoming = 4,
    NearbyFailed = 5,
    RemoteDelete = 6,
    NearbyDecline = 7, // an incoming offer
    NearbyCancel = 8,  // a running transfer
};

// The kinds whose button removes data; they are drawn in the danger colour.
inline bool is_destructive(ConfirmKind kind) {
    return static_cast<uint8_t>(kind) <= 2 || kind == ConfirmKind::RemoteDelete ||
           kind == ConfirmKind::NearbyCancel;
}

// The remote folder panel's own part: its rows are the entries of one account's last listing
// (row i is entry i), which the user picks to act on. More rows than fit scroll.
struct RemoteFolderPart {
    std::string account_id;
    // Whether the rows are entries (an empty listing shows one line that is not).
    bool has_entries = false;
    std::optional<size_t> selected;
    // The first row shown.
    size_t first_row = 0;
    // A line at the panel's foot while the panel asks something: the label of a name being
    // typed (a new folder, a rename; `typing` is set and a name field shows under it) or the
    // question of a confirmation (the panel's confirm kind is set).
    std::optional<std::string> prompt;
    bool typing = false;
    bool operator==(const RemoteFolderPart&) const = default;
};

// Where the keyboard is in the version-history panel, in the order Tab goes: the list of
// versions (the arrows pick one, Enter restores it), then the buttons of the detail column
// from top to bottom (Enter or Space presses the one it is on).
enum class HistoryKeyboard : uint8_t { Versions, Activity, Compare, Restore };

// The version-history part of the panel: one file's versions as its record lists them, which
// row is selected, whether the comparison with the current version is shown, and the texts
// being compared.
struct HistoryPanelState {
    // The file the history belongs to.
    std::filesystem::path path;
    std::vector<folder::HistoryVersion> versions;
    std::vector<std::string> heads;
    // None until the user picks a row.
    std::optional<size_t> selected;
    bool compare = false;
    HistoryKeyboard keyboard = HistoryKeyboard::Versions;
    // A preview job for `preview_version` is in flight.
    bool preview_loading = false;
    // The version whose preview was asked for last (its id as the record stores it), and its
    // text once loaded (none: missing, unreadable, or not text).
    std::optional<std::string> preview_version;
    std::optional<std::string> preview_text;
    // The file's own content when it passed the text check as the panel opened.
    std::optional<std::string> current_text;

    // Whether the version with this id is one of the current heads.
    bool is_current(const folder::HistoryVersion& version) const;
    // The selected version, when the selection lies inside the list.
    const folder::HistoryVersion* selected_version() const;
    // The text of the selected version to compare: its loaded preview, or the current text
    // when the selected version is itself current (its content is the file's).
    const std::string* selected_text() const;
    bool operator==(const HistoryPanelState&) const = default;
};

// One row of a panel whose lines wrap: a line, or the piece of one that fits on a row.
struct PanelRow {
    std::string text;
    // The row goes on with the line of the row above it.
    bool continues = false;
    bool operator==(const PanelRow&) const = default;
};

struct ModalPanel {
    std::string title;
    std::string summary;
    std::vector<std::string> lines;
    // A sheet to read (the keyboard shortcuts): a line wider than the panel goes on over the
    // rows below it instead of being shortened, so none loses its end (its keys), and so does
    // the summary. `rows` and `summary_rows` are the lines and the summary fitted to the
    // panel's width (see panel_rows.hpp); until they are fitted each line is one row.
    bool wrap_lines = false;
    std::vector<PanelRow> rows;
    std::vector<std::string> summary_rows;
    std::optional<ConfirmKind> confirm;
    // A second action beside the confirmation (left of it), acting on the same ids; and
    // whether the keyboard is on it rather than on the confirmation (Tab and the side arrows
    // move between the two, Enter presses the one it is on).
    std::optional<ConfirmKind> second;
    bool second_focused = false;
    // The paths a confirmation acts on (eviction, permanent delete).
    std::vector<std::string> confirm_paths;
    // Remote delete: the remote file operation's arguments.
    std::vector<std::string> confirm_remote;
    // Merge apply: the conflict and the version to merge. Nearby transfers: the transfer id
    // in the first.
    std::array<uint8_t, 16> confirm_id{};
    std::array<uint8_t, 16> confirm_version{};
    // Present for the version-history panel.
    std::optional<HistoryPanelState> history;
    // Present for the remote folder panel.
    std::optional<RemoteFolderPart> remote;
    // The merge-review panel: only it takes the outcome of the review it started.
    bool merge_review = false;
    bool operator==(const ModalPanel&) const = default;
};

// The message id of a confirmation's action button.
const char* confirm_message_id(ConfirmKind kind);

} // namespace file_explorer::panels
