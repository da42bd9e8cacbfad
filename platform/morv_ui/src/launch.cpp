// The SDL2 window around the event loop: window creation, the persisted document, the root
// builder, input translation, cursors, pointer capture, frames and the quit request.
#include <morv_ui/launch.hpp>

#include "desktop_internal.hpp"
#include <morv_ui/desktop.hpp>
#include <morv_ui/event_loop.hpp>
#include <morv_ui/nearby_host.hpp>
#include <morv_ui/renderer.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/sdl_input.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>
#include <morv_ui/user_dirs.hpp>

#include <atomic_file/atomic_file.hpp>
#include <runtime_collab/host_link.hpp>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <unistd.h>

namespace morv_ui::launch {

std::string LaunchError::debug_text() const {
    const char* kind_name = "Root";
    switch (kind) {
    case Kind::NoDisplay:
        kind_name = "NoDisplay";
        break;
    case Kind::Window:
        kind_name = "Window";
        break;
    case Kind::Root:
        kind_name = "Root";
        break;
    case Kind::Configuration:
        kind_name = "Configuration";
        break;
    }
    return std::string(kind_name) + "(\"" + message + "\")";
}

LaunchRequest make_launch_request(std::vector<std::string> args,
                                  const std::vector<std::string>& pass_through_options) {
    LaunchRequest req;
    bool options_done = false;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (!options_done && a == "--") {
            options_done = true;
            continue;
        }
        if (!options_done && !a.empty() && a[0] == '-') {
            continue; // an option: the application's own or one we do not know
        }
        req.paths.emplace_back(a);
    }
    (void)pass_through_options;
    req.args = std::move(args);
    return req;
}

namespace {

constexpr WindowSize kFallbackSize{1024, 768};

bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

std::vector<std::string> process_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> out;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos) {
            end = all.size();
        }
        out.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

struct SdlSession {
    ~SdlSession() {
        detail::set_wake_event_type(0);
        detail::set_window_clipboard(false);
        SDL_Quit();
    }
};

struct WindowDeleter {
    void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};
struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
struct CursorDeleter {
    void operator()(SDL_Cursor* c) const { SDL_FreeCursor(c); }
};

SDL_SystemCursor system_cursor_for(uint32_t shape) {
    switch (shape) {
    case cursor::kText:
        return SDL_SYSTEM_CURSOR_IBEAM;
    case cursor::kCrosshair:
        return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case cursor::kPointer:
        return SDL_SYSTEM_CURSOR_HAND;
    case cursor::kMove:
        return SDL_SYSTEM_CURSOR_SIZEALL;
    case cursor::kNotAllowed:
        return SDL_SYSTEM_CURSOR_NO;
    case cursor::kResizeHorizontal:
        return SDL_SYSTEM_CURSOR_SIZEWE;
    case cursor::kResizeVertical:
        return SDL_SYSTEM_CURSOR_SIZENS;
    case cursor::kWait:
        return SDL_SYSTEM_CURSOR_WAIT;
    default:
        return SDL_SYSTEM_CURSOR_ARROW;
    }
}

class Cursors {
public:
    void show(uint32_t shape) {
        const SDL_SystemCursor id = system_cursor_for(shape);
        if (current_ && *current_ == id) {
            return;
        }
        auto& slot = cache_[id];
        if (!slot) {
            slot.reset(SDL_CreateSystemCursor(id));
        }
        if (slot) {
            SDL_SetCursor(slot.get());
            current_ = id;
        }
    }

private:
    std::map<SDL_SystemCursor, std::unique_ptr<SDL_Cursor, CursorDeleter>> cache_;
    std::optional<SDL_SystemCursor> current_;
};

// MORV_UI_FRAME_TRACE names a file that receives one line per shown frame: the wall clock in
// seconds when the frame reached the window, the seconds the UI thread worked on that turn of
// the loop (events, sync, layout, drawing, up to the frame shown), and how many pixels were
// drawn for it (the others were kept from the frame before, or moved). Benchmarks read it to
// tell when the window has settled, when a change became visible and how long a frame held
// the UI thread, without slowing the frames down.
class FrameTrace {
public:
    FrameTrace() {
        const char* path = std::getenv("MORV_UI_FRAME_TRACE");
        if (path != nullptr && *path != '\0') {
            fd_ = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        }
    }
    FrameTrace(const FrameTrace&) = delete;
    FrameTrace& operator=(const FrameTrace&) = delete;
    ~FrameTrace() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    void frame_shown(std::chrono::steady_clock::time_point turn_started, int64_t drawn) const {
        if (fd_ < 0) {
            return;
        }
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        const std::chrono::duration<double> busy = std::chrono::steady_clock::now() - turn_started;
        char line[96];
        const int n = std::snprintf(line, sizeof line, "%lld.%09ld %.6f %lld\n",
                                    static_cast<long long>(now.tv_sec), now.tv_nsec, busy.count(),
                                    static_cast<long long>(drawn));
        if (n > 0) {
            (void)!::write(fd_, line, static_cast<size_t>(n));
        }
    }

private:
    int fd_ = -1;
};

