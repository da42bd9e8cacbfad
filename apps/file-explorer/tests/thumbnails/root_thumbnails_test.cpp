// The root widget's thumbnail service: opened in the configuration folder when the root is
// built, handed to the file view of each layout, and shared by every view through the root's
// picture cache, so that a frame after the workers finish shows the picture.
#include "root_fixture.hpp"
#include "thumbnails/thumbnail_service.hpp"

#include <thumbnail/codec.hpp>

#include <gtest/gtest.h>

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

// Lays the root out at 800 x 600 and draws one frame.
size_t frame_images(file_explorer::FileExplorerWidget& w) {
    morv_ui::LayoutTree tree;
    auto text = morv_ui::TextRenderer::fixed_advance();
    morv_ui::Theme theme = morv_ui::Theme::dark();
    morv_ui::LayoutContext lctx{1.0f, text.get(), &theme};
    const auto root = w.build_layout(tree, lctx);
    EXPECT_TRUE(tree.compute_layout(
        root, {morv_ui::AvailableSpace::definite(800), morv_ui::AvailableSpace::definite(600)}));
    w.apply_layout(tree, root, {0, 0});
    morv_ui::Scene scene;
    morv_ui::DrawContext ctx{scene, *text, theme};
    w.draw(ctx);
    return images_in(scene);
}

TEST(RootThumbnails, ServiceLivesInTheConfigurationFolderAndFillsTheView) {
    RootFixture f;
    std::vector<uint8_t> rgba(64 * 48 * 4, 90);
    const auto png = thumbnail::encode_png(64, 48, rgba);
    ASSERT_TRUE(png);
    root_test::write_file(f.start() / "picture.png", std::string(png->begin(), png->end()));
    root_test::write_file(f.start() / "notes.txt", "text");
    f.w().navigate_to(f.start());

    const auto& service = f.w().thumbnail_service();
    ASSERT_TRUE(service);
    EXPECT_EQ((*service)->cache_folder(), f.tmp / "config" / "thumbnails");

    EXPECT_EQ(frame_images(f.w()), 0u); // asked, not ready yet
    ASSERT_TRUE(file_explorer::wait_for_thumbnails(service, 20s));
    EXPECT_EQ(frame_images(f.w()), 1u); // the picture; the text file keeps its icon
    // A new layout builds a new view that finds the picture in the shared cache at once.
    EXPECT_EQ(frame_images(f.w()), 1u);
}

} // namespace
