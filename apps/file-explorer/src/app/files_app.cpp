#include "app/files_app.hpp"

#include "folder/trace.hpp"
#include "i18n/i18n.hpp"

#include <atomic_file/atomic_file.hpp>
#include <morv_base/small_file.hpp>
#include <morv_base/utf8.hpp>
#include <morv_ui/desktop.hpp>
#include <morv_ui/user_dirs.hpp>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <sys/stat.h>

namespace file_explorer {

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

std::unique_ptr<FileExplorerWidget> FileExplorerWidget::for_launch() {
    // The window lists on its own thread: the UI stays responsive over large folders.
    return std::make_unique<FileExplorerWidget>(config_folder(), user_home_dir(),
                                                morv_ui::UserDirs::from_system(),
                                                morv_base::system_clock(), ListingThread::Worker);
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
                                       ListingSetup listing)
    : clock_(std::move(clock)),
      live_listing_(listing.lister ? std::move(listing.lister)
                                   : FolderLister(&list_folder_or_archive),
                    &morv_ui::wake_event_loop_to_sync, listing.thread == ListingThread::Worker,
                    listing.watch ? folder_watch() : nullptr, clock_->now()),
      folder_(live_listing_.lister()), home_(std::move(home)), config_(std::move(config)),
      user_dirs_(std::move(user_dirs)), jobs_(&morv_ui::wake_event_loop) {
    const auto start = start_folder();
    roots_ = workspace_roots();
    record_roots_ = record_index_roots();
    identities_.refresh();
    search_ = std::make_unique<SearchSession>(record_roots_, search_context());
    drag_.set_desktop_drag_starter(&morv_ui::dnd::start_file_drag);
    remote_ = std::make_unique<RemoteSession>(remote_context());
    // The window's search sees the accounts through a catalog of its own, kept in step with
    // the section; a hit resolves through the section's published rows.
    search_->records().remote_accounts().resolve =
        [section = remote_->accounts_section()](std::string_view address) {
            return remote_account_resource(section, address);
        };
    mirror_remote_accounts();
    multi_click_ = morv_ui::gesture::multi_click_interval();
    zoom_step_ = config_ ? load_zoom(*config_) : 0;
    // Without a home folder there are no favourites: the sidebar shows the system places.
    std::vector<Favourite> favourites;
    if (home_) {
        favourites = config_ ? favorites::load(*config_, *home_, user_dirs_)
                             : favorites::default_places(*home_, user_dirs_);
    }
    places_ = build_places_catalog(favourites);
    search_->records().set_places_provider(places_search_provider(places_));
    sidebar_ = std::make_shared<SidebarState>(std::move(favourites));

    start_load(start); // notes the location; the finished load traces it

    // Finished pictures wake the loop for a sync, which asks for a frame when one is on screen.
    thumbnails_ =
        WindowThumbnails(open_root_thumbnails(config_, &morv_ui::wake_event_loop_to_sync));

    shell_ = morv_ui::NavShell::sidebar_over_content(nullptr, nullptr);
    shell_->set_compact_threshold(640);
    shell_->set_sidebar_width(320);
    shell_->set_overlay_width(200);
    shell_->set_layout_flag();
    toolbar_ = std::make_unique<FileToolbar>(queue_);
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
    status_.set(std::move(text));
    structure_dirty_ = true;
}

} // namespace file_explorer
