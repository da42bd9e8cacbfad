// The file view with the thumbnail service: a picture shows its tile until its thumbnail is
// ready (the frame notes that it waits for it), then the thumbnail covering the icon box,
// wrapped once into the shared cache and scaled once to the box's size, then copied frame
// after frame; a file with no thumbnail keeps its tile; folders never ask.
#include "file_view_test_support.hpp"
#include "thumbnails/entry_thumbnail.hpp"
#include "thumbnails/thumbnail_service.hpp"

#include <thumbnail/codec.hpp>

#include <morv_ui/image_scale.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <variant>

namespace {

using namespace file_explorer;
using file_explorer::commands::CommandQueue;
using file_explorer::folder::FileEntry;
using file_explorer::thumbnails::AwaitedPictures;
using file_explorer::thumbnails::EntryKeys;
using file_explorer::thumbnails::open_thumbnail_service;
using file_explorer::thumbnails::ScaledPictures;
using file_explorer::thumbnails::ThumbnailServiceHandle;
using file_explorer::thumbnails::wait_for_thumbnails;
using file_explorer::views::build_grid_file_view;
using file_explorer::views::build_list_file_view;
using file_explorer::views::FileView;
using file_explorer::views::share_entries;
using file_explorer::views::ThumbnailAccess;
using file_explorer::views::ThumbnailTable;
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
    ScaledPictures scaled;
    AwaitedPictures awaited;
    EntryKeys keys;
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

    std::unique_ptr<FileView> view(bool grid, double zoom = 1.0,
                                   file_explorer::views::EntrySnapshot listing = nullptr) {
        CommandQueue queue;
        const ThumbnailAccess access{service, table, scaled, awaited, keys};
        if (!listing) {
            listing = share_entries(entries);
        }
        auto v = grid ? build_grid_file_view(listing, {}, queue, std::nullopt, zoom, 1.0f, {},
                                             std::nullopt, std::nullopt, access)
                      : build_list_file_view(listing, {}, queue, std::nullopt, zoom, 1.0f, {},
                                             std::nullopt, std::nullopt, access, 0, false);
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
    EXPECT_EQ(f.awaited.size(), 2u); // both files wait; the folder never asks
    ASSERT_TRUE(wait_for_thumbnails(f.service, 20s));
    EXPECT_TRUE(f.awaited.any_ready(*f.service));

    frame.draw(*view);
    const auto drawn = images(frame.scene);
    ASSERT_EQ(drawn.size(), 1u); // the picture only: the folder and the text file never have one
    EXPECT_FALSE(f.awaited.any_ready(*f.service));
    const morv_ui::Rect cell = view->grid_cell_rect(1);
    const morv_ui::DrawImage& img = *drawn[0];
    // The icon box of a file: 46 x 1.3 wide, centred, 12 below the cell's top, put on whole
    // pixels.
    const morv_ui::Rect box =
        morv_ui::Rect::from_xywh(cell.left + (cell.width() - 59.8) / 2, cell.top + 12, 59.8, 59.8);
    EXPECT_EQ(img.clip, morv_ui::image_store::pixel_aligned(box));
    EXPECT_DOUBLE_EQ(img.clip.width(), 60.0);
    EXPECT_DOUBLE_EQ(img.radius, 8.0);
    // Scaled once to cover the box, the picture is painted at its own size.
    EXPECT_EQ(img.dest, img.clip);
    EXPECT_EQ(img.image->width, 60u);
    EXPECT_EQ(img.image->height, 60u);
    EXPECT_EQ(f.table.size(), 1u); // the wrapped thumbnail itself
    EXPECT_EQ(f.scaled.scaled_count(), 1u);

    // The next frame, and a new view of the next layout, copy the same scaled picture.
    frame.draw(*view);
    ASSERT_EQ(images(frame.scene).size(), 1u);
    EXPECT_EQ(images(frame.scene)[0]->image, img.image);
    auto rebuilt = f.view(true);
    frame.draw(*rebuilt);
    ASSERT_EQ(images(frame.scene).size(), 1u);
    EXPECT_EQ(images(frame.scene)[0]->image, img.image);
    EXPECT_EQ(f.scaled.scaled_count(), 1u);

    // Another zoom scales it again, to the new size, and drops the old size.
    auto zoomed = f.view(true, 1.3);
    frame.draw(*zoomed);
    ASSERT_EQ(images(frame.scene).size(), 1u);
    const morv_ui::DrawImage& larger = *images(frame.scene)[0];
    EXPECT_EQ(larger.dest, larger.clip);
    EXPECT_EQ(larger.image->width, static_cast<uint32_t>(larger.clip.width()));
    EXPECT_GT(larger.image->width, 60u);
    EXPECT_EQ(f.scaled.scaled_count(), 2u);
    EXPECT_EQ(f.scaled.size(), 1u);
}

TEST(FileViewThumbnails, KeysAreMadeOncePerEntryOfAListing) {
    // A scrolled grid draws the same tiles frame after frame: each file's key (a SHA-256) is
    // made on the first frame only, also by the views of later layouts over the same listing;
    // a folder and an empty file get none. A new listing (the folder changed) makes them anew.
    Fixture f;
    std::ofstream(f.dir / "empty.png").flush();
    f.entries.push_back(on_disk(f.dir / "empty.png"));
    const auto listing = share_entries(f.entries);
    fv_test::Frame frame;
    frame.draw(*f.view(true, 1.0, listing));
    EXPECT_EQ(f.keys.made(), 2u); // wide.png and notes.txt
    EXPECT_EQ(f.keys.key(listing, 3, f.entries[3], f.service->picture_size()), std::nullopt);
    ASSERT_TRUE(wait_for_thumbnails(f.service, 20s));
    auto view = f.view(true, 1.0, listing);
    for (int i = 0; i < 3; ++i) {
        frame.draw(*view);
    }
    EXPECT_EQ(images(frame.scene).size(), 1u);
    EXPECT_EQ(f.keys.made(), 2u);
    EXPECT_EQ(f.keys.key(listing, 1, f.entries[1], f.service->picture_size()),
              file_explorer::thumbnails::thumb_key_for(f.entries[1], f.service->picture_size()));
    // The text file has no picture: after the service said so it has no key to ask with.
    EXPECT_EQ(f.keys.key(listing, 2, f.entries[2], f.service->picture_size()), std::nullopt);

    frame.draw(*f.view(true, 1.0, share_entries(f.entries)));
    EXPECT_EQ(f.keys.made(), 4u);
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
    EXPECT_EQ(drawn[0]->image->width, 18u);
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
