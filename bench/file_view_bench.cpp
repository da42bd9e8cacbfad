// Frame cost of the file view's list: a folder of 100,000 entries against one of 100, each
// drawn at 1200 x 720 inside a scrollable viewport the way the window shows it, recorded into
// a scene and rendered to pixels with the pango text renderer and the cairo renderer.
//   file_view_bench [frames]          prints the bench line (frames per size, default 40)
//   file_view_bench wheel [steps]     prints the cost of a wheel step's frame in the list and
//                                     the grid of the 100,000 entries, drawn over the frame
//                                     before (the window's way) against drawn whole
//   file_view_bench png <list.png> <grid.png>
//                                     renders a sample folder in both layouts
#include "views/file_view.hpp"

#include <atomic_file/atomic_file.hpp>
#include <morv_ui/renderer.hpp>
#include <morv_ui/scrollable.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace file_explorer;
using file_explorer::commands::CommandQueue;
using file_explorer::folder::FileEntry;
using file_explorer::folder::SyncState;
using file_explorer::i18n::local_date_time;
using file_explorer::views::build_grid_file_view;
using file_explorer::views::build_list_file_view;
using file_explorer::views::DropTargetRows;
using file_explorer::views::EntrySnapshot;
using file_explorer::views::FileView;
using file_explorer::views::FileViewState;
using file_explorer::views::share_entries;

namespace {

constexpr uint32_t kWidth = 1200;
constexpr uint32_t kHeight = 720;

std::vector<FileEntry> sample_entries(size_t n) {
    static const char* const kExt[] = {".txt", ".png", ".pdf", ".zip", ".mp3", ".cpp", ".xlsx"};
    std::vector<FileEntry> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        FileEntry e;
        e.is_dir = i % 11 == 0;
        e.name = (e.is_dir ? "Folder " : "Document number ") + std::to_string(i) +
                 (e.is_dir ? "" : kExt[i % 7]);
        e.path = std::filesystem::path("/bench") / e.name;
        e.size = 1000 + i * 7919;
        e.modified = local_date_time(1700000000 + static_cast<int64_t>(i) * 60, 0);
        if (i % 5 == 1) {
            e.sync = SyncState::Projected;
        }
        out.push_back(std::move(e));
    }
    return out;
}

// The view inside a scrollable viewport of the window's working area, laid out once.
struct Stage {
    morv_ui::Scrollable scroll;
    morv_ui::LayoutTree tree;
    morv_ui::NodeId root = 0;

    explicit Stage(std::unique_ptr<FileView> view) {
        scroll.with_child(std::move(view));
        root = scroll.build_layout(tree, {});
        morv_ui::NodeStyle style = tree.style(root);
        style.size = {morv_ui::Dimension::points(kWidth), morv_ui::Dimension::points(kHeight)};
        tree.set_style(root, style);
        (void)tree.compute_layout(root, {morv_ui::AvailableSpace::definite(kWidth),
                                         morv_ui::AvailableSpace::definite(kHeight)});
        scroll.apply_layout(tree, root, {0, 0});
    }
};

std::unique_ptr<FileView> list_view(EntrySnapshot entries, const morv_ui::SelectionModel& selection,
                                    std::optional<size_t> renaming = std::nullopt) {
    return build_list_file_view(std::move(entries), selection, CommandQueue(), renaming, 1.0, 1.0f,
                                {}, FileViewState(), DropTargetRows(), std::nullopt, 0, false);
}

