#include "app/files_app.hpp"

#include "desktop/startup.hpp"
#include "folder/trace.hpp"
#include "history/panel_picture.hpp"
#include "i18n/i18n.hpp"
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
#include "views/rename_session.hpp"

#include <atomic_file/atomic_file.hpp>
#include <morv_base/small_file.hpp>
#include <morv_base/utf8.hpp>
#include <morv_ui/button.hpp>
#include <morv_ui/desktop.hpp>
#include <morv_ui/nav_shell.hpp>
#include <morv_ui/spinner.hpp>
#include <morv_ui/user_dirs.hpp>
#include <runtime_collab/host_link.hpp>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <sys/stat.h>

namespace file_explorer {
using folder::FolderLister;
using folder::parse_root_list;
using folder::Roots;
using folder::start_folder;
using folder::user_home_dir;
using folder::workspace_roots;
using history::PanelPictureCache;
using identities::IdentityDirectorySource;
using panels::StatusLine;
using refresh::FolderWatch;
using refresh::LiveListing;
using remote::remote_account_resource;
using remote::RemoteSession;
using search::SearchSession;
using sidebar::build_places_catalog;
using sidebar::Favourite;
using sidebar::places_search_provider;
using sidebar::SidebarState;
using thumbnails::open_root_thumbnails;
using thumbnails::WindowThumbnails;
using toolbar::FileToolbar;
using views::DragSession;
using views::RenameSession;

namespace {

constexpr int32_t kZoomMin = -2;
constexpr int32_t kZoomMax = 6;

int32_t clamp_zoom(int64_t step) {
    return static_cast<int32_t>(std::clamp<int64_t>(step, kZoomMin, kZoomMax));
}

// The kernel's change notices, waking the loop for a sync; none without inotify (the
// schedule lists then).
std::unique_ptr<FolderWatch> folder_watch() {
    auto watch = FolderWatch::create(&morv_ui::wake_event_loop_to_sync);
    return watch ? std::move(*watch) : nullptr;
}

} // namespace

std::optional<std::filesystem::path> config_folder() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        return std::filesystem::path(xdg) / "morv-files";
    }
    if (auto home = user_home_dir()) {
        return *home / ".config" / "morv-files";
    }
    return std::nullopt;
}