class Window {
public:
    Window(SDL_Window* w, const Theme& theme) : window_(w), theme_(theme) {}

    // The logical size and the scale factor (pixels per logical pixel).
    std::pair<Size, double> viewport() const {
        int w = 0, h = 0, pw = 0, ph = 0;
        SDL_GetWindowSize(window_, &w, &h);
        SDL_GetWindowSizeInPixels(window_, &pw, &ph);
        double scale = (w > 0 && pw > 0) ? static_cast<double>(pw) / w : 1.0;
        return {Size{static_cast<double>(std::max(w, 1)), static_cast<double>(std::max(h, 1))},
                scale};
    }

    // Plays the scene into the window's surface. The scene is in logical pixels: when the
    // surface is larger (a scaled display) the frame is drawn at logical size and stretched.
    // The pixels of the frame shown last are kept (in the window's surface, or in a frame of
    // logical size): only what changed is drawn again and shown.
    void present(const Scene& scene, Size logical,
                 std::chrono::steady_clock::time_point turn_started) {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr) {
            diag::write_line(std::string("morv_ui: no window surface: ") + SDL_GetError());
            return;
        }
        if (surface != surface_) {
            surface_ = surface; // a new surface holds nothing drawn yet
            repainter_.forget();
        }
        const int lw = static_cast<int>(logical.width);
        const int lh = static_cast<int>(logical.height);
        const Uint32 fmt = surface->format->format;
        const bool direct = (fmt == SDL_PIXELFORMAT_ARGB8888 || fmt == SDL_PIXELFORMAT_RGB888) &&
                            surface->w == lw && surface->h == lh;
        FrameRepainter::Repaint repaint;
        if (direct) {
            frame_.reset();
            if (SDL_LockSurface(surface) != 0) {
                return;
            }
            repaint = repainter_.draw(scene, static_cast<uint8_t*>(surface->pixels), surface->w,
                                      surface->h, surface->pitch, theme_.colors.window_background);
            SDL_UnlockSurface(surface);
            if (repaint.changed.empty()) {
                return; // the picture on screen is the frame's
            }
            std::vector<SDL_Rect> rects;
            rects.reserve(repaint.changed.size());
            for (const PixelRect& r : repaint.changed) {
                rects.push_back({r.x, r.y, r.width, r.height});
            }
            SDL_UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
        } else {
            if (!frame_ || frame_->w != lw || frame_->h != lh) {
                frame_.reset(
                    SDL_CreateRGBSurfaceWithFormat(0, lw, lh, 32, SDL_PIXELFORMAT_ARGB8888));
                repainter_.forget();
                if (!frame_) {
                    return;
                }
                SDL_SetSurfaceBlendMode(frame_.get(), SDL_BLENDMODE_NONE);
            }
            repaint = repainter_.draw(scene, static_cast<uint8_t*>(frame_->pixels), lw, lh,
                                      frame_->pitch, theme_.colors.window_background);
            if (repaint.changed.empty()) {
                return;
            }
            SDL_BlitScaled(frame_.get(), nullptr, surface, nullptr);
            SDL_UpdateWindowSurface(window_);
        }
        trace_.frame_shown(turn_started, repaint.drawn);
        dump_frame_if_asked(scene, logical);
    }

    // The window's pixels were lost or resized (exposed, shown again): the next frame is drawn
    // whole and shown whole.
    void forget_shown() { repainter_.forget(); }

private:
    // MORV_UI_FRAME_PNG names a file that receives every shown frame as PNG: the way to look
    // at the real window on a display without screenshot tools.
    void dump_frame_if_asked(const Scene& scene, Size logical) const {
        const char* path = std::getenv("MORV_UI_FRAME_PNG");
        if (path == nullptr || *path == '\0') {
            return;
        }
        OffscreenRenderer r(static_cast<uint32_t>(logical.width),
                            static_cast<uint32_t>(logical.height));
        auto png = OffscreenRenderer::encode_png(r.render_resilient(scene));
        if (!png) {
            return;
        }
        const std::string_view bytes(reinterpret_cast<const char*>(png->data()), png->size());
        // The file is written at every frame: a refused target (a device, a pipe, a link) is
        // reported once, not once per frame.
        if (auto w = atomic_file::write(path, bytes); !w) {
            if (w.error() != frame_error_) {
                frame_error_ = w.error();
                diag::write_line("morv_ui: frame not written: " + w.error());
            }
        } else {
            frame_error_.clear();
        }
    }

    SDL_Window* window_;
    const Theme& theme_;
    FrameTrace trace_;
    mutable std::string frame_error_;
    // Draws each frame over the one shown last; the surface it was drawn into, and the frame of
    // logical size drawn into when the surface is scaled.
    FrameRepainter repainter_;
    SDL_Surface* surface_ = nullptr;
    std::unique_ptr<SDL_Surface, SurfaceDeleter> frame_;
};

} // namespace