// Seconds per frame (recording and rendering), the median of `frames` frames.
double frame_seconds(Stage& stage, const morv_ui::TextRenderer& text, const morv_ui::Theme& theme,
                     const morv_ui::OffscreenRenderer& renderer, int frames) {
    std::vector<double> times;
    size_t checksum = 0;
    for (int i = 0; i < frames; ++i) {
        const auto start = std::chrono::steady_clock::now();
        morv_ui::Scene scene;
        scene.fill_rect(morv_ui::Rect{0, 0, kWidth, kHeight}, theme.colors.window_background);
        morv_ui::DrawContext ctx{scene, text, theme};
        stage.scroll.draw(ctx);
        const auto frame = renderer.render_resilient(scene);
        checksum += frame.pixels[(i * 7919u) % frame.pixels.size()] + scene.commands().size();
        times.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    if (checksum == 42) {
        std::fputs("", stderr); // keeps the frames from being optimised away
    }
    return times[times.size() / 2];
}

int run_bench(int frames) {
    const auto text = morv_ui::TextRenderer::create();
    const auto theme = morv_ui::Theme::dark();
    const morv_ui::OffscreenRenderer renderer(kWidth, kHeight);
    morv_ui::SelectionModel selection;
    selection.select_only(3);

    // Building the view copies the entries: paid on each layout pass, not on each frame.
    const auto entries = share_entries(sample_entries(100000));
    const auto build_start = std::chrono::steady_clock::now();
    auto big_view = list_view(entries, selection);
    const double build =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - build_start).count();
    Stage big(std::move(big_view));
    Stage small(list_view(share_entries(sample_entries(100)), selection));
    // Warm both (font caches) before timing.
    frame_seconds(big, *text, theme, renderer, 3);
    frame_seconds(small, *text, theme, renderer, 3);
    const double ours = frame_seconds(big, *text, theme, renderer, frames);
    const double peer = frame_seconds(small, *text, theme, renderer, frames);
    // Far down the big folder: the cost must not depend on the scroll position either.
    big.scroll.scroll_to({0, 1'700'000});
    big.scroll.apply_layout(big.tree, big.root, {0, 0});
    const double deep = frame_seconds(big, *text, theme, renderer, frames);
    // The accessibility tree describes every entry (not drawing, but asked for by the
    // toolkit): reported for information.
    const auto a11y_start = std::chrono::steady_clock::now();
    const auto tree = big.scroll.child()->accessibility();
    const double a11y =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - a11y_start).count();
    std::fprintf(stderr, "accessibility tree of 100k entries: %zu nodes in %.3f s\n",
                 tree ? tree->children.size() : 0, a11y);
    std::fprintf(stderr,
                 "frame 100k top %.6f s, 100k at row 50,000 %.6f s, 100 %.6f s; "
                 "building the 100k view %.6f s\n",
                 ours, deep, peer, build);
    std::printf("bench draw-list-100k-vs-100 ours=%.6f peer=%.6f ratio=%.3f\n", ours, peer,
                ours / peer);
    return 0;
}

// Seconds per wheel step (40 pixels down, the row under the pointer lit) of recording the frame
// and drawing it, the median of `steps` steps: over the frame before with a FrameRepainter, or
// whole. Also checks that both ways give the same pixels.
std::pair<double, double> wheel_step_seconds(Stage& stage, FileView& view,
                                             const morv_ui::TextRenderer& text,
                                             const morv_ui::Theme& theme, int steps) {
    morv_ui::FrameRepainter repainter;
    std::vector<uint32_t> kept(static_cast<size_t>(kWidth) * kHeight);
    std::vector<uint32_t> whole(kept.size());
    const auto record = [&] {
        morv_ui::Scene scene;
        scene.fill_rect(morv_ui::Rect{0, 0, kWidth, kHeight}, theme.colors.window_background);
        morv_ui::DrawContext ctx{scene, text, theme};
        stage.scroll.draw(ctx);
        return scene;
    };
    const auto step = [&] {
        stage.scroll.scroll_by(0, 40);
        stage.scroll.apply_layout(stage.tree, stage.root, {0, 0});
        morv_ui::EventContext ectx;
        view.handle_event(morv_ui::Event::pointer_move(600, 400), ectx);
    };
    const auto bg = theme.colors.window_background;
    auto* kept_bytes = reinterpret_cast<uint8_t*>(kept.data());
    repainter.draw(record(), kept_bytes, kWidth, kHeight, kWidth * 4, bg);
    std::vector<double> over, drawn_whole;
    bool same = true;
    for (int i = 0; i < steps; ++i) {
        step();
        auto start = std::chrono::steady_clock::now();
        const morv_ui::Scene scene = record();
        repainter.draw(scene, kept_bytes, kWidth, kHeight, kWidth * 4, bg);
        over.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        start = std::chrono::steady_clock::now();
        const morv_ui::Scene again = record();
        morv_ui::render_scene_argb(again, reinterpret_cast<uint8_t*>(whole.data()), kWidth, kHeight,
                                   kWidth * 4, bg);
        drawn_whole.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        same = same && kept == whole;
    }
    if (!same) {
        std::fprintf(stderr, "wheel steps: the frames drawn over the last differ from whole\n");
    }
    std::sort(over.begin(), over.end());
    std::sort(drawn_whole.begin(), drawn_whole.end());
    return {over[over.size() / 2], drawn_whole[drawn_whole.size() / 2]};
}

