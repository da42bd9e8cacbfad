#pragma once
// Every user operation of the window as one value. The kinds are numbered 0 to 86 in the
// order of the variant below: the variant index is the kind's number, which the published
// actions and the archive guard rely on. Kinds 73 to 77 are the window's own way into remote
// accounts (a menu of the accounts and the remote folder panel); 79 to 86 are what keys do
// that no other kind does; new kinds go after them.
#include "folder/listing.hpp"
#include "folder/share_options.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace file_explorer::commands {

using Id16 = std::array<uint8_t, 16>;

// Where an incoming nearby transfer goes: a destination id, or none to decline, and whether
// to remember the choice.
struct NearbyDestinationChoice {
    std::optional<Id16> destination;
    bool remember = false;
    bool operator==(const NearbyDestinationChoice&) const = default;
};

// Who asked for a file command that writes, which decides how it ends: the user in the window
// (a new item selected and renamed in place, the outcome in the status line) or another
// program through a published action (the folder listed again, a failure answered with the
// file system's text as the command's refusal).
enum class AskedBy : uint8_t { Window, Program };

namespace cmd {

struct Navigate {
    std::filesystem::path path;
    bool operator==(const Navigate&) const = default;
}; // 0
struct OpenPath {
    std::filesystem::path path;
    bool operator==(const OpenPath&) const = default;
}; // 1
struct GoUp {
    bool operator==(const GoUp&) const = default;
}; // 2
struct GoBack {
    bool operator==(const GoBack&) const = default;
}; // 3
struct GoForward {
    bool operator==(const GoForward&) const = default;
}; // 4
struct Refresh {
    bool operator==(const Refresh&) const = default;
}; // 5
struct Click {
    size_t index;
    bool toggle = false;
    bool extend = false;
    // The entry the row showed when the command was made; the command does nothing when
    // that entry is no longer listed. Empty: the row of the current listing.
    std::filesystem::path path = {};
    bool operator==(const Click&) const = default;
}; // 6
struct ContextSelect {
    std::optional<size_t> index;
    // The entry the row showed when the command was made; the command does nothing when
    // that entry is no longer listed. Empty: the row of the current listing.
    std::filesystem::path path = {};
    bool operator==(const ContextSelect&) const = default;
}; // 7
struct OpenEntry {
    size_t index = 0;
    // The entry the row showed when the command was made; the command does nothing when
    // that entry is no longer listed. Empty: the row of the current listing.
    std::filesystem::path path = {};
    bool operator==(const OpenEntry&) const = default;
}; // 8
struct MoveSelection {
    size_t index = 0;
    bool extend = false;
    // The entry the row showed when the command was made; the command does nothing when
    // that entry is no longer listed. Empty: the row of the current listing.
    std::filesystem::path path = {};
    bool operator==(const MoveSelection&) const = default;
}; // 9
struct SortByColumn {
    uint8_t column = 1;
    bool operator==(const SortByColumn&) const = default;
}; // 10
struct SetViewMode {
    bool grid = false;
    bool operator==(const SetViewMode&) const = default;
}; // 11
struct ShowSortMenu {
    bool operator==(const ShowSortMenu&) const = default;
}; // 12
struct ShowAppMenu {
    bool operator==(const ShowAppMenu&) const = default;
}; // 13
struct SetSortKey {
    folder::SortKey key = folder::SortKey::Name;
    bool operator==(const SetSortKey&) const = default;
}; // 14
struct FlipSortDirection {
    bool operator==(const FlipSortDirection&) const = default;
}; // 15
struct ShowShortcuts {
    bool operator==(const ShowShortcuts&) const = default;
}; // 16
struct SetSortDirection {
    bool descending = false;
    bool operator==(const SetSortDirection&) const = default;
}; // 17
struct SelectAll {
    bool operator==(const SelectAll&) const = default;
}; // 18
struct OpenTerminal {
    static constexpr bool kRefusedInsideArchive = true;
    bool operator==(const OpenTerminal&) const = default;
}; // 19
struct NewFolder {
    static constexpr bool kRefusedInsideArchive = true;
    // The name a program chose, taken as given; the window's folder gets the default name.
    std::string name = {};
    AskedBy asked_by = AskedBy::Window;
    bool operator==(const NewFolder&) const = default;
}; // 20
struct BeginRename {
    static constexpr bool kRefusedInsideArchive = true;
    bool operator==(const BeginRename&) const = default;
}; // 21
struct CommitRename {
    static constexpr bool kRefusedInsideArchive = true;
    // The entry a program names and the new name it chose, taken as given; the window commits
    // the entry and the typed name of its rename session.
    std::filesystem::path path = {};
    std::string name = {};
    AskedBy asked_by = AskedBy::Window;
    bool operator==(const CommitRename&) const = default;
}; // 22
struct CancelRename {
    bool operator==(const CancelRename&) const = default;
}; // 23
struct TrashSelection {
    static constexpr bool kRefusedInsideArchive = true;
    bool operator==(const TrashSelection&) const = default;
}; // 24
struct UndoTrash {
    bool operator==(const UndoTrash&) const = default;
}; // 25
struct Copy {
    static constexpr bool kRefusedInsideArchive = true;
    bool operator==(const Copy&) const = default;
}; // 26
struct Cut {
    static constexpr bool kRefusedInsideArchive = true;
    bool operator==(const Cut&) const = default;
}; // 27
struct Paste {
    static constexpr bool kRefusedInsideArchive = true;
    AskedBy asked_by = AskedBy::Window;
    bool operator==(const Paste&) const = default;
}; // 28
struct ExtractSelected {
    static constexpr bool kRefusedInsideArchive = true;
    bool operator==(const ExtractSelected&) const = default;
}; // 29
struct ExtractBrowsedArchive {
    bool operator==(const ExtractBrowsedArchive&) const = default;
}; // 30
struct Compress {
    static constexpr bool kRefusedInsideArchive = true;
    bool operator==(const Compress&) const = default;
}; // 31
struct ShowNearbyDevices {
    bool operator==(const ShowNearbyDevices&) const = default;
}; // 32
struct SendNearby {
    Id16 device_id{};
    bool operator==(const SendNearby&) const = default;
}; // 33
struct ShowNearbyDestinations {
    Id16 transfer_id{};
    bool operator==(const ShowNearbyDestinations&) const = default;
}; // 34
struct AcceptNearby {
    Id16 transfer_id{};
    NearbyDestinationChoice decision;
    bool operator==(const AcceptNearby&) const = default;
}; // 35
struct RetryNearby {
    Id16 transfer_id{};
    bool operator==(const RetryNearby&) const = default;
}; // 36
struct CancelNearby {
    Id16 transfer_id{};
    bool operator==(const CancelNearby&) const = default;
}; // 37
struct ShowNewFileMenu {
    bool operator==(const ShowNewFileMenu&) const = default;
}; // 38
struct NewFileFromTemplate {
    static constexpr bool kRefusedInsideArchive = true;
    std::filesystem::path path;
    AskedBy asked_by = AskedBy::Window;
    bool operator==(const NewFileFromTemplate&) const = default;
}; // 39
struct SetSidebarTarget {
    std::filesystem::path path;
    bool operator==(const SetSidebarTarget&) const = default;
}; // 40
struct ArmDrag {
    // Not refused inside an archive: a press only arms, and its refusal would cover what the
    // click itself said (a double click's "extract to open"). The drag it may start is refused.
    std::filesystem::path path;
    double x = 0;
    double y = 0;
    bool is_dir = false;
    bool operator==(const ArmDrag&) const = default;
}; // 41
struct DragOut {
    static constexpr bool kRefusedInsideArchive = true;
    std::filesystem::path path;
    bool is_dir = false;
    bool operator==(const DragOut&) const = default;
}; // 42
struct AddFavourite {
    std::filesystem::path path;
    bool operator==(const AddFavourite&) const = default;
}; // 43
struct RemoveFavourite {
    std::filesystem::path path;
    bool operator==(const RemoveFavourite&) const = default;
}; // 44
struct MoveFavourite {
    size_t from = 0;
    size_t to = 0;
    bool operator==(const MoveFavourite&) const = default;
}; // 45
struct ZoomIn {
    bool operator==(const ZoomIn&) const = default;
}; // 46
struct ZoomOut {
    bool operator==(const ZoomOut&) const = default;
}; // 47
struct ToggleHidden {
    bool operator==(const ToggleHidden&) const = default;
}; // 48
struct RestoreFromTrash {
    bool operator==(const RestoreFromTrash&) const = default;
}; // 49
struct ConfirmEmptyTrash {
    bool operator==(const ConfirmEmptyTrash&) const = default;
}; // 50
struct DeletePermanently {
    std::vector<std::filesystem::path> paths;
    bool operator==(const DeletePermanently&) const = default;
}; // 51
struct EmptyTrash {
    bool operator==(const EmptyTrash&) const = default;
}; // 52
struct KeepOffline {
    bool operator==(const KeepOffline&) const = default;
}; // 53
struct UseAutomaticStorage {
    bool operator==(const UseAutomaticStorage&) const = default;
}; // 54
struct FreeLocalSpace {
    bool operator==(const FreeLocalSpace&) const = default;
}; // 55
struct EvictDestructive {
    std::vector<std::filesystem::path> paths;
    bool operator==(const EvictDestructive&) const = default;
}; // 56
struct RetryTransfers {
    bool operator==(const RetryTransfers&) const = default;
}; // 57
struct ShowProperties {
    bool operator==(const ShowProperties&) const = default;
}; // 58
struct ShowAvailability {
    bool operator==(const ShowAvailability&) const = default;
}; // 59
struct ShowSharing {
    bool operator==(const ShowSharing&) const = default;
}; // 60
struct CreateOneUseLink {
    bool operator==(const CreateOneUseLink&) const = default;
}; // 61
struct ShareWithPerson {
    folder::PersonKey key{};
    bool operator==(const ShareWithPerson&) const = default;
}; // 62
struct ShareWithOptions {
    std::vector<folder::PersonKey> keys;
    folder::ShareOptions options;
    bool operator==(const ShareWithOptions&) const = default;
}; // 63
struct RevokeShare {
    Id16 grant_id{};
    bool operator==(const RevokeShare&) const = default;
}; // 64
struct ShowHistory {
    bool operator==(const ShowHistory&) const = default;
}; // 65
struct PreviewVersion {
    Id16 version_id{};
    bool operator==(const PreviewVersion&) const = default;
}; // 66
struct ToggleCompare {
    bool operator==(const ToggleCompare&) const = default;
}; // 67
struct ShowActivity {
    std::filesystem::path path;
    Id16 version_id{};
    bool operator==(const ShowActivity&) const = default;
}; // 68
struct RestoreVersion {
    Id16 version_id{};
    bool operator==(const RestoreVersion&) const = default;
}; // 69
struct ResolveConflict {
    uint8_t strategy = 0;
    Id16 conflict_id{};
    Id16 version_id{};
    bool operator==(const ResolveConflict&) const = default;
}; // 70
struct ReviewMerge {
    folder::PersonKey other_device_key{};
    Id16 conflict_id{};
    Id16 version_id{};
    bool operator==(const ReviewMerge&) const = default;
}; // 71
struct DeclineNearby {
    bool operator==(const DeclineNearby&) const = default;
}; // 72
// Opens the menu of the usable remote accounts.
struct ShowRemoteAccounts {
    bool operator==(const ShowRemoteAccounts&) const = default;
}; // 73
// Starts a remote file operation: [operation, account id, ...] as the remote worker takes it.
struct RunRemoteOperation {
    std::vector<std::string> arguments;
    bool operator==(const RunRemoteOperation&) const = default;
}; // 74
// Asks in the remote folder panel for the name that completes `arguments` (a new folder's
// name after ["create-folder", account id], a new name after ["rename", account id, href]).
struct BeginRemoteName {
    std::vector<std::string> arguments;
    std::string label;
    std::string initial;
    bool operator==(const BeginRemoteName&) const = default;
}; // 75
// Asks before deleting a listed remote entry.
struct ConfirmRemoteDelete {
    std::string account_id;
    std::string href;
    std::string name;
    bool operator==(const ConfirmRemoteDelete&) const = default;
}; // 76
// Opens an account's details panel, with how to sign in again when `sign_in_hint` is set.
struct ShowRemoteAccountDetails {
    std::string account_id;
    bool sign_in_hint = false;
    bool operator==(const ShowRemoteAccountDetails&) const = default;
}; // 77
// Shows a running nearby transfer in a panel that can cancel it.
struct ShowNearbyTransfer {
    Id16 transfer_id{};
    bool operator==(const ShowNearbyTransfer&) const = default;
}; // 78
// Moves the keyboard cursor one step through the listing, from the focused entry (the first
// entry without one); `extend` grows the selection to it.
enum class CursorStep : uint8_t {
    Previous,  // the entry before
    Next,      // the entry after
    First,     // the first entry
    Last,      // the last entry
    GridLeft,  // the grid's item to the left
    GridRight, // the grid's item to the right
    GridUp,    // the grid's item one visual row up
    GridDown,  // the grid's item one visual row down
};
struct MoveCursor {
    CursorStep step = CursorStep::Next;
    bool extend = false;
    bool operator==(const MoveCursor&) const = default;
}; // 79
// Opens the focused entry; nothing without a focus.
struct OpenFocused {
    bool operator==(const OpenFocused&) const = default;
}; // 80
// Clears the selection (and the anchor of the last click).
struct ClearSelection {
    bool operator==(const ClearSelection&) const = default;
}; // 81
// Opens the context menu of the selection beside the focused entry.
struct ShowContextMenu {
    bool operator==(const ShowContextMenu&) const = default;
}; // 82
// Opens the search popup with `text` already typed.
struct OpenSearch {
    std::string text;
    bool operator==(const OpenSearch&) const = default;
}; // 83
// Turns the path bar into a field for typing a location.
struct EditPath {
    bool operator==(const EditPath&) const = default;
}; // 84
// Shows or hides the places sidebar.
struct ToggleSidebar {
    bool operator==(const ToggleSidebar&) const = default;
}; // 85
// Goes back to the default item size.
struct ResetZoom {
    bool operator==(const ResetZoom&) const = default;
}; // 86
} // namespace cmd

