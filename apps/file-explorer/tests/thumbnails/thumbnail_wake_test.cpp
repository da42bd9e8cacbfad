// Finished thumbnails reach the screen without input: the root, driven by the window loop's
// own turns and given no event, draws a frame once the pictures its last frame waited for are
// ready, and draws nothing for pictures that no tile waits for.
#include "root_fixture.hpp"
#include "thumbnails/thumbnail_service.hpp"

#include <thumbnail/codec.hpp>

#include <morv_ui/event_loop.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>
#include <variant>

namespace {

using namespace std::chrono_literals;
using root_test::RootFixture;

size_t images_in(const morv_ui::Scene& scene) {
    size_t n = 0;
    for (const auto& c : scene.commands()) {
        n += std::holds_alternative<morv_ui::DrawImage>(c) ? 1 : 0;
    }
    return n;
}

// The window loop without the window: each turn syncs and draws a frame only when the loop
// says one is due, as the SDL loop does; between turns the clock moves on by the time the
// loop would sleep, so animations run out.
struct Loop {
    std::shared_ptr<morv_base::ManualClock> clock;
    std::shared_ptr<morv_ui::TextRenderer> text = morv_ui::TextRenderer::fixed_advance();
    morv_ui::Theme theme = morv_ui::Theme::dark();
    morv_ui::EventLoop loop;
    size_t frames = 0;
    size_t last_images = 0;

    Loop(morv_ui::Widget& root, std::shared_ptr<morv_base::ManualClock> c)
        : clock(c), loop(root, std::move(c), *text, theme) {
        loop.set_viewport({1000, 600}, 1.0);
    }
    // One turn; true when it drew a frame.
    bool turn() {
        loop.idle_turn();
        if (!loop.needs_frame()) {
            return false;
        }
        morv_ui::Scene scene;
        loop.draw_frame(scene);
        if (loop.relayout_after_frame()) {
            scene.clear();
            loop.draw_frame(scene);
        }
        ++frames;
        last_images = images_in(scene);
        return true;
    }
    // Turns as the window takes them without any event, the clock moving on by each wait (a
    // tenth of a second at most at once), until two seconds pass without a frame: the status
    // bubble and every other animation have run out.
    void settle() {
        using namespace std::chrono_literals;
        auto quiet_since = clock->now();
        for (int i = 0; i < 5000; ++i) {
            if (turn()) {
                quiet_since = clock->now();
            }
            if (clock->now() - quiet_since >= 2s) {
                return;
            }
            const auto wait = std::clamp<std::chrono::milliseconds>(
                loop.wait_timeout().value_or(100ms), 1ms, 100ms);
            clock->advance(wait);
            if (wait == 1ms) {
                // A guard on the real clock (the re-listing after a change notice) passes.
                std::this_thread::sleep_for(1ms);
            }
        }
        ADD_FAILURE() << "the loop never came to rest";
    }
};

std::string png_bytes(uint32_t w, uint32_t h, uint8_t shade) {
    const auto png = thumbnail::encode_png(w, h, std::vector<uint8_t>(size_t{w} * h * 4, shade));
    EXPECT_TRUE(png);
    return png ? std::string(png->begin(), png->end()) : std::string();
}

TEST(ThumbnailWake, PicturesFinishedWithoutInputAreDrawn) {
    RootFixture f;
    for (int i = 0; i < 6; ++i) {
        root_test::write_file(f.start() / ("p" + std::to_string(i) + ".png"),
                              png_bytes(40, 30, static_cast<uint8_t>(40 * i)));
    }
    f.w().navigate_to(f.start());
    f.w().run_command(file_explorer::cmd::SetViewMode{true});
    const auto& service = f.w().thumbnail_service();
    ASSERT_TRUE(service);

    // Every worker is held busy first, so the grid's pictures stay pending however fast the
    // machine is.
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::atomic<size_t> holding{0};
    std::promise<void> all_held;
    for (size_t i = 0; i < file_explorer::thumbnails::kThumbnailWorkers; ++i) {
        (*service)->request(thumbnail::ThumbKey::of_path_meta("/held", i, 0, 256), 0,
                            {"/held",
                             [&, gate](const thumbnail::GenerateContext&)
                                 -> std::expected<thumbnail::RgbaThumb, thumbnail::ThumbError> {
                                 if (++holding == file_explorer::thumbnails::kThumbnailWorkers) {
                                     all_held.set_value();
                                 }
                                 gate.wait();
                                 return std::unexpected(thumbnail::ThumbError{"held"});
                             }});
    }
    all_held.get_future().wait();

    Loop loop(f.w(), f.clock);
    loop.settle();
    ASSERT_GT(loop.frames, 0u);
    EXPECT_EQ(loop.last_images, 0u); // asked for, not made yet
    EXPECT_FALSE(loop.turn());       // nothing to draw while the workers are busy
    const size_t frames = loop.frames;

    release.set_value();
    ASSERT_TRUE(file_explorer::thumbnails::wait_for_thumbnails(service, 30s));
    // No event: the loop's next turns (the window's wake-up) draw the pictures.
    loop.settle();
    EXPECT_GT(loop.frames, frames);
    EXPECT_EQ(loop.last_images, 6u);
    EXPECT_FALSE(loop.turn());
}

TEST(ThumbnailWake, PicturesNoTileWaitsForDrawNothing) {
    RootFixture f;
    root_test::write_file(f.start() / "shown.png", png_bytes(40, 30, 90));
    f.w().navigate_to(f.start());
    f.w().run_command(file_explorer::cmd::SetViewMode{true});
    const auto& service = f.w().thumbnail_service();
    ASSERT_TRUE(service);
    Loop loop(f.w(), f.clock);
    loop.settle();
    ASSERT_TRUE(file_explorer::thumbnails::wait_for_thumbnails(service, 30s));
    loop.settle();
    ASSERT_EQ(loop.last_images, 1u);
    const size_t frames = loop.frames;

    // A picture of a file that is not shown arrives: the service has news, no tile waits.
    root_test::write_file(f.tmp / "elsewhere.png", png_bytes(40, 30, 200));
    (*service)->request_file(thumbnail::ThumbKey::of_path_meta(f.tmp / "elsewhere.png", 1, 0, 256),
                             0, f.tmp / "elsewhere.png");
    ASSERT_TRUE(file_explorer::thumbnails::wait_for_thumbnails(service, 30s));
    loop.settle();
    EXPECT_EQ(loop.frames, frames);
    EXPECT_FALSE((*service)->take_arrivals()); // the root took the news and let it be
}

} // namespace
