#pragma once
// FileExplorerWidget: the root widget of the window. It owns the folder state and the parts
// that serve it (the live listing, the sessions of rename, drag, search, remote folders and
// nearby send, the status line, the menus, the thumbnails), runs the commands its children
// queue, and lays out, draws and routes input to them. The parts' headers are included only
// where they are used.
#include "actions/bus_answers.hpp"
#include "actions/entry_descriptions.hpp"
#include "actions/services.hpp"
#include "availability/availability.hpp"
#include "commands/command.hpp"
#include "folder/folder_state.hpp"
#include "history/activity.hpp"
#include "jobs/background_jobs.hpp"
#include "panels/modal_panel.hpp"
#include "sidebar/places_catalog.hpp"
#include "sidebar/sidebar_state.hpp"
#include "views/file_view_state.hpp"

#include <morv_base/clock.hpp>
#include <morv_base/uuid.hpp>
#include <morv_ui/nearby_host.hpp>
#include <morv_ui/selection.hpp>
#include <morv_ui/user_dirs.hpp>
#include <morv_ui/widget.hpp>

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace morv_ui {
class Button;
class ContextMenu;
class NavShell;
class Scrollable;
class Spinner;
class TextInput;
namespace dnd {
enum class FileDragResult : uint8_t;
}
} // namespace morv_ui
namespace morv_actions {
struct EncodedAction;
}
namespace thumbnail {
class ThumbnailService;
}
namespace runtime_collab {
struct NearbyDevice;
}

