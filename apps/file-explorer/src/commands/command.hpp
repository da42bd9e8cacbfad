#pragma once
// Every user operation of the window as one value: one kind per operation, each carrying its
// own data (paths and texts as owned copies, entries by path where a re-listing could shift a
// row). Which kinds are refused inside a browsed archive is stated on the kind itself
// (`kRefusedInsideArchive`). New kinds go at the end of the variant.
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
};
struct OpenPath {
    std::filesystem::path path;
    bool operator==(const OpenPath&) const = default;
};
struct GoUp {
    bool operator==(const GoUp&) const = default;
};
struct GoBack {
    bool operator==(const GoBack&) const = default;
};
struct GoForward {
    bool operator==(const GoForward&) const = default;
};
struct Refresh {
    bool operator==(const Refresh&) const = default;
};
struct Click {
    size_t index;
    bool toggle = false;
    bool extend = false;
    // The entry the row showed when the command was made; the command does nothing when
    // that entry is no longer listed. Empty: the row of the current listing.
    std::filesystem::path path = {};
    bool operator==(const Click&) const = default;
};
struct ContextSelect {
    std::optional<size_t> index;
    // The entry the row showed when the command was made; the command does nothing when
    // that entry is no longer listed. Empty: the row of the current listing.
    std::filesystem::path path = {};
    bool operator==(const ContextSelect&) const = default;
};
struct OpenEntry {
    size_t index = 0;
    // The entry the row showed when the command was made; the command does nothing when
    // that entry is no longer listed. Empty: the row of the current listing.
    std::filesystem::path path = {};
    bool operator==(const OpenEntry&) const = default;
};
struct MoveSelection {
    size_t index = 0;
    bool extend = false;
    // The entry the row showed when the command was made; the command does nothing when
    // that entry is no longer listed. Empty: the row of the current listing.
    std::filesystem::path path = {};
    bool operator==(const MoveSelection&) const = default;
};
struct SortByColumn {
    uint8_t column = 1;
    bool operator==(const SortByColumn&) const = default;
};
struct SetViewMode {
    bool grid = false;
    bool operator==(const SetViewMode&) const = default;
};
struct ShowSortMenu {
    bool operator==(const ShowSortMenu&) const = default;
};
struct ShowAppMenu {
    bool operator==(const ShowAppMenu&) const = default;
};
struct SetSortKey {
    folder::SortKey key = folder::SortKey::Name;
    bool operator==(const SetSortKey&) const = default;
};
struct FlipSortDirection {
    bool operator==(const FlipSortDirection&) const = default;
};
struct ShowShortcuts {
    bool operator==(const ShowShortcuts&) const = default;
};
struct SetSortDirection {
    bool descending = false;
    bool operator==(const SetSortDirection&) const = default;
};
struct SelectAll {
    bool operator==(const SelectAll&) const = default;
};
struct OpenTerminal {
    static constexpr bool kRefusedInsideArchive = true;
    bool operator==(const OpenTerminal&) const = default;
};
struct NewFolder {
    static constexpr bool kRefusedInsideArchive = true;
    // The name a program chose, taken as given; the window's folder gets the default name.
    std::string name = {};
    AskedBy asked_by = AskedBy::Window;
    bool operator==(const NewFolder&) const = default;
};
struct BeginRename {
    static constexpr bool kRefusedInsideArchive = true;
    bool operator==(const BeginRename&) const = default;
};
struct CommitRename {
    static constexpr bool kRefusedInsideArchive = true;
    // The entry a program names and the new name it chose, taken as given; the window commits
    // the entry and the typed name of its rename session.
    std::filesystem::path path = {};
    std::string name = {};
    AskedBy asked_by = AskedBy::Window;
    bool operator==(const CommitRename&) const = default;
};
struct CancelRename {
    bool operator==(const CancelRename&) const = default;
};
struct TrashSelection {
    static constexpr bool kRefusedInsideArchive = true;
    bool operator==(const TrashSelection&) const = default;
};
struct UndoTrash {
    bool operator==(const UndoTrash&) const = default;
};
struct Copy {
    static constexpr bool kRefusedInsideArchive = true;
    bool operator==(const Copy&) const = default;
};
struct Cut {
    static constexpr bool kRefusedInsideArchive = true;
    bool operator==(const Cut&) const = default;
};
struct Paste {
    static constexpr bool kRefusedInsideArchive = true;
    AskedBy asked_by = AskedBy::Window;
    bool operator==(const Paste&) const = default;
};
struct ExtractSelected {
    static constexpr bool kRefusedInsideArchive = true;
    bool operator==(const ExtractSelected&) const = default;
};
struct ExtractBrowsedArchive {
    bool operator==(const ExtractBrowsedArchive&) const = default;
};
struct Compress {
    static constexpr bool kRefusedInsideArchive = true;
    bool operator==(const Compress&) const = default;
};
struct ShowNearbyDevices {
    bool operator==(const ShowNearbyDevices&) const = default;
};
struct SendNearby {
    Id16 device_id{};
    bool operator==(const SendNearby&) const = default;
};
struct ShowNearbyDestinations {
    Id16 transfer_id{};
    bool operator==(const ShowNearbyDestinations&) const = default;
};
struct AcceptNearby {
    Id16 transfer_id{};
    NearbyDestinationChoice decision;
    bool operator==(const AcceptNearby&) const = default;
};
struct RetryNearby {
    Id16 transfer_id{};
    bool operator==(const RetryNearby&) const = default;
};
struct CancelNearby {
    Id16 transfer_id{};
    bool operator==(const CancelNearby&) const = default;
};
struct ShowNewFileMenu {
    bool operator==(const ShowNewFileMenu&) const = default;
};
struct NewFileFromTemplate {
    static constexpr bool kRefusedInsideArchive = true;
    std::filesystem::path path;
    AskedBy asked_by = AskedBy::Window;
    bool operator==(const NewFileFromTemplate&) const = default;
};
struct SetSidebarTarget {
    std::filesystem::path path;
    bool operator==(const SetSidebarTarget&) const = default;
};
struct ArmDrag {
    // Not refused inside an archive: a press only arms, and its refusal would cover what the
    // click itself said (a double click's "extract to open"). The drag it may start is refused.
    std::filesystem::path path;
    double x = 0;
    double y = 0;
    bool is_dir = false;
    bool operator==(const ArmDrag&) const = default;
};
struct DragOut {
    static constexpr bool kRefusedInsideArchive = true;
    std::filesystem::path path;
    bool is_dir = false;
    bool operator==(const DragOut&) const = default;
};
struct AddFavourite {
    std::filesystem::path path;
    bool operator==(const AddFavourite&) const = default;
};
struct RemoveFavourite {
    std::filesystem::path path;
    bool operator==(const RemoveFavourite&) const = default;
};
struct MoveFavourite {
    size_t from = 0;
    size_t to = 0;
    bool operator==(const MoveFavourite&) const = default;
};
struct ZoomIn {
    bool operator==(const ZoomIn&) const = default;
};
struct ZoomOut {
    bool operator==(const ZoomOut&) const = default;
};
struct ToggleHidden {
    bool operator==(const ToggleHidden&) const = default;
};
struct RestoreFromTrash {
    // A program hears at once what already stops the restore; the window's selection, which
    // may be the whole trash, is checked by the work alone.
    AskedBy asked_by = AskedBy::Window;
    bool operator==(const RestoreFromTrash&) const = default;
};
struct ConfirmEmptyTrash {
    bool operator==(const ConfirmEmptyTrash&) const = default;
};
struct DeletePermanently {
    std::vector<std::filesystem::path> paths;
    bool operator==(const DeletePermanently&) const = default;
};
struct EmptyTrash {
    bool operator==(const EmptyTrash&) const = default;
};
struct KeepOffline {
    bool operator==(const KeepOffline&) const = default;
};
struct UseAutomaticStorage {
    bool operator==(const UseAutomaticStorage&) const = default;
};
struct FreeLocalSpace {
    bool operator==(const FreeLocalSpace&) const = default;
};
struct EvictDestructive {
    std::vector<std::filesystem::path> paths;
    bool operator==(const EvictDestructive&) const = default;
};
struct RetryTransfers {
    bool operator==(const RetryTransfers&) const = default;
};
struct ShowProperties {
    bool operator==(const ShowProperties&) const = default;
};
struct ShowAvailability {
    bool operator==(const ShowAvailability&) const = default;
};
struct ShowSharing {
    bool operator==(const ShowSharing&) const = default;
};
struct CreateOneUseLink {
    bool operator==(const CreateOneUseLink&) const = default;
};
struct ShareWithPerson {
    folder::PersonKey key{};
    bool operator==(const ShareWithPerson&) const = default;
};
struct ShareWithOptions {
    std::vector<folder::PersonKey> keys;
    folder::ShareOptions options;
    bool operator==(const ShareWithOptions&) const = default;
};
struct RevokeShare {
    Id16 grant_id{};
    bool operator==(const RevokeShare&) const = default;
};
struct ShowHistory {
    bool operator==(const ShowHistory&) const = default;
};
struct PreviewVersion {
    Id16 version_id{};
    bool operator==(const PreviewVersion&) const = default;
};
struct ToggleCompare {
    bool operator==(const ToggleCompare&) const = default;
};
struct ShowActivity {
    std::filesystem::path path;
    Id16 version_id{};
    bool operator==(const ShowActivity&) const = default;
};
struct RestoreVersion {
    Id16 version_id{};
    bool operator==(const RestoreVersion&) const = default;
};
struct ResolveConflict {
    uint8_t strategy = 0;
    Id16 conflict_id{};
    Id16 version_id{};
    bool operator==(const ResolveConflict&) const = default;
};
struct ReviewMerge {
    folder::PersonKey other_device_key{};
    Id16 conflict_id{};
    Id16 version_id{};
    bool operator==(const ReviewMerge&) const = default;
};
struct DeclineNearby {
    bool operator==(const DeclineNearby&) const = default;
};
// Opens the menu of the usable remote accounts.
struct ShowRemoteAccounts {
    bool operator==(const ShowRemoteAccounts&) const = default;
};
// Starts a remote file operation: [operation, account id, ...] as the remote worker takes it.
struct RunRemoteOperation {
    std::vector<std::string> arguments;
    bool operator==(const RunRemoteOperation&) const = default;
};
// Asks in the remote folder panel for the name that completes `arguments` (a new folder's
// name after ["create-folder", account id], a new name after ["rename", account id, href]).
struct BeginRemoteName {
    std::vector<std::string> arguments;
    std::string label;
    std::string initial;
    bool operator==(const BeginRemoteName&) const = default;
};
// Asks before deleting a listed remote entry.
struct ConfirmRemoteDelete {
    std::string account_id;
    std::string href;
    std::string name;
    bool operator==(const ConfirmRemoteDelete&) const = default;
};
// Opens an account's details panel, with how to sign in again when `sign_in_hint` is set.
struct ShowRemoteAccountDetails {
    std::string account_id;
    bool sign_in_hint = false;
    bool operator==(const ShowRemoteAccountDetails&) const = default;
};
// Shows a running nearby transfer in a panel that can cancel it.
struct ShowNearbyTransfer {
    Id16 transfer_id{};
    bool operator==(const ShowNearbyTransfer&) const = default;
};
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
};
// Opens the focused entry; nothing without a focus.
struct OpenFocused {
    bool operator==(const OpenFocused&) const = default;
};
// Clears the selection (and the anchor of the last click).
struct ClearSelection {
    bool operator==(const ClearSelection&) const = default;
};
// Opens the context menu of the selection beside the focused entry.
struct ShowContextMenu {
    bool operator==(const ShowContextMenu&) const = default;
};
// Opens the search popup with `text` already typed.
struct OpenSearch {
    std::string text;
    bool operator==(const OpenSearch&) const = default;
};
// Turns the path bar into a field for typing a location.
struct EditPath {
    bool operator==(const EditPath&) const = default;
};
// Shows or hides the places sidebar.
struct ToggleSidebar {
    bool operator==(const ToggleSidebar&) const = default;
};
// Goes back to the default item size.
struct ResetZoom {
    bool operator==(const ResetZoom&) const = default;
};
// Moves dragged items into the folder they were dropped on.
struct DropItems {
    static constexpr bool kRefusedInsideArchive = true;
    std::vector<std::filesystem::path> paths;
    std::filesystem::path target;
    bool operator==(const DropItems&) const = default;
};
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
    cmd::EditPath, cmd::ToggleSidebar, cmd::ResetZoom, cmd::DropItems>;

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
