// The root widget's thumbnail service: opened in the configuration folder when the root is
// built, handed to the file view of each layout, and shared by every view through the root's
// picture cache, so that a frame after the workers finish shows the picture.
#include "root_fixture.hpp"
#include "thumbnails/thumbnail_service.hpp"

#include <thumbnail/codec.hpp>

#include <gtest/gtest.h>

#include <zlib.h>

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

// Lays the root out at 800 x 600 and draws one frame; `texts` receives the frame's texts.
size_t frame_images(file_explorer::FileExplorerWidget& w,
                    std::vector<std::string>* texts = nullptr) {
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
    if (texts) {
        for (const auto& c : scene.commands()) {
            if (const auto* t = std::get_if<morv_ui::TextRun>(&c)) {
                texts->push_back(t->text);
            }
        }
    }
    return images_in(scene);
}

// A PNG that declares 100,000 x 100,000 pixels: a real 1 x 1 file with its header rewritten
// and its checksum fixed, so only the size bound stops it.
std::string huge_png() {
    std::vector<uint8_t> rgba(4, 200);
    auto png = thumbnail::encode_png(1, 1, rgba);
    std::string b(png->begin(), png->end());
    for (int i = 16; i < 24; i += 4) {
        b[i] = 0x00, b[i + 1] = 0x01, b[i + 2] = static_cast<char>(0x86),
        b[i + 3] = static_cast<char>(0xa0);
    }
    const auto crc =
        static_cast<uint32_t>(::crc32(0, reinterpret_cast<const Bytef*>(b.data() + 12), 17));
    for (int i = 0; i < 4; ++i) {
        b[29 + i] = static_cast<char>(crc >> (24 - 8 * i));
    }
    return b;
}

// A PDF whose page tree names itself as its own child.
std::string looping_pdf() {
    return "%PDF-1.4\n1 0 obj\n<</Type/Catalog/Pages 2 0 R>>\nendobj\n"
           "2 0 obj\n<</Type/Pages/Kids[2 0 R]/Count 1>>\nendobj\n"
           "trailer\n<</Size 3/Root 1 0 R>>\n%%EOF\n";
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
    ASSERT_TRUE(file_explorer::thumbnails::wait_for_thumbnails(service, 20s));
    EXPECT_EQ(frame_images(f.w()), 1u); // the picture; the text file keeps its icon
    // A new layout builds a new view that finds the picture in the shared cache at once.
    EXPECT_EQ(frame_images(f.w()), 1u);
}

TEST(RootThumbnails, HostilePicturesKeepTheirTilesAndFreeTheWorkers) {
    RootFixture f;
    std::vector<uint8_t> rgba(320 * 240 * 4, 120);
    const auto jpeg = thumbnail::encode_jpeg(320, 240, rgba);
    ASSERT_TRUE(jpeg);
    const auto good = thumbnail::encode_png(32, 24, std::vector<uint8_t>(32 * 24 * 4, 90));
    ASSERT_TRUE(good);
    root_test::write_file(f.start() / "huge.png", huge_png());
    root_test::write_file(f.start() / "cut.jpg",
                          std::string(jpeg->begin(), jpeg->begin() + jpeg->size() / 3));
    root_test::write_file(f.start() / "loop.pdf", looping_pdf());
    root_test::write_file(f.start() / "good.png", std::string(good->begin(), good->end()));
    f.w().navigate_to(f.start());
    f.w().run_command(file_explorer::cmd::SetViewMode{true});

    const auto& service = f.w().thumbnail_service();
    ASSERT_TRUE(service);
    frame_images(f.w());
    // Every job ends: none is stuck on a hostile file.
    ASSERT_TRUE(file_explorer::thumbnails::wait_for_thumbnails(service, 60s));
    EXPECT_EQ((*service)->in_flight(), 0u);
    std::vector<std::string> texts;
    EXPECT_EQ(frame_images(f.w(), &texts), 1u); // only the good picture
    // The hostile files keep their file-type tiles, labelled with their extensions.
    for (const char* label : {"PNG", "JPG", "PDF"}) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), label), texts.end()) << label;
    }
}

} // namespace