std::expected<void, LaunchError> run(LaunchConfig config) {
    if (!config.build_root) {
        return std::unexpected(LaunchError{LaunchError::Kind::Configuration,
                                           "the launch configuration has no root "
                                           "builder"});
    }
    std::vector<std::string> args =
        config.process_args.empty() ? process_arguments() : config.process_args;

    // The window class is read from the environment when the window is made.
    if (!config.app_id.empty()) {
        ::setenv("SDL_VIDEO_X11_WMCLASS", config.app_id.c_str(), 1);
        ::setenv("SDL_VIDEO_WAYLAND_WMCLASS", config.app_id.c_str(), 1);
        SDL_SetHint(SDL_HINT_APP_NAME, config.app_id.c_str());
    }
    const auto click_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(gesture::multi_click_interval());
    SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME, std::to_string(click_ms.count()).c_str());
    // Keep the desktop compositor on; a file manager is no game.
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // Frames are drawn with cairo into memory and only copied to the window: a plain software
    // surface does that. Without this SDL backs the surface with GL, which without a GPU is a
    // software rasteriser of its own: about 100 MB, a score of threads and a second of CPU.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");

    // Without a display SDL falls back to drivers that show nothing (offscreen, dummy): the
    // window would run unseen forever. Only an explicit SDL_VIDEODRIVER may ask for those.
    const bool driver_forced = env_set("SDL_VIDEODRIVER");
    if (!driver_forced && !env_set("DISPLAY") && !env_set("WAYLAND_DISPLAY")) {
        return std::unexpected(LaunchError{LaunchError::Kind::NoDisplay,
                                           "cannot open the display: DISPLAY is not set"});
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::string why = SDL_GetError();
        SDL_Quit();
        return std::unexpected(
            LaunchError{LaunchError::Kind::NoDisplay, "cannot open the display: " + why});
    }
    SdlSession session;
    if (const char* driver = SDL_GetCurrentVideoDriver();
        !driver_forced && (driver == nullptr || (std::string_view(driver) != "x11" &&
                                                 std::string_view(driver) != "wayland"))) {
        return std::unexpected(
            LaunchError{LaunchError::Kind::NoDisplay,
                        std::string("cannot open the display: no window system (video driver ") +
                            (driver != nullptr ? driver : "none") + ")"});
    }

    WindowSize size = config.default_window_size ? config.default_window_size() : kFallbackSize;
    size.width =
        std::clamp<uint32_t>(size.width == 0 ? kFallbackSize.width : size.width, 1, kMaxFrameSide);
    size.height = std::clamp<uint32_t>(size.height == 0 ? kFallbackSize.height : size.height, 1,
                                       kMaxFrameSide);
    // The window opens no larger than the screen leaves room for (a small screen, or one
    // where panels take their share), so none of it starts out of sight.
    SDL_Rect usable{};
    if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        size.width = std::min(size.width, static_cast<uint32_t>(usable.w));
        size.height = std::min(size.height, static_cast<uint32_t>(usable.h));
    }
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (config.resizable) {
        flags |= SDL_WINDOW_RESIZABLE;
    }
    if (config.allow_high_dpi) {
        flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    }
    const std::string title = config.app_id.empty() ? std::string("window") : config.app_id;
    std::unique_ptr<SDL_Window, WindowDeleter> sdl_window(
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         static_cast<int>(size.width), static_cast<int>(size.height), flags));
    if (!sdl_window) {
        return std::unexpected(LaunchError{
            LaunchError::Kind::Window, std::string("cannot create the window: ") + SDL_GetError()});
    }

    // Drags out of the window start from this window while it exists.
    struct DragWindowGuard {
        explicit DragWindowGuard(SDL_Window* w) { dnd::set_drag_window(w); }
        ~DragWindowGuard() { dnd::set_drag_window(nullptr); }
    } drag_window_guard(sdl_window.get());

    std::optional<persist::Document> document;
    if (config.open_persisted_state && *config.open_persisted_state) {
        auto opened = (*config.open_persisted_state)();
        if (opened) {
            document.emplace(std::move(*opened));
        } else {
            diag::write_line("morv_ui: persisted state not opened: " + opened.error());
        }
    }

    const LaunchRequest request = make_launch_request(args, config.pass_through_options);
    auto built = config.build_root(request);
    if (!built) {
        return std::unexpected(built.error());
    }
    if (!*built) {
        return std::unexpected(LaunchError::root("the root builder returned no widget"));
    }
    WidgetBox root = std::move(*built);

    const std::shared_ptr<TextRenderer> text = TextRenderer::create();
    const Theme theme = Theme::dark();
    Window window(sdl_window.get(), theme);
    EventLoop loop(*root, morv_base::system_clock(), *text, theme);
    loop.set_after_event(config.after_event);
    // Nearby send: the root's requests go to the suite's host on a worker of the link, and
    // the replies come back through the loop's wake-up (a sync: the root asks for the frame
    // when a reply changed something).
    NearbySendHost* nearby = root->nearby_send_host();
    std::optional<runtime_collab::NearbyHostLink> nearby_link;
    if (nearby != nullptr) {
        nearby_link.emplace(runtime_collab::HostLinkOptions{runtime_collab::default_host_socket()},
                            [] { wake_event_loop_to_sync(); });
    }

    const Uint32 wake_type = SDL_RegisterEvents(1);
    if (wake_type != static_cast<Uint32>(-1)) {
        detail::set_wake_event_type(wake_type);
    }
    detail::set_window_clipboard(true);
    SDL_ShowWindow(sdl_window.get());
    SDL_StartTextInput();

    SdlInputMapper mapper;
    Cursors cursors;
    Scene scene;
    bool running = true;
    bool captured = false;
    auto handle = [&](const SDL_Event& ev) {
        if (ev.type == SDL_QUIT) {
            running = false;
            return;
        }
        if (wake_type != static_cast<Uint32>(-1) && ev.type == wake_type) {
            if (ev.user.code == detail::kSyncWakeCode) {
                detail::sync_wake_consumed(); // the turn after this event syncs
            } else {
                detail::wake_consumed();
                loop.wake();
            }
            return;
        }
        if (ev.type == SDL_WINDOWEVENT) {
            switch (ev.window.event) {
            case SDL_WINDOWEVENT_SIZE_CHANGED:
            case SDL_WINDOWEVENT_RESIZED:
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SHOWN:
            case SDL_WINDOWEVENT_RESTORED:
                window.forget_shown();
                loop.wake();
                break;
            case SDL_WINDOWEVENT_CLOSE:
                running = false;
                return;
            default:
                break;
            }
        }
        const auto [logical, scale] = window.viewport();
        loop.set_viewport(logical, scale);
        auto mapped = mapper.map(ev, modifiers_from_sdl(SDL_GetModState()), scale);
        if (!mapped) {
            return;
        }
        loop.dispatch(*mapped);
        if (mapped->is_pointer()) {
            cursors.show(loop.cursor_at(mapped->position()).value_or(cursor::kDefault));
            const bool want = loop.wants_pointer_capture();
            if (want != captured && SDL_CaptureMouse(want ? SDL_TRUE : SDL_FALSE) == 0) {
                captured = want;
            }
        }
    };

    {
        const auto [logical, scale] = window.viewport();
        loop.set_viewport(logical, scale);
    }
    while (running) {
        SDL_Event ev;
        const EventLoop::Wait wait = loop.wait_timeout();
        int got = 0;
        if (!wait) {
            got = SDL_WaitEvent(&ev);
        } else if (wait->count() <= 0) {
            got = SDL_PollEvent(&ev);
        } else {
            got = SDL_WaitEventTimeout(
                &ev, static_cast<int>(std::min<int64_t>(wait->count(), 24 * 3600 * 1000)));
        }
        const auto turn_started = std::chrono::steady_clock::now();
        if (got == 1) {
            handle(ev);
            while (running && SDL_PollEvent(&ev) == 1) {
                handle(ev);
            }
        }
        if (!running) {
            break;
        }
        if (nearby_link) {
            for (const auto& message : nearby_link->take_replies()) {
                nearby->handle_nearby_message(message);
            }
            nearby_link->submit(nearby->nearby_tick());
        }
        const auto [logical, scale] = window.viewport();
        loop.set_viewport(logical, scale);
        if (config.on_turn) {
            config.on_turn(*root);
        }
        loop.idle_turn();
        // The class stays the application id; the title follows what the window shows.
        if (auto title = loop.take_window_title()) {
            detail::set_window_title(sdl_window.get(), *title);
        }
        if (loop.needs_frame()) {
            scene.clear();
            loop.draw_frame(scene);
            if (loop.relayout_after_frame()) {
                scene.clear();
                loop.draw_frame(scene);
            }
            window.present(scene, logical, turn_started);
        }
    }

    SDL_StopTextInput();
    if (captured) {
        SDL_CaptureMouse(SDL_FALSE);
    }
    if (config.on_close) {
        config.on_close(*root);
    }
    root.reset();
    document.reset();
    return {};
}

} // namespace morv_ui::launch
