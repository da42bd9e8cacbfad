// The root's one-line forwards into the parts it owns, kept out of its header so that the
// header needs no part's definition.
#include "app/files_app.hpp"

#include "history/panel_picture.hpp"
#include "identities/identities.hpp"
#include "menus/open_menus.hpp"
#include "nearby/nearby_session.hpp"
#include "panels/status_line.hpp"
#include "refresh/live_listing.hpp"
#include "remote/remote_session.hpp"
#include "search/search_session.hpp"
#include "thumbnails/window_thumbnails.hpp"
#include "toolbar/toolbar.hpp"
#include "views/drag_session.hpp"
#include "views/file_view.hpp"
#include "views/rename_session.hpp"

#include <morv_ui/button.hpp>
#include <morv_ui/context_menu.hpp>
#include <morv_ui/nav_shell.hpp>
#include <morv_ui/text_input.hpp>

namespace file_explorer {
using identities::IdentityDirectory;
using jobs::RemoteEntry;
using panels::StatusLine;
using refresh::LiveListing;
using remote::DavEnvironment;
using remote::load_remote_accounts;
using remote::RemoteAccountRow;
using remote::RemoteAccountSearchProvider;
using search::RootSearch;
using search::SearchPopup;
using toolbar::FileToolbar;
using views::ArmedDrag;
using views::DragSession;
using views::RenameSession;

// Part accessors forward to the owned parts. A returned reference stays valid only while that
// part, and the widget owning it, live.
const std::optional<std::string>& FileExplorerWidget::status_message() const {
    return status_->message();
}

const std::optional<size_t>& FileExplorerWidget::rename_target() const {
    return rename_->target();
}

const std::vector<std::filesystem::path>& FileExplorerWidget::dragged_paths() const {
    return drag_->paths();
}

const std::optional<ArmedDrag>& FileExplorerWidget::armed_drag() const {
    return drag_->armed();
}

// A mutable handle, so callers can act on the drag directly, outside the widget's own event
// handling.
DragSession& FileExplorerWidget::drag_session() {
    return *drag_;
}

// The point recorded by menus_->note_request, for example by show_nearby_devices.
const std::optional<morv_ui::Point>& FileExplorerWidget::last_menu_request() const {
    return menus_->last_request();
}

morv_base::MonoInstant FileExplorerWidget::next_refresh() const {
    return live_listing_->next_refresh();
}

uint64_t FileExplorerWidget::listing_count() const {
    return live_listing_->listing_count();
}

bool FileExplorerWidget::folder_watched() const {
    return live_listing_->folder_watched();
}

// Mutable access alongside the read-only next_refresh, listing_count and folder_watched above.
LiveListing& FileExplorerWidget::live_listing() {
    return *live_listing_;
}

StatusLine& FileExplorerWidget::status_line() {
    return *status_;
}

// Both const and mutable overloads return the same status line.
const StatusLine& FileExplorerWidget::status_line() const {
    return *status_;
}

const morv_ui::ContextMenu& FileExplorerWidget::context_menu() const {
    return menus_->menu();
}

const morv_ui::ContextMenu& FileExplorerWidget::submenu() const {
    return menus_->submenu();
}

const IdentityDirectory& FileExplorerWidget::identities() const {
    return identities_->directory();
}

void FileExplorerWidget::poll_remote_operation() {
    remote_->poll();
}

// Does not go through remote_. The rows come from load_remote_accounts on every call and are
// returned by value.
std::vector<RemoteAccountRow> FileExplorerWidget::remote_accounts() const {
    return load_remote_accounts();
}

// Takes the environment by value and moves it into the remote session.
void FileExplorerWidget::set_dav_environment(DavEnvironment env) {
    remote_->set_dav_environment(std::move(env));
}

void FileExplorerWidget::set_remote_worker(actions::RemoteWorker worker) {
    remote_->set_worker(std::move(worker));
}

void FileExplorerWidget::open_remote_accounts_menu(morv_ui::Point at) {
    remote_->open_accounts_menu(at);
}

void FileExplorerWidget::open_remote_entry_menu(morv_ui::Point at) {
    remote_->open_entry_menu(at);
}

const morv_ui::TextInput& FileExplorerWidget::remote_name_input() const {
    return remote_->name_input();
}

const std::string& FileExplorerWidget::rename_text() const {
    return rename_->text();
}

const morv_ui::TextInput& FileExplorerWidget::rename_input() const {
    return rename_->input();
}

RenameSession& FileExplorerWidget::rename_session() {
    return *rename_;
}

const FileToolbar& FileExplorerWidget::toolbar() const {
    return *toolbar_;
}

// The messages the session's tick produced come back by value. The widget keeps none of them.
std::vector<runtime_collab::HostMessage> FileExplorerWidget::nearby_tick() {
    return nearby_->tick();
}

const std::optional<std::filesystem::path>& FileExplorerWidget::nearby_sending() const {
    return nearby_->sending();
}

morv_ui::Button& FileExplorerWidget::retry_button() {
    return *retry_button_;
}

// Empty when the navigation shell reports no overlay rectangle.
std::optional<morv_ui::Rect> FileExplorerWidget::shell_overlay_rect() const {
    return shell_->overlay_rect();
}

morv_ui::Rect FileExplorerWidget::sidebar_rect() const {
    return shell_->sidebar_rect();
}

// Returns 0 when no view is set, so callers need no null check.
size_t FileExplorerWidget::view_columns() const {
    return content_.view != nullptr ? content_.view->columns() : 0;
}

const RootSearch& FileExplorerWidget::search() const {
    return search_->records();
}

void FileExplorerWidget::close_search() {
    search_->close();
}

bool FileExplorerWidget::search_open() const {
    return search_->is_open();
}

const SearchPopup& FileExplorerWidget::search_popup() const {
    return search_->popup();
}

// Passes on the search session's answer for whether picking that row succeeded.
bool FileExplorerWidget::pick_search_row(size_t row) {
    return search_->pick_row(row);
}

const std::optional<std::filesystem::path>& FileExplorerWidget::pressed_drag_item() const {
    return drag_->pressed_item();
}

const std::optional<std::filesystem::path>& FileExplorerWidget::hovered_drop_target() const {
    return drag_->hovered();
}

// The outer optional is empty when no thumbnail service is held. The returned reference points
// into the thumbnail part.
const std::optional<std::shared_ptr<thumbnail::ThumbnailService>>&
FileExplorerWidget::thumbnail_service() const {
    return thumbnails_->service();
}

const std::optional<std::filesystem::path>& FileExplorerWidget::nearby_send_source() const {
    return nearby_->send_source();
}

const RemoteAccountSearchProvider& FileExplorerWidget::remote_accounts_section() const {
    return remote_->accounts_section();
}

const std::unordered_map<std::string, std::vector<RemoteEntry>>&
FileExplorerWidget::remote_listings() const {
    return remote_->listings();
}

void FileExplorerWidget::show_remote_account_details(const RemoteAccountRow& row,
                                                     bool sign_in_hint) {
    remote_->show_account_details(row, sign_in_hint);
}

std::expected<void, std::string>
FileExplorerWidget::start_remote_operation(std::vector<std::string> arguments) {
    return remote_->start_operation(std::move(arguments));
}

// Incoming host messages go straight to the nearby session.
void FileExplorerWidget::handle_nearby_message(const runtime_collab::HostMessage& message) {
    nearby_->handle_message(message);
}

// The search session's result, error text included, is returned unchanged.
std::expected<void, std::string> FileExplorerWidget::reveal_record(const morv_base::Uuid& id) {
    return search_->reveal_record(id);
}

void FileExplorerWidget::set_desktop_drag_starter(DesktopDragStarter starter) {
    drag_->set_desktop_drag_starter(std::move(starter));
}

// Only const access to the client is exposed here. Requests go through queue_published_nearby or
// the commands instead.
const nearby::NearbyClient& FileExplorerWidget::nearby() const {
    return nearby_->client();
}

} // namespace file_explorer
