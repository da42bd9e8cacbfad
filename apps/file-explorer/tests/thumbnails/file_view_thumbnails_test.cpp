// The file view with the thumbnail service: a picture shows its tile until its thumbnail is
// ready, then the thumbnail covering the icon box, wrapped once into the shared cache; a file
// with no thumbnail keeps its tile; folders never ask.
#include "file_view_test_support.hpp"
#include "thumbnails/thumbnail_service.hpp"

#include <thumbnail/codec.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <variant>

namespace {

using namespace file_explorer;
using namespace std::chrono_literals;

class Dir {
public:
    Dir() {
        std::string pattern = std::filesystem::temp_directory_path() / "thumb-view-XXXXXX";
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~Dir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::filesystem::path operator/(const char* name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

FileEntry on_disk(const std::filesystem::path& path, bool is_dir = false) {
    FileEntry e;
    e.path = path;
    e.name = path.filename().string();
    e.is_dir = is_dir;
    std::error_code ec;
    e.size = is_dir ? 0 : std::filesystem::file_size(path, ec);
    return e;
}

std::vector<const morv_ui::DrawImage*> images(const morv_ui::Scene& scene) {
    std::vector<const morv_ui::DrawImage*> out;
    for (const auto& c : scene.commands()) {
        if (const auto* img = std::get_if<morv_ui::DrawImage>(&c)) {
            out.push_back(img);
        }
    }
    return out;
}

struct Fixture {
    Dir dir;
    ThumbnailServiceHandle service;
    ThumbnailTable table;
    std::vector<FileEntry> entries;

    Fixture() {
        // Keep the test away from any workspace root of the machine.
        ::setenv("MORV_WORKSPACE_ROOTS", "", 1);
        std::vector<uint8_t> rgba(300 * 200 * 4, 255);
        auto png = thumbnail::encode_png(300, 200, rgba);
        std::ofstream(dir / "wide.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png->data()),
                   static_cast<std::streamsize>(png->size()));
        std::ofstream(dir / "notes.txt") << "text";
        std::filesystem::create_directory(dir / "sub");
        entries = {on_disk(dir / "sub", true), on_disk(dir / "wide.png"),
                   on_disk(dir / "notes.txt")};
        auto opened = open_thumbnail_service(dir / "cache", 2);
        EXPECT_TRUE(opened);
        service = opened.value_or(nullptr);
    }
    ~Fixture() { ::unsetenv("MORV_WORKSPACE_ROOTS"); }

    std::unique_ptr<FileView> view(bool grid) {
        CommandQueue queue;
        const ThumbnailAccess access{service, table};
        auto v = grid
                     ? build_grid_file_view(share_entries(entries), {}, queue, std::nullopt, 1.0,
                                            1.0f, {}, std::nullopt, std::nullopt, access)
                     : build_list_file_view(share_entries(entries), {}, queue, std::nullopt, 1.0,
                                            1.0f, {}, std::nullopt, std::nullopt, access, 0, false);
        v->place(morv_ui::Rect{0, 0, 800, 600});
        return v;
    }
};

TEST(FileViewThumbnails, TileUntilReadyThenTheCoveringPicture) {
    Fixture f;
    auto view = f.view(true);
    fv_test::Frame frame;
    frame.draw(*view);
    EXPECT_TRUE(images(frame.scene).empty());
    ASSERT_TRUE(wait_for_thumbnails(f.service, 20s));

    frame.draw(*view);
    const auto drawn = images(frame.scene);
    ASSERT_EQ(drawn.size(), 1u); // the picture only: the folder and the text file never have one
    const morv_ui::Rect cell = view->grid_cell_rect(1);
    const morv_ui::DrawImage& img = *drawn[0];
    // The icon box of a file: 46 x 1.3 wide, centred, 12 below the cell's top.
    EXPECT_NEAR(img.clip.width(), 59.8, 1e-9);
    EXPECT_NEAR(img.clip.left, cell.left + (cell.width() - 59.8) / 2, 1e-9);
    EXPECT_NEAR(img.clip.top, cell.top + 12, 1e-9);
    EXPECT_DOUBLE_EQ(img.radius, 8.0);
    // Covering: the wide picture is as high as the box and overflows it sideways.
    EXPECT_NEAR(img.dest.height(), img.clip.height(), 1e-9);
    EXPECT_GT(img.dest.width(), img.clip.width());
    EXPECT_EQ(img.image->width, 256u);
    EXPECT_EQ(img.image->height, 171u);
    EXPECT_EQ(f.table.size(), 1u);

    // The next frame draws the same wrapped picture.
    frame.draw(*view);
    ASSERT_EQ(images(frame.scene).size(), 1u);
    EXPECT_EQ(images(frame.scene)[0]->image, img.image);
}

TEST(FileViewThumbnails, ListRowsUseTheSmallerRadius) {
    Fixture f;
    auto view = f.view(false);
    fv_test::Frame frame;
    frame.draw(*view);
    ASSERT_TRUE(wait_for_thumbnails(f.service, 20s));
    frame.draw(*view);
    const auto drawn = images(frame.scene);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_DOUBLE_EQ(drawn[0]->radius, 4.0);
    EXPECT_NEAR(drawn[0]->clip.width(), 18.0, 1e-9);
}

TEST(FileViewThumbnails, AStoppedServiceLeavesTheTiles) {
    Fixture f;
    f.service->stop();
    auto view = f.view(true);
    fv_test::Frame frame;
    frame.draw(*view);
    frame.draw(*view);
    EXPECT_TRUE(images(frame.scene).empty());
    // The tile of the picture shows its extension label.
    const auto texts = frame.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "PNG"), texts.end());
}

} // namespace