namespace file_explorer {

namespace views {
class DragSession;
}
namespace toolbar {
class FileToolbar;
}
namespace views {
class FileView;
}
namespace identities {
class IdentityDirectorySource;
}
namespace refresh {
class LiveListing;
}
namespace history {
class PanelPictureCache;
}
namespace remote {
class RemoteAccountSearchProvider;
}
namespace remote {
class RemoteSession;
}
namespace views {
class RenameSession;
}
namespace search {
class RootSearch;
}
namespace search {
class SearchPopup;
}
namespace search {
class SearchSession;
}
namespace panels {
class StatusLine;
}
namespace thumbnails {
class WindowThumbnails;
}
namespace views {
struct ArmedDrag;
}
struct CommandMenuItem;
namespace remote {
struct DavEnvironment;
}
namespace views {
struct DropTargetRow;
}
namespace refresh {
struct ListingOutcome;
}
namespace remote {
struct RemoteAccountRow;
}
namespace jobs {
struct RemoteEntry;
}
namespace remote {
struct RemoteSessionContext;
}
namespace search {
struct SearchSessionContext;
}
namespace views {
struct UpDropTarget;
}
namespace menus {
class OpenMenus;
enum class MenuLocation : uint8_t;
struct ContextMenuInput;
struct TrashRefusals;
} // namespace menus
namespace fileops {
class TrashSpots;
}
struct TrashWrite;
enum class TrashWriteVerdict : uint8_t;
namespace nearby {
class NearbyClient;
class NearbySession;
struct NearbySessionContext;
} // namespace nearby

struct FileClipboard {
    std::vector<std::filesystem::path> paths;
    bool cut = false;
};

// A trash operation that may hold many items (restore, delete for good, empty, undo) runs off
// the window's thread; its outcome is how many items it did of how many were asked, or why it
// failed.
struct TrashWork {
    enum class Kind : uint8_t { Restore, Delete, Empty, Undo };
    Kind kind = Kind::Restore;
    size_t asked = 0;
    std::expected<size_t, std::string> done = 0;
    // Undo: the record it brings back (a newer one may have replaced it meanwhile).
    std::vector<std::filesystem::path> record;
};

// The files of the user's templates folder, in menu order; none when the folder is missing.
std::vector<std::filesystem::path> available_templates();

// `morv-files` in the user's configuration folder, or none without one.
std::optional<std::filesystem::path> config_folder();
// The zoom step stored in the configuration folder, clamped to -2..6 (0 when unreadable).
int32_t load_zoom(const std::filesystem::path& config);
// Writes the step (clamped to -2..6) as decimal text without a line end.
void save_zoom(const std::filesystem::path& config, int32_t step);
// Logs that the favourites file of this configuration folder is not written, and why.
void warn_favourites_not_saved(const std::filesystem::path& config, const std::string& error);
// The roots searched for the record index.
folder::Roots record_index_roots();

// The entries of a folder, or of a folder inside a browsed archive (read-only: no times and
// no per-item records): how the window lists its location.
std::expected<folder::Listing, std::string>
list_folder_or_archive(const std::filesystem::path& path);

// Where the window lists folders: on the thread that asks (tests, screenshots: a listing is
// there when the call returns), or on the window's listing thread.
enum class ListingThread : uint8_t { Caller, Worker };

// How the window lists its folders and learns of their changes.
struct ListingSetup {
    ListingSetup(ListingThread thread = ListingThread::Caller) : thread(thread) {}
    ListingThread thread;
    // Lists a location; none: list_folder_or_archive.
    folder::FolderLister lister;
    // Whether the kernel's change notices are used; without them the timed schedule lists.
    bool watch = true;
};

// Where the user's files live: home, the configuration folder, the named user folders, and the
// workspace roots (the record index's roots apart).
struct UserFolders {
    std::optional<std::filesystem::path> home;
    std::optional<std::filesystem::path> config;
    morv_ui::UserDirs dirs;
    folder::Roots workspace_roots;
    folder::Roots record_roots;
};

// How the listing is shown: grid or list, the zoom step, and the text scale it was laid out at.
struct ViewLook {
    bool grid = false;
    int32_t zoom_step = 0;
    float text_scale = 1.0f;
};

// The state of the location's listing: whether it is loading, why it failed, and the browsed
// archive around it (found when the location changes, so asking costs nothing).
struct LoadState {
    bool loading = false;
    std::optional<std::string> error;
    std::optional<std::filesystem::path> containing_archive;
    // Whether the location is a "files" folder of the user's own trash (home or per-volume,
    // with the Trash place's rules), found by what the folder is when it is loaded, however
    // the user got there (a link, a bind mount).
    bool trash_files = false;
    // The trash folders as they were found then (the mount table read once per load), for the
    // judgements made before a command is offered (made on first use when no folder was
    // loaded yet).
    mutable std::shared_ptr<const fileops::TrashSpots> trash_spots;
};

// The content built by the last layout (owned by the navigation shell; none while the
// placeholder shows), the scroll offset every rebuilt view shares, the rename slot it draws,
// and whether the next layout scrolls the cursor into view.
struct ContentLayout {
    std::shared_ptr<morv_ui::Point> scroll_offset = std::make_shared<morv_ui::Point>();
    morv_ui::Scrollable* scroll = nullptr;
    views::FileView* view = nullptr;
    bool reveal_cursor = false;
    views::FileViewState view_state;
};

// Where the pointer is, and the last click with the interval within which a second click on
// the same entry opens it.
struct PointerState {
    morv_ui::Point at;
    std::optional<std::pair<size_t, morv_base::MonoInstant>> last_click;
    std::chrono::nanoseconds multi_click{std::chrono::milliseconds(400)};
};

// The places: the favourites with the sidebar's row, focus and reorder drag (shared with the
// sidebar built at each layout), the places published to search under a generation, and the
// place whose sidebar menu is open.
struct SidebarPlaces {
    sidebar::SharedSidebarState sidebar;
    sidebar::PlacesSearchProvider catalog;
    uint64_t generation = 0;
    std::optional<std::filesystem::path> context_target;
    // The part that had the keyboard when the sidebar opened over the list of a narrow
    // window: it gets it back when the sidebar closes.
    std::optional<std::string> overlay_return;
};

class FileExplorerWidget final : public morv_ui::Widget,
                                 public morv_ui::NearbySendHost,
                                 public actions::ResourceDescriber {
public:
    // Shown when the record index could not be read in full (plain English, not a message id).
    static constexpr const char* kSearchNeedsRefresh =
        "Collaborative search needs a refresh to continue.";

    // Reads the configuration and home folders of the system; opens `start` (a folder asked
    // for on the command line), else the start folder.
    static std::unique_ptr<FileExplorerWidget>
    for_launch(std::optional<std::filesystem::path> start = std::nullopt);
    // Reads the system's user folders.
    static std::unique_ptr<FileExplorerWidget>
    with_system_dirs(std::optional<std::filesystem::path> config,
                     std::optional<std::filesystem::path> home);
    FileExplorerWidget(std::optional<std::filesystem::path> config,
                       std::optional<std::filesystem::path> home, morv_ui::UserDirs user_dirs,
                       std::shared_ptr<morv_base::Clock> clock = morv_base::system_clock(),
                       ListingSetup listing = {},
                       std::optional<std::filesystem::path> start = std::nullopt);
    ~FileExplorerWidget() override;

    // --- State -------------------------------------------------------------------------
    std::filesystem::path current_folder() const { return folder_.location; }
    const folder::Listing& entries() const { return *folder_.entries; }
    const morv_ui::SelectionModel& selection() const { return folder_.selection; }
    const std::vector<std::filesystem::path>& back_history() const { return folder_.back; }
    const std::vector<std::filesystem::path>& forward_history() const { return folder_.forward; }
    const std::optional<std::string>& status_message() const;
    const std::optional<std::string>& load_error() const { return load_.error; }
    bool is_loading() const { return load_.loading; }
    // Whether the folder's error card, with its retry button, is what the content shows.
    bool error_card_shown() const { return load_.error && !load_.loading; }
    bool grid() const { return look_.grid; }
    bool show_hidden() const { return folder_.show_hidden; }
    uint8_t sort_column() const { return folder_.sort_column; }
    bool descending() const { return folder_.descending; }
    int32_t zoom_step() const { return look_.zoom_step; }
    const std::optional<panels::ModalPanel>& modal_panel() const { return modal_panel_; }
    const FileClipboard& clipboard() const { return clipboard_; }
    const std::optional<size_t>& rename_target() const;
    const std::vector<std::filesystem::path>& dragged_paths() const;
    const std::optional<views::ArmedDrag>& armed_drag() const;
    const std::optional<std::filesystem::path>& pressed_drag_item() const;
    const std::optional<std::filesystem::path>& hovered_drop_target() const;
    // The drag state, with the folder rows the file view drew last.
    views::DragSession& drag_session();
    const std::optional<morv_ui::Point>& last_menu_request() const;
    const commands::CommandQueue& command_queue() const { return queue_; }
    // The thumbnail service, none when it could not be opened (the window then draws icons).
    const std::optional<std::shared_ptr<thumbnail::ThumbnailService>>& thumbnail_service() const;
    const folder::Roots& roots() const { return folders_.workspace_roots; }
    morv_base::MonoInstant next_refresh() const;
    // How many times a folder was listed since the window was made (tests, diagnostics).
    uint64_t listing_count() const;
    // Whether the kernel reports the changes of the current folder; otherwise it is listed
    // again on the timed schedule.
    bool folder_watched() const;
    // The watch, the schedule and the listing worker of the folder shown.
    refresh::LiveListing& live_listing();
    // The interval within which a second click on the same entry opens it.
    void set_multi_click_interval(std::chrono::nanoseconds interval) {
        pointer_.multi_click = interval;
    }

    // Keeps the first 512 characters of the text and marks the structure dirty.
    void set_status_message(std::string text);
    // The same for a failure and its reason, which stays on screen longer.
    void set_failure_message(std::string text);
    // The status message and its bubble.
    panels::StatusLine& status_line();
    const panels::StatusLine& status_line() const;
    void mark_structure_dirty() { structure_dirty_ = true; }

    // --- Loading and navigation ----------------------------------------------------------
    void load_folder(const std::filesystem::path& path);
    void navigate_to(const std::filesystem::path& path);
    // Opens a location that may be a file: a file (or any entry that is no folder) opens its
    // containing folder with that entry selected, since listing it as a folder only fails;
    // anything else is opened as given.
    void reveal(const std::filesystem::path& path);
    void reload();
    void go_back();
    void go_forward();
    void go_up();
    void refresh_keeping_selection();
    std::optional<std::filesystem::path> click_entry(size_t index);
    std::vector<std::filesystem::path> selected_paths() const;
    void set_zoom(int32_t step);
    void set_sort_key(folder::SortKey key);
    void flip_sort_direction();
    void set_sort_direction(bool descending);
    void show_shortcuts();
    // Fits the rows of an open panel whose lines wrap to the window's width, with the renderer
    // that draws them; again only when the width, the renderer or the size changed.
    void fit_panel_rows(const morv_ui::TextRenderer& text, float size);
    void show_sort_menu();
    // Opens the context menu with these items at `at`, kept inside the window; when it would
    // run past the bottom it ends at `flip_reference` instead.
    void open_command_menu(std::vector<CommandMenuItem> items, morv_ui::Point at,
                           double flip_reference);
    // Menus opened by input handling; each records the point where it was asked for.
    void open_context_menu(morv_ui::Point at);
    void open_sidebar_menu(const std::filesystem::path& place, morv_ui::Point at);
    void open_new_file_menu(morv_ui::Point at);
    // The application menu, at the pointer.
    void open_app_menu();
    // What the menu builders need to know about the window: where it is, and for the entry
    // context menu what is listed, selected and on the clipboard.
    menus::MenuLocation menu_location() const;
    menus::ContextMenuInput context_menu_input() const;
    // The items of the entry context menu for the current folder and selection.
    std::vector<CommandMenuItem> context_menu_items() const;
    const morv_ui::ContextMenu& context_menu() const;
    const morv_ui::ContextMenu& submenu() const;
    // Opens an item as a double-click does; a failure, or a file inside a browsed archive
    // (opened only once extracted), also becomes the status message.
    std::expected<void, std::string> open_path(const std::filesystem::path& path);
    // Starts a terminal in the current folder; a failure also becomes the status message.
    std::expected<void, std::string> open_terminal();
    // The folder under the point during a drag: a drawn folder row that is not dragged
    // itself, else the parent folder when the point is on the toolbar's Up button.
    std::optional<std::filesystem::path> drop_target_at(morv_ui::Point p) const;
    // Replaces any open panel (a merge review waiting for its outcome is forgotten) and gives
    // it the keyboard.
    void open_panel(panels::ModalPanel panel);
    // Removes the modal panel; a merge review waiting for its outcome is forgotten.
    void close_panel();
    // The command that the open panel's confirm button runs, if any.
    std::optional<commands::AppCommand> confirm_command() const;
    // The command of one of the open panel's actions (its confirmation or its second action).
    std::optional<commands::AppCommand> panel_command(panels::ConfirmKind kind) const;
    // Whether the folder shown is a trash's "files" folder: the Trash place, or a volume's
    // trash opened by its path.
    bool in_trash_folder() const { return load_.trash_files; }
    // "<folder> — Files": the name of the folder shown (the Trash by its place name), for the
    // window's title.
    std::optional<std::string> window_title() const override;
    // The browsed archive that contains the current folder, if any; found when the folder is
    // loaded, so asking costs nothing.
    std::optional<std::filesystem::path> containing_archive() const {
        return load_.containing_archive;
    }
    // A copy of the entry at the selection's focus, when it lies in the listing.
    std::optional<folder::FileEntry> focused_entry() const;
    // The latest request to show a version's activity, until someone takes it.
    const std::optional<history::ActivityRequest>& activity_request() const {
        return activity_request_;
    }
    std::optional<history::ActivityRequest> take_activity_request() {
        return std::exchange(activity_request_, std::nullopt);
    }
    // Nearby send: the client, and the file the device chooser sends.
    const nearby::NearbyClient& nearby() const;
    const std::optional<std::filesystem::path>& nearby_send_source() const;

    // --- Commands ------------------------------------------------------------------------
    bool drain_commands();

    // --- Background jobs -------------------------------------------------------------------
    jobs::BackgroundJobs& jobs() { return jobs_; }
    const identities::IdentityDirectory& identities() const;
    void poll_share_jobs();
    void poll_history_jobs();
    void poll_remote_operation();
    // The share and history pollers, as input handling runs them first.
    void poll_jobs();
    // Shows why the default application's opener gave up on a file, once it told, and ends a
    // started open with how its opener ended (poll_started_open).
    void poll_opener_ends();
    void poll_started_open();
    bool run_command(commands::AppCommand command);
    // Runs a command as `run_command` does and says why it was refused: the one place that
    // keeps writes out of a browsed archive (that refusal shows its text in the status), and
    // the way a handler's failure text reaches whoever asked. The text a refused command
    // left on the status line stays there as long as a failure's.
    std::expected<bool, std::string> execute(commands::AppCommand command);
    // execute's guards and dispatch.
    std::expected<bool, std::string> guard_and_run(commands::AppCommand& command);
    // The refusal a command meets inside a browsed archive (shown in the status), or none.
    std::optional<std::string> archive_refusal(const commands::AppCommand& command);
    // How a command that would write into a trash folder, or take a trashed item out of it,
    // ends instead (app/trash_guard.cpp): refused, or its items trashed properly; none: it
    // runs as it is.
    std::optional<std::expected<bool, std::string>>
    trash_guard(const commands::AppCommand& command);
    // What a command would put where, as the trash guard sees it; none: it puts nothing.
    std::optional<TrashWrite> trash_write_of(const commands::AppCommand& command) const;
    // The verdict the trash guard would give the command now, judged with the trash folders as
    // found when the folder was loaded: what the menus, the toolbar and the published
    // resources show available is what the executor lets run.
    TrashWriteVerdict trash_verdict(const commands::AppCommand& command) const;
    bool trash_refuses(const commands::AppCommand& command) const;
    const std::shared_ptr<const fileops::TrashSpots>& trash_spots() const;
    // What the trash folders refuse of the menus' items here (app/trash_limits.cpp).
    menus::TrashRefusals menu_trash_refusals() const;
    // The same for the published actions: the reasons they are published unavailable with.
    void note_trash_limits(actions::ResourceState& state) const;
    // Lets a drag show as targets only the folders that take its items.
    void judge_drops();
    // Replaces how control attributes are written (the system call by default).
    void set_control_attribute_writer(availability::ControlAttributeWriter writer) {
        control_writer_ = std::move(writer);
    }

    // --- Remote accounts -----------------------------------------------------------------
    // The rows of the usable remote accounts, read afresh from the accounts library.
    std::vector<remote::RemoteAccountRow> remote_accounts() const;
    const remote::RemoteAccountSearchProvider& remote_accounts_section() const;
    // The last listing of each browsed account.
    const std::unordered_map<std::string, std::vector<jobs::RemoteEntry>>& remote_listings() const;
    void show_remote_account_details(const remote::RemoteAccountRow& row, bool sign_in_hint);
    // Checks a remote file operation ([operation, account id, ...]) and starts its worker;
    // the refusal changes nothing. It is an English text, except for a download into a browsed
    // archive, refused with the archive's read-only message as every write there is.
    std::expected<void, std::string> start_remote_operation(std::vector<std::string> arguments);
    // Where remote operations take their accounts, credentials and trust from.
    void set_dav_environment(remote::DavEnvironment env);
    // What runs in place of the WebDAV worker (tests): the account id, the operation's
    // arguments and the current folder in, the outcome out.
    void set_remote_worker(actions::RemoteWorker worker);
    // The window's own way into the accounts: the menu of the usable accounts, and the menu of
    // the remote folder panel's picked row and folder.
    void open_remote_accounts_menu(morv_ui::Point at);
    void open_remote_entry_menu(morv_ui::Point at);
    // The remote folder panel's name field.
    const morv_ui::TextInput& remote_name_input() const;

    // --- File commands -------------------------------------------------------------------
    // Starts renaming the focused entry (nothing without a focus on a listed entry).
    void begin_rename();
    // Renames the rename target to the trimmed rename text; whether a rename was attempted, or
    // why the attempt failed (rename mode then stays on).
    std::expected<bool, std::string> commit_rename();
    // Leaves rename mode: the editor is no longer drawn and its pending edit is dropped.
    void cancel_rename();
    // Trash the selection, or ask before deleting for good inside the trash folder; a failure's
    // text also comes back.
    std::expected<void, std::string> move_selection_to_trash();
    // Moves the items to the trash with their records (undo brings back exactly these); the
    // outcome is the status, a failure's text also the result.
    std::expected<void, std::string> trash_items(const std::vector<std::filesystem::path>& paths);
    // The trash operations that may hold many items, started as trash work (app/trash_work.cpp).
    std::expected<bool, std::string> undo_trash();
    std::expected<bool, std::string> empty_trash();
    // Starts a trash operation on a worker (on the calling thread where the window lists on
    // it); refused while another one runs. Its outcome is shown when it is polled.
    std::expected<bool, std::string>
    start_trash_work(TrashWork::Kind kind, size_t asked,
                     std::function<std::expected<size_t, std::string>()> body,
                     std::vector<std::filesystem::path> record = {});
    void poll_trash_work();
    bool trash_work_running() const { return trash_work_running_; }
    const std::string& rename_text() const;
    const morv_ui::TextInput& rename_input() const;
    // The rename session: the entry under rename and its editor.
    views::RenameSession& rename_session();
    const std::optional<std::vector<std::filesystem::path>>& undo_record() const {
        return undo_record_;
    }
    // --- Favourites (app/favourites.cpp) ---------------------------------------------------
    const std::vector<sidebar::Favourite>& favourites() const {
        return places_.sidebar->favourites;
    }
    const sidebar::SharedSidebarState& sidebar_state() const { return places_.sidebar; }
    const sidebar::PlacesSearchProvider& places() const { return places_.catalog; }
    uint64_t places_generation() const { return places_.generation; }
    // Writes the favourites into the configuration folder (nothing without one); when they
    // could not be saved, the message that says so: its id and the reason.
    std::optional<std::pair<std::string_view, std::string>> save_favourites();
    // Publishes the favourites again under a new generation.
    void republish_places();
    bool is_favourite_place(const std::filesystem::path& path) const;
    const toolbar::FileToolbar& toolbar() const;
    // The place whose sidebar context menu is open.
    const std::optional<std::filesystem::path>& sidebar_context_target() const {
        return places_.context_target;
    }

    // --- Screenshot scenarios (app/shot_scenes.cpp) ------------------------------------------
    // States the screenshot mode shows that input would take several frames to reach.
    // Clears the selection, selects the first listed index alone and toggles the other listed
    // ones in; an index past the listing is ignored.
    void select_indices(const std::vector<size_t>& indices);
    // Keeps the status bubble showing and pokes it now.
    void poke_status_bubble();
    // Shows the places sidebar at once, without its fade.
    void snap_sidebar();
    // The listing as while a folder loads.
    void show_loading_state();
    // The listing as when the folder could not be read ("Permission denied").
    void show_demo_load_error();
    // An undo record, so that undoing a trash operation is offered.
    void set_demo_undo_record();
    // The context menu at the point, with the template submenu beside it.
    void preview_context_menu(morv_ui::Point at);
    // Favourite `a` shown dragged onto row `b`.
    void preview_favourite_reorder(size_t a, size_t b);
    // An internal drag of the path begun at the point.
    void preview_drag(const std::filesystem::path& path, morv_ui::Point at);
    // The folders the file view drew last, with their rectangles.
    std::vector<views::DropTargetRow> drop_target_rows() const;
    // A drag of the paths hovering the drawn row of the target folder; whether it was drawn.
    bool preview_drop_move(const std::filesystem::path& target,
                           const std::vector<std::filesystem::path>& paths);

    // --- Widget --------------------------------------------------------------------------
    void sync(morv_ui::State& state) override;
    morv_ui::NodeId build_layout(morv_ui::LayoutTree& tree,
                                 const morv_ui::LayoutContext& ctx) override;
    void apply_layout(const morv_ui::LayoutTree& tree, morv_ui::NodeId node,
                      morv_ui::Point origin) override;
    void draw(morv_ui::DrawContext& ctx) override;
    void handle_event(const morv_ui::Event& event, morv_ui::EventContext& ctx) override;
    std::vector<const morv_ui::Widget*> children() const override;
    std::vector<morv_ui::Widget*> children_mut() override;
    std::string_view widget_type_name() const override { return "FileExplorerWidget"; }
    morv_ui::Widget* as_any() override { return this; }
    morv_ui::Rect widget_bounds() const override { return bounds_; }
    bool is_focusable() const override { return modal_panel_.has_value(); }
    bool has_open_overlay() const override { return modal_panel_.has_value(); }
    void set_focus(bool focused) override { panel_focused_ = modal_panel_.has_value() && focused; }
    bool has_focus() const override { return modal_panel_.has_value() && panel_focused_; }
    // The children, and the retry button while the error card shows it (app/focus.cpp).
    std::vector<morv_ui::Widget*> focus_children() override;
    // The retry button takes the keyboard in place of the list while the error card is shown,
    // and the list takes it back once the folder is listed (app/focus.cpp).
    std::optional<std::string> focus_stand_in(std::string_view key) const override;
    // The open panel as a dialog, else the main region with the folder's state
    // (app/accessibility.cpp).
    std::optional<morv_ui::AccessNode> accessibility() const override;
    bool perform_semantic_action(std::string_view id,
                                 const morv_ui::SemanticAction& action) override;
    std::optional<morv_ui::ControlInvocation> take_control_invocation() override;
    bool needs_idle_sync() const override;
    bool needs_animation_frame() const override;
    std::optional<morv_ui::Deadline> next_wake_deadline() const override;
    bool take_structure_dirty() override;
    void draw_with_presence(morv_ui::DrawContext& ctx) override;
    void draw_overlay(morv_ui::DrawContext& ctx) override;
    std::optional<morv_ui::FinishedOperation>
    poll_resource_operation(const morv_ui::OperationId& id) override;
    morv_ui::NearbySendHost* nearby_send_host() override { return this; }

    // --- NearbySendHost (the nearby session) ----------------------------------------------
    // Gives up unanswered requests, queues a status poll when one is due, and hands the host
    // every queued request.
    std::vector<runtime_collab::HostMessage> nearby_tick() override;
    void handle_nearby_message(const runtime_collab::HostMessage& message) override;

    // --- Published resources and actions (app/published.cpp, app/invoke.cpp) ---------------
    // Stands in for the services the published actions reach beyond this widget's own state;
    // each member left unset is served by the window's own part.
    void set_published_services(actions::PublishedServices services) {
        services_ = std::move(services);
    }
    actions::ResourceState resource_state() const;
    // The state a lookup by address reads: all but what only the tree publishes (the
    // templates, read from disk, and the remote listings).
    actions::ResourceState lookup_state() const;
    morv_actions::Resource build_folder_resource() const;
    // One invocation: handled (true), not one this window acts on (false), or the refusal.
    std::expected<bool, std::string> invoke_action(uint8_t operation_type, std::string_view id,
                                                   std::string_view payload);
    const std::optional<std::filesystem::path>& nearby_sending() const;
    std::vector<std::string> handled_action_ids() const override;
    std::vector<morv_actions::Resource>
    resources(const morv_actions::ActionContext& ctx) const override;
    std::optional<morv_ui::FolderResourceAnswer> folder_resource(uint64_t request_a,
                                                                 uint64_t request_b) const override;
    std::optional<morv_actions::Resource> resource_for(const morv_actions::ActionContext& ctx,
                                                       std::string_view address) const override;
    std::optional<std::string> describe_resource(std::string_view address) const override;
    morv_ui::InvokeAnswer
    invoke_resource_operation(bool descend, const morv_ui::ResourceInvocation& inv) override;
    morv_ui::StartOutcome start_resource_operation(const morv_ui::OperationId& id,
                                                   const morv_ui::ResourceInvocation& inv) override;

    // Placeholder geometry and texts shared by drawing and accessibility.
    morv_ui::Rect content_rect() const;
    morv_ui::Button& retry_button();
    std::optional<morv_ui::Rect> shell_overlay_rect() const;
    // The places sidebar's rectangle as last laid out.
    morv_ui::Rect sidebar_rect() const;
    // Items in a row of the file view as last laid out (0 without one).
    size_t view_columns() const;
    // The rename slot as the file view last drew it; every view the window builds shares it.
    const views::FileViewState& file_view_state() const { return content_.view_state; }
    std::string empty_folder_text() const;
    // The status text shown by the bubble: the status message, else the item count.
    std::string status_text() const;

    // --- Search and accessibility ---------------------------------------------------------
    const search::RootSearch& search() const;
    std::vector<std::shared_ptr<morv_ui::SearchProvider>> search_providers() const override;
    // The search popup: opened with a first text (typing in the listing) or with the last
    // query selected (Primary+F); it keeps the keyboard until closed or a hit is picked.
    void open_search(std::string_view initial = {});
    void close_search();
    bool search_open() const;
    const search::SearchPopup& search_popup() const;
    // Runs the hit at that position of the popup's list: a folder entry is selected, a
    // provider's hit resolved and its action run. Closes the popup when the hit was run.
    bool pick_search_row(size_t row);
    // Shows a collaborative record: its folder is opened and the record selected. The refusal
    // texts are the ones other programs get for the same request.
    std::expected<void, std::string> reveal_record(const morv_base::Uuid& id);
    // Replaces how a drag is offered to other applications (the toolkit's desktop drag).
    using DesktopDragStarter =
        std::function<morv_ui::dnd::FileDragResult(const std::vector<std::filesystem::path>&)>;
    void set_desktop_drag_starter(DesktopDragStarter starter);

private:
    friend struct ActionDispatch; // app/invoke.cpp

    void draw_frame(morv_ui::DrawContext& ctx, bool with_presence);
    void draw_empty_note(morv_ui::DrawContext& ctx) const;
    void draw_status_bubble(morv_ui::DrawContext& ctx);
    // Whether the bubble may show now.
    bool bubble_can_show() const;
    void draw_modal_panel(morv_ui::DrawContext& ctx) const;
    // The Up button as a drop target: where it is and the folder it leads to.
    views::UpDropTarget up_drop_target() const;
    // What the search session reaches of the window (app/search.cpp).
    search::SearchSessionContext search_context();
    // Runs a hit's encoded action; a refusal becomes the status message.
    bool run_search_action(const morv_actions::EncodedAction& action);
    // Scrolls the entry that a search revealed into view once its row has been laid out.
    void scroll_revealed_into_view();
    // Selects a row of the open history panel as a click on it does.
    void select_history_row(size_t row);
    // Runs a history change for the selected version of the open history panel.
    void restore_selected_version();
    // Finds the archive and the trash folder around the current folder again (after the
    // location changed).
    void note_location();
    // The listing half of sync: lists again when the watch reported a change, or on the
    // schedule's tick where no watch reports changes (app/live_listing.cpp).
    void keep_listing_current(morv_base::MonoInstant now);
    // Moves to `path` and lists it: shown at once when the listing is quick, else the loading
    // placeholder shows until it arrives. The folder shown, listed again, stays shown meanwhile.
    void start_load(const std::filesystem::path& path);
    // Waits for the listing under way (a caller that needs its rows now).
    void settle_listing();
    // Takes the worker's outcome and applies it when it is the one awaited.
    void take_listing();
    void finish_load(refresh::ListingOutcome outcome);
    // Whether the listing shown changed.
    bool apply_relisting(refresh::ListingOutcome outcome);
    // What follows a loaded folder's listing put on screen: the schedule, the trace, a reveal.
    void landed();
    std::unique_ptr<morv_ui::Widget> build_content();
    // Moves the shared scroll offset so the keyboard cursor's row or cell is in view (below
    // the list's header); whether the offset moved. Runs after the content was laid out.
    bool scroll_to_cursor();
    // Each runs the kinds of its group and sets `handled`; the result is "changed".
    // One handler per command kind, chosen by overload: a kind without a handler does not
    // compile. Each answers whether the window changed; a command that did not do what was
    // asked (refused, failed, or failed for some of its items) returns its reason as its
    // refusal, also where the status line already shows it, so that a caller is never told
    // it was handled.
    // Navigation, selection and view (app/commands.cpp).
    bool run(cmd::Navigate&);
    std::expected<bool, std::string> run(cmd::OpenPath&);
    bool run(cmd::GoUp&);
    bool run(cmd::GoBack&);
    bool run(cmd::GoForward&);
    bool run(cmd::Refresh&);
    std::expected<bool, std::string> run(cmd::Click&);
    bool run(cmd::ContextSelect&);
    std::expected<bool, std::string> run(cmd::OpenEntry&);
    bool run(cmd::MoveSelection&);
    bool run(cmd::SortByColumn&);
    bool run(cmd::SetViewMode&);
    bool run(cmd::ShowSortMenu&);
    bool run(cmd::ShowAppMenu&);
    bool run(cmd::ShowNewFileMenu&);
    bool run(cmd::SetSortKey&);
    bool run(cmd::FlipSortDirection&);
    bool run(cmd::ShowShortcuts&);
    bool run(cmd::SetSortDirection&);
    bool run(cmd::SelectAll&);
    bool run(cmd::ZoomIn&);
    bool run(cmd::ZoomOut&);
    bool run(cmd::ToggleHidden&);
    std::expected<bool, std::string> run(cmd::OpenTerminal&);
    bool run(cmd::ArmDrag&);
    bool run(cmd::DragOut&);
    // What only keys do (app/input.cpp, beside the shortcuts).
    bool run(cmd::MoveCursor&);
    std::expected<bool, std::string> run(cmd::OpenFocused&);
    bool run(cmd::ClearSelection&);
    bool run(cmd::ShowContextMenu&);
    bool run(cmd::OpenSearch&);
    bool run(cmd::EditPath&);
    bool run(cmd::ToggleSidebar&);
    bool run(cmd::ResetZoom&);
    // File commands (app/file_commands.cpp).
    std::expected<bool, std::string> run(cmd::NewFolder&);
    bool run(cmd::BeginRename&);
    std::expected<bool, std::string> run(cmd::CommitRename&);
    bool run(cmd::CancelRename&);
    std::expected<bool, std::string> run(cmd::TrashSelection&);
    std::expected<bool, std::string> run(cmd::UndoTrash&);
    bool run(cmd::Copy&);
    bool run(cmd::Cut&);
    std::expected<bool, std::string> run(cmd::Paste&);
    std::expected<bool, std::string> run(cmd::ExtractSelected&);
    std::expected<bool, std::string> run(cmd::ExtractBrowsedArchive&);
    std::expected<bool, std::string> run(cmd::Compress&);
    std::expected<bool, std::string> run(cmd::NewFileFromTemplate&);
    bool run(cmd::SetSidebarTarget&);
    std::expected<bool, std::string> run(cmd::RestoreFromTrash&);
    bool run(cmd::ConfirmEmptyTrash&);
    std::expected<bool, std::string> run(cmd::DeletePermanently&);
    std::expected<bool, std::string> run(cmd::EmptyTrash&);
    // Availability (app/availability.cpp).
    std::expected<bool, std::string> run(cmd::KeepOffline&);
    std::expected<bool, std::string> run(cmd::UseAutomaticStorage&);
    std::expected<bool, std::string> run(cmd::FreeLocalSpace&);
    std::expected<bool, std::string> run(cmd::EvictDestructive&);
    std::expected<bool, std::string> run(cmd::RetryTransfers&);
    bool run(cmd::ShowProperties&);
    bool run(cmd::ShowAvailability&);
    // Favourites (app/favourites.cpp).
    std::expected<bool, std::string> run(cmd::AddFavourite&);
    std::expected<bool, std::string> run(cmd::RemoveFavourite&);
    std::expected<bool, std::string> run(cmd::MoveFavourite&);
    // Sharing (app/sharing.cpp).
    bool run(cmd::ShowSharing&);
    std::expected<bool, std::string> run(cmd::CreateOneUseLink&);
    std::expected<bool, std::string> run(cmd::ShareWithPerson&);
    std::expected<bool, std::string> run(cmd::ShareWithOptions&);
    std::expected<bool, std::string> run(cmd::RevokeShare&);
    // Nearby send (app/nearby.cpp).
    std::expected<bool, std::string> run(cmd::ShowNearbyDevices&);
    std::expected<bool, std::string> run(cmd::SendNearby&);
    std::expected<bool, std::string> run(cmd::ShowNearbyDestinations&);
    bool run(cmd::AcceptNearby&);
    bool run(cmd::RetryNearby&);
    bool run(cmd::CancelNearby&);
    bool run(cmd::DeclineNearby&);
    bool run(cmd::ShowNearbyTransfer&);
    // What the nearby session reaches of the window.
    nearby::NearbySessionContext nearby_context();
    // The device menu of a chooser reply (or the status that no device can receive).
    void show_nearby_devices(const std::vector<runtime_collab::NearbyDevice>& listed);
    // Version history and merge review (app/history.cpp).
    bool run(cmd::ShowHistory&);
    bool run(cmd::PreviewVersion&);
    bool run(cmd::ToggleCompare&);
    bool run(cmd::ShowActivity&);
    std::expected<bool, std::string> run(cmd::RestoreVersion&);
    std::expected<bool, std::string> run(cmd::ResolveConflict&);
    std::expected<bool, std::string> run(cmd::ReviewMerge&);
    // Brings the search's remote accounts catalog in step with the published section
    // (app/search.cpp).
    void mirror_remote_accounts();
    // Remote accounts and the remote folder panel (app/remote_panel.cpp).
    bool run(cmd::ShowRemoteAccounts&);
    std::expected<bool, std::string> run(cmd::RunRemoteOperation&);
    bool run(cmd::BeginRemoteName&);
    bool run(cmd::ConfirmRemoteDelete&);
    std::expected<bool, std::string> run(cmd::ShowRemoteAccountDetails&);
    // The remote session's view of the window.
    remote::RemoteSessionContext remote_context();
    bool put_selection_on_clipboard(bool cut);
    std::expected<bool, std::string> set_offline_policy(bool pin);
    // The accounts as the published resources see them: the services' when they are set, else
    // the rows the window published last.
    std::vector<actions::PublishedAccount> published_accounts() const;
    // The usable account with this id, read afresh (as the window's own remote operations do)
    // unless the services stand in for the accounts.
    std::optional<actions::PublishedAccount> published_account(std::string_view account_id) const;
    // Opens the account's details panel (with the sign-in hint or without); false when the
    // account is gone.
    bool show_published_account_details(const actions::PublishedAccount& account,
                                        bool sign_in_hint);
    // Where the records search last saw the record, and the record's resource at an address.
    std::optional<std::filesystem::path> published_record_path(const morv_base::Uuid& id) const;
    std::optional<morv_actions::Resource> published_record_resource(std::string_view address) const;
    // The nearby lists and queue the published actions use: the injected service when one is
    // set, else this window's own nearby client.
    actions::NearbyLists published_nearby() const;
    std::expected<void, std::string> queue_published_nearby(const actions::NearbyRequest& request);
    // Input (input.cpp, panel.cpp): the layers that may take an event before the children.
    bool handle_panel_event(const morv_ui::Event& event, morv_ui::EventContext& ctx);
    bool handle_history_panel_event(const morv_ui::Event& event);
    // The activity of the version selected in the history panel, when it has one.
    void show_selected_activity();
    bool handle_menu_event(const morv_ui::Event& event, morv_ui::EventContext& ctx);
    bool handle_rename_event(const morv_ui::Event& event, morv_ui::EventContext& ctx);
    bool run_shortcut(const morv_ui::Event& event);
    void route_shell_event(const morv_ui::Event& event, morv_ui::EventContext& ctx);
    // The layers of handle_event, in order (input.cpp).
    void handle_event_in_layers(const morv_ui::Event& event, morv_ui::EventContext& ctx);
    // While the sidebar lies over the list of a narrow window it holds the keyboard: Tab,
    // Shift+Tab and F6 stay in it and Escape closes it. Whether the key was one of those
    // (focus.cpp).
    bool hold_keys_in_overlay_sidebar(const morv_ui::Event& event, morv_ui::EventContext& ctx);
    // After an event that opened or closed that sidebar: the keyboard goes into it, or back to
    // the part that had it before (focus.cpp).
    void follow_overlay_sidebar(bool was_open, morv_ui::EventContext& ctx);
    // Keyboard focus between the window's regions (focus.cpp): the key of the part that F6,
    // Shift+F6 or Escape hands the keyboard to, when the key moves it.
    std::optional<std::string> region_focus_for(const morv_ui::Event& event);
    // The key of the file list while it can take the keyboard (of the retry button in its
    // place while the error card is shown), else none.
    std::optional<std::string> list_focus_key();
    // Drains the queue; notes a place that the sidebar named for its context menu.
    bool drain_noting_sidebar_target(std::optional<std::filesystem::path>& sidebar_target);
    // Where the sidebar's menu opens for the context-menu key: beside the keyboard's row.
    morv_ui::Point sidebar_menu_point() const;
    void open_context_menu_at_focus();
    // Drag and drop (drag.cpp).
    void drop_dragged_items();
    std::expected<bool, std::string> run(cmd::DropItems&);
    // A move or the release during an internal drag; whether it consumed the event.
    bool handle_drag_event(const morv_ui::Event& event, morv_ui::EventContext& ctx);
    // The rename input over the rename slot the file view last drew (last drawing step).
    void draw_rename_editor(morv_ui::DrawContext& ctx);
    // Reloads, then selects the entry with the path and starts renaming it.
    void select_and_rename(const std::filesystem::path& path);
    // Pastes the clipboard here; how it ends depends on who asked.
    std::expected<bool, std::string> paste(commands::AskedBy asked_by);
    void confirm_empty_trash();
    std::expected<bool, std::string> extract_browsed_archive();
    void replace_entries(folder::Listing entries) { folder_.replace_entries(std::move(entries)); }

    std::shared_ptr<morv_base::Clock> clock_;

    // Location, listing, sort, hidden flag, history and selection
    // The watch, the schedule and the listing worker; before the folder state, which lists
    // through its counting lister.
    std::unique_ptr<refresh::LiveListing> live_listing_;
    folder::FolderState folder_;
    LoadState load_;
    ViewLook look_;
    UserFolders folders_;

    // Selection, editing and clipboard
    FileClipboard clipboard_;
    std::optional<std::vector<std::filesystem::path>> undo_record_;
    std::unique_ptr<panels::StatusLine> status_;

    // Window parts
    std::unique_ptr<morv_ui::NavShell> shell_;
    std::unique_ptr<toolbar::FileToolbar> toolbar_;
    std::unique_ptr<morv_ui::Spinner> spinner_;
    std::unique_ptr<morv_ui::Button> retry_button_;
    ContentLayout content_;
    std::unique_ptr<views::RenameSession> rename_;
    std::unique_ptr<thumbnails::WindowThumbnails> thumbnails_;
    std::optional<panels::ModalPanel> modal_panel_;
    bool panel_focused_ = false;
    std::optional<history::ActivityRequest> activity_request_;
    // The modal panel's drawing as last recorded (drawing is const, the record is not).
    std::unique_ptr<history::PanelPictureCache> panel_picture_;

    // Pointer and drag
    PointerState pointer_;
    std::unique_ptr<views::DragSession> drag_;
    morv_ui::Rect bounds_;

    // Shared handles and services
    commands::CommandQueue queue_;
    // The menus the window opens; their chosen items push on the queue.
    std::unique_ptr<menus::OpenMenus> menus_;
    SidebarPlaces places_;
    jobs::BackgroundJobs jobs_;
    // How the last default-application opener that failed ended: the file's shown name and
    // the opener's exit status (set on the opener's waiting thread).
    struct OpenerEnd {
        std::string name;
        int status = 0;
    };
    jobs::JobSlot<OpenerEnd> opener_ends_;
    // A file handed to the default application's opener and the opener's exit status, stored
    // whatever it is once the opener ended soon after its start. `launched_open_` is the last
    // one open_path handed over; `started_open_` the one a started resource operation waits for.
    struct LaunchedOpen {
        std::string name;
        jobs::JobSlot<int> end;
    };
    std::optional<LaunchedOpen> launched_open_;
    std::optional<LaunchedOpen> started_open_;
    jobs::JobSlot<TrashWork> trash_work_;
    bool trash_work_running_ = false;
    bool trash_work_inline_ = true;
    std::unique_ptr<identities::IdentityDirectorySource> identities_;
    std::unique_ptr<search::SearchSession> search_;
    // The remote accounts, their listings and operations, and the remote folder panel.
    std::unique_ptr<remote::RemoteSession> remote_;
    availability::ControlAttributeWriter control_writer_ = availability::set_control_attribute;
    actions::PublishedServices services_;
    // Listed entries' descriptions, from pieces built once per shape of entry.
    mutable actions::EntryDescriptions entry_descriptions_;
    std::unique_ptr<nearby::NearbySession> nearby_;
    bool structure_dirty_ = false;
    bool layout_built_ = false;
    // What the open sheet's rows were last fitted for: the window's width, the renderer (and
    // a width it measured, which tells apart two renderers at one address) and the text size.
    struct PanelFit {
        double width = -1;
        const morv_ui::TextRenderer* text = nullptr;
        double probe = 0;
        float size = 0;
        bool operator==(const PanelFit&) const = default;
    };
    PanelFit panel_fit_;
};

} // namespace file_explorer