using AppCommand = std::variant<
    cmd::Navigate, cmd::OpenPath, cmd::GoUp, cmd::GoBack, cmd::GoForward, cmd::Refresh, cmd::Click,
    cmd::ContextSelect, cmd::OpenEntry, cmd::MoveSelection, cmd::SortByColumn, cmd::SetViewMode,
    cmd::ShowSortMenu, cmd::ShowAppMenu, cmd::SetSortKey, cmd::FlipSortDirection,
    cmd::ShowShortcuts, cmd::SetSortDirection, cmd::SelectAll, cmd::OpenTerminal, cmd::NewFolder,
    cmd::BeginRename, cmd::CommitRename, cmd::CancelRename, cmd::TrashSelection, cmd::UndoTrash,
    cmd::Copy, cmd::Cut, cmd::Paste, cmd::ExtractSelected, cmd::ExtractBrowsedArchive,
    cmd::Compress, cmd::ShowNearbyDevices, cmd::SendNearby, cmd::ShowNearbyDestinations,
    cmd::AcceptNearby, cmd::RetryNearby, cmd::CancelNearby, cmd::ShowNewFileMenu,
    cmd::NewFileFromTemplate, cmd::SetSidebarTarget, cmd::ArmDrag, cmd::DragOut, cmd::AddFavourite,
    cmd::RemoveFavourite, cmd::MoveFavourite, cmd::ZoomIn, cmd::ZoomOut, cmd::ToggleHidden,
    cmd::RestoreFromTrash, cmd::ConfirmEmptyTrash, cmd::DeletePermanently, cmd::EmptyTrash,
    cmd::KeepOffline, cmd::UseAutomaticStorage, cmd::FreeLocalSpace, cmd::EvictDestructive,
    cmd::RetryTransfers, cmd::ShowProperties, cmd::ShowAvailability, cmd::ShowSharing,
    cmd::CreateOneUseLink, cmd::ShareWithPerson, cmd::ShareWithOptions, cmd::RevokeShare,
    cmd::ShowHistory, cmd::PreviewVersion, cmd::ToggleCompare, cmd::ShowActivity,
    cmd::RestoreVersion, cmd::ResolveConflict, cmd::ReviewMerge, cmd::DeclineNearby,
    cmd::ShowRemoteAccounts, cmd::RunRemoteOperation, cmd::BeginRemoteName,
    cmd::ConfirmRemoteDelete, cmd::ShowRemoteAccountDetails, cmd::ShowNearbyTransfer,
    cmd::MoveCursor, cmd::OpenFocused, cmd::ClearSelection, cmd::ShowContextMenu, cmd::OpenSearch,
    cmd::EditPath, cmd::ToggleSidebar, cmd::ResetZoom>;

// The kind number of a command (0 to 86).
inline size_t command_kind(const AppCommand& command) {
    return command.index();
}

// True for the kinds that would write inside a browsed archive and are refused there.
bool is_refused_inside_archive(const AppCommand& command);

// The single-threaded queue that child widgets and callbacks push commands into; every copy
// of the handle shares one list. The root drains it.
class CommandQueue {
public:
    CommandQueue() : list_(std::make_shared<std::vector<AppCommand>>()) {}
    void push(AppCommand command) const { list_->push_back(std::move(command)); }
    // Moves every queued command out, leaving the queue empty, so commands pushed while the
    // taken ones run wait for the next drain.
    std::vector<AppCommand> take_all() const {
        std::vector<AppCommand> taken;
        taken.swap(*list_);
        return taken;
    }
    bool empty() const { return list_->empty(); }
    size_t size() const { return list_->size(); }

private:
    std::shared_ptr<std::vector<AppCommand>> list_;
};

} // namespace file_explorer::commands

// Spelled `cmd::` everywhere; short for the room's own namespace.
namespace file_explorer {
namespace cmd = commands::cmd;
} // namespace file_explorer
