// Drawing a frame of 60 text rows at 1200 x 720: recording the scene and playing it with the
// cairo renderer. The first frame shapes every text; later frames reuse the cached layouts.
#include <morv_ui/renderer.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <benchmark/benchmark.h>

#include <string>

using namespace morv_ui;

namespace {

Scene build_rows(const TextRenderer& text, const Theme& theme, int salt) {
    Scene s;
    s.fill_rect({0, 0, 1200, 720}, theme.colors.window_background);
    for (int i = 0; i < 60; ++i) {
        const double y = 8 + i * 11.8;
        if (i % 7 == 0) {
            s.fill_rounded_rect({6, y, 1194, y + 11}, 4, theme.colors.lift(0.72));
        }
        icons::draw_icon(s, icons::Icon{icons::kFile}, {16, y, 27, y + 11},
                         theme.colors.text_secondary, 1.5);
        const std::string name =
            "Quarterly report " + std::to_string(i) + "-" + std::to_string(salt) + " final.pdf";
        text.draw_text(s, name, {36, y}, 10, theme.colors.text_primary, 700.0);
        text.draw_text(s, std::to_string(1000 + i * 37) + " KB", {760, y}, 10,
                       theme.colors.text_secondary);
        text.draw_text(s, "Mar 14, 2024, 10:2" + std::to_string(i % 10) + " AM", {900, y}, 10,
                       theme.colors.text_secondary);
    }
    return s;
}

// Every iteration draws rows never seen before: the cost of a first frame.
void BM_FirstFrame(benchmark::State& state) {
    auto text = TextRenderer::create();
    const Theme theme = Theme::dark();
    OffscreenRenderer r(1200, 720);
    static int salt = 1;
    for (auto _ : state) {
        Scene s = build_rows(*text, theme, ++salt);
        RenderedFrame f = r.render_resilient(s);
        benchmark::DoNotOptimize(f.pixels.data());
    }
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond);

// The same rows every iteration: later frames.
void BM_LaterFrame(benchmark::State& state) {
    auto text = TextRenderer::create();
    const Theme theme = Theme::dark();
    OffscreenRenderer r(1200, 720);
    {
        Scene warm = build_rows(*text, theme, 0);
        r.render_resilient(warm);
    }
    for (auto _ : state) {
        Scene s = build_rows(*text, theme, 0);
        RenderedFrame f = r.render_resilient(s);
        benchmark::DoNotOptimize(f.pixels.data());
    }
}
BENCHMARK(BM_LaterFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