int32_t load_zoom(const std::filesystem::path& config) {
    // A step is a few bytes; anything longer is not ours.
    constexpr size_t kZoomFileCap = 256;
    const auto path = config / "zoom";
    auto read = morv_base::read_small_file(path, kZoomFileCap, morv_base::FinalLink::Follow);
    if (!read) {
        if (read.error().kind != morv_base::SmallFileError::Kind::Missing) {
            morv_ui::diag::write_line("file-explorer: zoom not read, default used: " +
                                      morv_base::lossy_utf8(path.native()) + ": " +
                                      read.error().text());
        }
        return 0;
    }
    const std::string& text = *read;
    auto is_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    size_t b = 0, e = text.size();
    while (b < e && is_space(text[b]))
        ++b;
    while (e > b && is_space(text[e - 1]))
        --e;
    std::string_view trimmed(text.data() + b, e - b);
    if (!trimmed.empty() && trimmed.front() == '+') {
        trimmed.remove_prefix(1);
        if (!trimmed.empty() && trimmed.front() == '-')
            return 0;
    }
    int32_t value = 0;
    auto [ptr, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    if (ec != std::errc() || ptr != trimmed.data() + trimmed.size() || trimmed.empty()) {
        return 0;
    }
    return clamp_zoom(value);
}

void save_zoom(const std::filesystem::path& config, int32_t step) {
    // A failed write only loses the zoom for the next start; nothing to report.
    (void)atomic_file::write(config / "zoom", std::to_string(clamp_zoom(step)));
}

Roots record_index_roots() {
    if (const char* value = std::getenv("MORV_WORKSPACE_ROOTS")) {
        return parse_root_list(value);
    }
    struct stat st {};
    if (::stat("/var/workspace", &st) == 0) {
        return {"/var/workspace"};
    }
    return {};
}

std::unique_ptr<FileExplorerWidget>
FileExplorerWidget::for_launch(std::optional<std::filesystem::path> start) {
    // The window lists on its own thread: the UI stays responsive over large folders.
    return std::make_unique<FileExplorerWidget>(
        config_folder(), user_home_dir(), morv_ui::UserDirs::from_system(),
        morv_base::system_clock(), ListingThread::Worker, std::move(start));
}

std::unique_ptr<FileExplorerWidget>
FileExplorerWidget::with_system_dirs(std::optional<std::filesystem::path> config,
                                     std::optional<std::filesystem::path> home) {
    return std::make_unique<FileExplorerWidget>(std::move(config), std::move(home),
                                                morv_ui::UserDirs::from_system());
}

FileExplorerWidget::FileExplorerWidget(std::optional<std::filesystem::path> config,
                                       std::optional<std::filesystem::path> home,
                                       morv_ui::UserDirs user_dirs,
                                       std::shared_ptr<morv_base::Clock> clock,
                                       ListingSetup listing,
                                       std::optional<std::filesystem::path> start)
    : clock_(std::move(clock)),
      live_listing_(std::make_unique<LiveListing>(
          listing.lister ? std::move(listing.lister) : FolderLister(&list_folder_or_archive),
          &morv_ui::wake_event_loop_to_sync, listing.thread == ListingThread::Worker,
          listing.watch ? folder_watch() : nullptr, clock_->now())),
      folder_(live_listing_->lister()), folders_{.home = std::move(home),
                                                 .config = std::move(config),
                                                 .dirs = std::move(user_dirs)},
      status_(std::make_unique<StatusLine>()),
      rename_(std::make_unique<RenameSession>(content_.view_state)),
      thumbnails_(std::make_unique<WindowThumbnails>()),
      panel_picture_(std::make_unique<PanelPictureCache>()), drag_(std::make_unique<DragSession>()),
      menus_(std::make_unique<menus::OpenMenus>(queue_, &available_templates)),
      jobs_(&morv_ui::wake_event_loop), identities_(std::make_unique<IdentityDirectorySource>()),
      nearby_(std::make_unique<nearby::NearbySession>(startup::kApplicationId, clock_,
                                                      nearby_context())) {
    trash_work_inline_ = listing.thread == ListingThread::Caller;
    // Nothing asks the nearby host while its socket is not there.
    nearby_->watch_host(runtime_collab::default_host_socket(), &morv_ui::wake_event_loop_to_sync);
    // A folder asked for is the only one listed: the start folder is not listed before it.
    if (!start) {
        start = start_folder();
    }
    folders_.workspace_roots = workspace_roots();
    folders_.record_roots = record_index_roots();
    identities_->refresh();
    search_ = std::make_unique<SearchSession>(folders_.record_roots, search_context());
    drag_->set_desktop_drag_starter(&morv_ui::dnd::start_file_drag);
    judge_drops();
    remote_ = std::make_unique<RemoteSession>(remote_context());
    // The window's search sees the accounts through a catalog of its own, kept in step with
    // the section; a hit resolves through the section's published rows.
    search_->records().remote_accounts().resolve =
        [section = remote_->accounts_section()](std::string_view address) {
            return remote_account_resource(section, address);
        };
    mirror_remote_accounts();
    pointer_.multi_click = morv_ui::gesture::multi_click_interval();
    look_.zoom_step = folders_.config ? load_zoom(*folders_.config) : 0;
    // Without a home folder there are no favourites: the sidebar shows the system places.
    favorites::Loaded favourites;
    if (folders_.home) {
        favourites =
            folders_.config
                ? favorites::load(*folders_.config, *folders_.home, folders_.dirs)
                : favorites::Loaded{favorites::default_places(*folders_.home, folders_.dirs),
                                    std::nullopt};
    }
    places_.catalog = build_places_catalog(favourites.list);
    search_->records().set_places_provider(places_search_provider(places_.catalog));
    places_.sidebar = std::make_shared<SidebarState>(std::move(favourites.list));
    places_.sidebar->unreadable_file = std::move(favourites.unreadable);
    if (places_.sidebar->unreadable_file) {
        warn_favourites_not_saved(*folders_.config, *places_.sidebar->unreadable_file);
    }

    start_load(*start); // notes the location; the finished load traces it

    // Finished pictures wake the loop for a sync, which asks for a frame when one is on screen.
    thumbnails_ = std::make_unique<WindowThumbnails>(
        open_root_thumbnails(folders_.config, &morv_ui::wake_event_loop_to_sync));

    shell_ = morv_ui::NavShell::sidebar_over_content(nullptr, nullptr);
    shell_->set_compact_threshold(640);
    shell_->set_sidebar_width(320);
    shell_->set_overlay_width(200);
    shell_->set_layout_flag();
    toolbar_ = std::make_unique<FileToolbar>(queue_);
    // A path typed in the folder shown is completed from the listing on screen, which the live
    // listing keeps current, rather than by reading a folder of perhaps 300,000 names again.
    toolbar_->path_bar().complete_from([this]() -> std::optional<pathbar::ShownListing> {
        if (load_.loading || load_.error || containing_archive() ||
            !folder_.entries->paths_follow_names()) {
            return std::nullopt;
        }
        return pathbar::ShownListing{folder_.location, folder_.entries, folder_.order()};
    });
    if (listing.thread == ListingThread::Worker) {
        // Typing a path over a huge folder must not hold the window (see PathCompleter).
        toolbar_->path_bar().complete_in_background(&morv_ui::wake_event_loop_to_sync);
    }
    spinner_ = morv_ui::Spinner::with_size(28);
    retry_button_ = morv_ui::Button::create("files.retry", i18n::message("files-try-again"));
    // The retry press reaches the root as the button's control invocation; the root runs it
    // as the refresh command.
    retry_button_->with_control(
        [queue = queue_](const morv_ui::ControlInvocation&) { queue.push(cmd::Refresh{}); });
}

FileExplorerWidget::~FileExplorerWidget() = default;

void FileExplorerWidget::set_status_message(std::string text) {
    status_->set(std::move(text));
    structure_dirty_ = true;
}

void FileExplorerWidget::set_failure_message(std::string text) {
    status_->set_failure(std::move(text));
    structure_dirty_ = true;
}

} // namespace file_explorer
