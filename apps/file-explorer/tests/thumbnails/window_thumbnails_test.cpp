// The window's thumbnails on their own: a finished picture makes a frame due only when the
// last frame drew its tile without it, and drawing the frame settles it.
#include "thumbnails/window_thumbnails.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

namespace {

using namespace file_explorer;
using file_explorer::thumbnails::AwaitedPictures;
using file_explorer::thumbnails::open_thumbnail_service;
using file_explorer::thumbnails::WindowThumbnails;
using namespace std::chrono_literals;

thumbnail::ThumbRequest solid_picture(const std::filesystem::path& path) {
    return {path,
            [](const thumbnail::GenerateContext&)
                -> std::expected<thumbnail::RgbaThumb, thumbnail::ThumbError> {
                return thumbnail::RgbaThumb{4, 3, std::vector<uint8_t>(4 * 3 * 4, 120)};
            }};
}

TEST(WindowThumbnails, WithoutAServiceNoFrameIsEverDue) {
    WindowThumbnails none;
    EXPECT_FALSE(none.service());
    none.take_arrivals();
    EXPECT_FALSE(none.frame_due());
}

TEST(WindowThumbnails, OnlyAnAwaitedArrivalMakesAFrameDue) {
    std::string pattern = std::filesystem::temp_directory_path() / "window-thumbs-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path dir = pattern;
    {
        auto service = open_thumbnail_service(dir / "cache", 1);
        ASSERT_TRUE(service);
        WindowThumbnails thumbs(*service);
        ASSERT_TRUE(thumbs.service());
        thumbnail::ThumbnailService& svc = **thumbs.service();

        // A picture that no tile waited for: news, but no frame.
        const auto elsewhere = thumbnail::ThumbKey::of_path_meta(dir / "elsewhere", 1, 0, 256);
        svc.request(elsewhere, 0, solid_picture(dir / "elsewhere"));
        ASSERT_TRUE(svc.block_until_idle(30s));
        thumbs.take_arrivals();
        EXPECT_FALSE(thumbs.frame_due());

        // A tile of the last frame waited for this one (the views note it in the shared list).
        const auto shown = thumbnail::ThumbKey::of_path_meta(dir / "shown", 1, 0, 256);
        AwaitedPictures view_copy = thumbs.awaited();
        view_copy.add(shown);
        svc.request(shown, 0, solid_picture(dir / "shown"));
        ASSERT_TRUE(svc.block_until_idle(30s));
        thumbs.take_arrivals();
        EXPECT_TRUE(thumbs.frame_due());

        // The frame is drawn; the news was taken, so the next turn has none.
        thumbs.frame_drawn();
        EXPECT_FALSE(thumbs.frame_due());
        thumbs.take_arrivals();
        EXPECT_FALSE(thumbs.frame_due());
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

} // namespace
