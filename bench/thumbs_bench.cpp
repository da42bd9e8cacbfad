// Thumbnail speed, run from bench/thumbs.sh:
//   thumbs_bench generate <folder> <count> <width> <height>
//                                            write <count> JPEG photos of that size (once)
//   thumbs_bench run <folder> <cache>        thumbnails of every JPEG in the folder by the
//                                            service as the window opens it (4 workers, 256
//                                            a side, a fresh disk cache), until all are done
//   thumbs_bench scroll <folder> <cache>     scrolls a grid of every picture in the folder
//                                            while the workers fill the tiles and prints the
//                                            slowest frame in seconds: the view's drawing
//                                            recorded and played into a window-sized buffer,
//                                            as the window does for each frame
#include "thumbnails/thumbnail_service.hpp"
#include "views/file_view.hpp"

#include <thumbnail/codec.hpp>

#include <morv_ui/renderer.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
namespace fe = file_explorer;

namespace {

double thread_cpu_seconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A photo-like picture: smooth light from a random direction, a few soft shapes and fine
// grain, so that it compresses like a photograph (about 1 to 2 MiB at quality 85).
std::vector<uint8_t> photo(uint32_t w, uint32_t h, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0, 1);
    const float gx = unit(rng) - 0.5f, gy = unit(rng) - 0.5f;
    const float base[3] = {60 + 140 * unit(rng), 60 + 140 * unit(rng), 60 + 140 * unit(rng)};
    struct Blob {
        float x, y, r, tint[3];
    };
    std::vector<Blob> blobs(6);
    for (auto& b : blobs) {
        b = {unit(rng) * w,
             unit(rng) * h,
             (0.05f + 0.2f * unit(rng)) * w,
             {unit(rng) * 120 - 60, unit(rng) * 120 - 60, unit(rng) * 120 - 60}};
    }
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
    uint32_t noise = seed * 2654435761u + 1;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const float u = static_cast<float>(x) / w, v = static_cast<float>(y) / h;
            float c[3];
            for (int k = 0; k < 3; ++k) {
                c[k] = base[k] + 80 * (gx * u + gy * v);
            }
            for (const auto& b : blobs) {
                const float dx = x - b.x, dy = y - b.y;
                const float d2 = (dx * dx + dy * dy) / (b.r * b.r);
                if (d2 < 1) {
                    for (int k = 0; k < 3; ++k) {
                        c[k] += b.tint[k] * (1 - d2);
                    }
                }
            }
            noise = noise * 1664525u + 1013904223u;
            const float grain = static_cast<float>((noise >> 24) & 15) - 7.5f;
            uint8_t* o = out.data() + (static_cast<size_t>(y) * w + x) * 4;
            for (int k = 0; k < 3; ++k) {
                o[k] = static_cast<uint8_t>(std::clamp(c[k] + grain, 0.0f, 255.0f));
            }
            o[3] = 255;
        }
    }
    return out;
}

int generate(const fs::path& folder, int count, uint32_t w, uint32_t h) {
    fs::create_directories(folder);
    const unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    std::atomic<int> failures{0};
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (int i = static_cast<int>(t); i < count; i += static_cast<int>(threads)) {
                const auto rgba = photo(w, h, static_cast<uint32_t>(i));
                auto jpeg = thumbnail::encode_jpeg(w, h, rgba, 85);
                char name[32];
                std::snprintf(name, sizeof name, "photo-%04d.jpg", i);
                std::ofstream out(folder / name, std::ios::binary);
                if (!jpeg || !out.write(reinterpret_cast<const char*>(jpeg->data()),
                                        static_cast<std::streamsize>(jpeg->size()))) {
                    ++failures;
                }
            }
        });
    }
    for (auto& t : pool) {
        t.join();
    }
    return failures.load() == 0 ? 0 : 1;
}