int run_wheel(int steps) {
    const auto text = morv_ui::TextRenderer::create();
    const auto theme = morv_ui::Theme::dark();
    morv_ui::SelectionModel selection;
    selection.select_only(3);
    const auto entries = share_entries(sample_entries(100000));
    for (const bool grid : {false, true}) {
        std::unique_ptr<FileView> view =
            grid ? build_grid_file_view(entries, selection, CommandQueue(), std::nullopt, 1.0, 1.0f,
                                        {}, FileViewState(), DropTargetRows(), std::nullopt)
                 : list_view(entries, selection);
        FileView* raw = view.get();
        Stage stage(std::move(view));
        wheel_step_seconds(stage, *raw, *text, theme, 3); // warms the font caches
        const auto [over, whole] = wheel_step_seconds(stage, *raw, *text, theme, steps);
        std::printf("bench wheel-step-frame-%s ours=%.6f peer=%.6f ratio=%.3f\n",
                    grid ? "grid" : "list", over, whole, over / whole);
    }
    return 0;
}

int write_png(const morv_ui::Scene& scene, const char* path) {
    const morv_ui::OffscreenRenderer renderer(kWidth, kHeight);
    const auto png = morv_ui::OffscreenRenderer::encode_png(renderer.render_resilient(scene));
    if (!png) {
        std::fprintf(stderr, "png: %s\n", png.error().c_str());
        return 1;
    }
    const std::string bytes(png->begin(), png->end());
    if (auto written = atomic_file::write(path, bytes); !written) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    return 0;
}

int run_png(const char* list_path, const char* grid_path) {
    const auto text = morv_ui::TextRenderer::create();
    const auto theme = morv_ui::Theme::dark();
    auto entries = sample_entries(60);
    entries[2].name = "A folder name long enough that the name column has to shorten it";
    entries[4].sync = SyncState::Downloading;
    entries[6].sync = SyncState::Local;
    morv_ui::SelectionModel selection;
    selection.apply_click(3, false, false);
    selection.apply_click(5, true, false);

    auto draw = [&](std::unique_ptr<FileView> view, const char* path) {
        view->set_focus(true);
        FileView* raw = view.get();
        Stage stage(std::move(view));
        morv_ui::EventContext ectx;
        const auto hover = raw->is_grid() ? morv_ui::Point{700, 200} : morv_ui::Point{300, 250};
        raw->handle_event(morv_ui::Event::pointer_move(hover.x, hover.y), ectx);
        morv_ui::Scene scene;
        scene.fill_rect(morv_ui::Rect{0, 0, kWidth, kHeight}, theme.colors.window_background);
        morv_ui::DrawContext ctx{scene, *text, theme};
        stage.scroll.draw(ctx);
        return write_png(scene, path);
    };
    const auto shared = share_entries(std::move(entries));
    int rc = draw(list_view(shared, selection, size_t{8}), list_path);
    rc |= draw(build_grid_file_view(shared, selection, CommandQueue(), std::nullopt, 1.0, 1.0f, {},
                                    FileViewState(), DropTargetRows(), std::nullopt),
               grid_path);
    return rc;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "png") == 0) {
        return run_png(argv[2], argv[3]);
    }
    if (argc >= 2 && std::strcmp(argv[1], "wheel") == 0) {
        return run_wheel(argc >= 3 ? std::max(1, std::atoi(argv[2])) : 60);
    }
    const int frames = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 40;
    return run_bench(frames);
}