std::vector<fe::folder::FileEntry> pictures(const fs::path& folder) {
    std::vector<fe::folder::FileEntry> entries;
    for (const auto& item : fs::directory_iterator(folder)) {
        const auto ext = item.path().extension();
        if (ext != ".jpg" && ext != ".png") {
            continue;
        }
        fe::folder::FileEntry e;
        e.path = item.path();
        e.name = item.path().filename().string();
        e.size = item.file_size();
        entries.push_back(std::move(e));
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    return entries;
}

int run(const fs::path& folder, const fs::path& cache) {
    auto service = fe::thumbnails::open_thumbnail_service(cache, fe::thumbnails::kThumbnailWorkers);
    if (!service) {
        std::fprintf(stderr, "no service: %s\n", service.error().message().c_str());
        return 1;
    }
    const auto entries = pictures(folder);
    std::vector<thumbnail::ThumbKey> keys;
    for (const auto& e : entries) {
        keys.push_back(thumbnail::ThumbKey::of_path_meta(e.path, e.size, 0, 256));
        (*service)->request_file(keys.back(), 0, e.path);
    }
    if (!(*service)->block_until_idle(std::chrono::minutes(30))) {
        return 1;
    }
    size_t ready = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        ready +=
            (*service)->request_file(keys[i], 0, entries[i].path).kind == thumbnail::SlotKind::Ready
                ? 1
                : 0;
    }
    std::printf("%zu of %zu thumbnails\n", ready, entries.size());
    return ready == entries.size() ? 0 : 1;
}

// Scrolls a grid view over the pictures from top to bottom and back, one frame per step, while
// the workers fill the tiles. Prints the slowest frame and how many tiles were ready at the end.
int scroll(const fs::path& folder, const fs::path& cache) {
    ::setenv("MORV_WORKSPACE_ROOTS", "", 1);
    auto service = fe::thumbnails::open_thumbnail_service(cache, fe::thumbnails::kThumbnailWorkers);
    if (!service) {
        return 1;
    }
    const auto entries = fe::views::share_entries(pictures(folder));
    fe::views::ThumbnailTable table;
    const fe::commands::CommandQueue queue;
    auto view = fe::views::build_grid_file_view(entries, {}, queue, std::nullopt, 1.0, 1.0f, {},
                                                std::nullopt, std::nullopt,
                                                fe::views::ThumbnailAccess{*service, table});
    const int width = 1200, height = 800;
    view->place(morv_ui::Rect{0, 0, width, 1e9});
    const double total = view->measure({}, {morv_ui::AvailableSpace::definite(width),
                                            morv_ui::AvailableSpace::max_content()})
                             .height;
    auto text = morv_ui::TextRenderer::create();
    morv_ui::Theme theme = morv_ui::Theme::dark();
    morv_ui::Scene scene;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    double slowest = 0;
    std::vector<double> cpu; // the UI thread's own time per frame, apart from preemption
    size_t frames = 0;
    const double step = 120; // pixels per frame: a brisk scroll
    const auto frame_at = [&](double top) {
        scene.clear();
        // Scrolled as the window's scrollable does it: the view laid out above the viewport.
        view->place(morv_ui::Rect{0, -top, static_cast<double>(width), total - top});
        morv_ui::DrawContext ctx{scene, *text, theme};
        ctx.presence.clip =
            morv_ui::Rect{0, 0, static_cast<double>(width), static_cast<double>(height)};
        const auto t0 = std::chrono::steady_clock::now();
        const double cpu0 = thread_cpu_seconds();
        view->draw(ctx);
        morv_ui::render_scene_argb(scene, reinterpret_cast<uint8_t*>(pixels.data()), width, height,
                                   width * 4, theme.colors.window_background);
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
        slowest = std::max(slowest, d.count());
        cpu.push_back(thread_cpu_seconds() - cpu0);
        ++frames;
    };
    // The window has drawn before it scrolls: the first frame, which loads the fonts, is not
    // counted.
    frame_at(0);
    slowest = 0;
    frames = 0;
    cpu.clear();
    for (double top = 0; top + height < total; top += step) {
        frame_at(top);
    }
    for (double top = total - height; top > 0; top -= step) {
        frame_at(top);
    }
    std::printf("%.6f\n", slowest);
    std::sort(cpu.begin(), cpu.end());
    std::fprintf(stderr,
                 "%zu frames, %zu pictures, %zu jobs still in flight; thread time per frame: "
                 "median %.4f s, 95th percentile %.4f s, slowest %.4f s\n",
                 frames, entries->size(), (*service)->in_flight(), cpu[cpu.size() / 2],
                 cpu[cpu.size() * 95 / 100], cpu.back());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc == 6) {
        return generate(argv[2], std::atoi(argv[3]), static_cast<uint32_t>(std::atoi(argv[4])),
                        static_cast<uint32_t>(std::atoi(argv[5])));
    }
    if (mode == "run" && argc == 4) {
        return run(argv[2], argv[3]);
    }
    if (mode == "scroll" && argc == 4) {
        return scroll(argv[2], argv[3]);
    }
    std::fprintf(stderr,
                 "usage: thumbs_bench generate <folder> <count> <w> <h> | run <folder> <cache> | "
                 "scroll <folder> <cache>\n");
    return 2;
}
