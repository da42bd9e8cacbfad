// Opening the service for the root (its folders and fallback), the workspace request forms
// with the thumbnail stored on an item, and the picture cache the views share.
#include "thumbnails/picture_cache.hpp"
#include "thumbnails/thumbnail_service.hpp"

#include <thumbnail/codec.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <fstream>

namespace {

using namespace file_explorer;
using file_explorer::thumbnails::kThumbnailPictureSize;
using file_explorer::thumbnails::open_root_thumbnails;
using file_explorer::thumbnails::open_thumbnail_service;
using file_explorer::thumbnails::request_thumbnail;
using file_explorer::thumbnails::request_thumbnail_with_source;
using file_explorer::thumbnails::temporary_thumbnail_folder;
using file_explorer::thumbnails::ThumbnailPictures;
using file_explorer::thumbnails::ThumbnailServiceHandle;
using file_explorer::thumbnails::wait_for_thumbnails;
using namespace std::chrono_literals;
using thumbnail::SlotKind;

// A folder made with mkdtemp under the system temporary folder and removed with its content when
// the test ends. The path is empty if mkdtemp fails.
class Dir {
public:
    Dir() {
        std::string pattern = std::filesystem::temp_directory_path() / "thumb-glue-XXXXXX";
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~Dir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::filesystem::path operator/(const char* name) const { return path_ / name; }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Encodes a w x h picture whose RGBA bytes are all 200. An empty string comes back if encoding
// fails.
std::string png(uint32_t w, uint32_t h) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4, 200);
    auto bytes = thumbnail::encode_png(w, h, rgba);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

void write(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary) << bytes;
}

// The service creates every missing parent of its cache folder, leaves the last folder with mode
// 0700, and reports kThumbnailPictureSize as its picture size.
TEST(OpenThumbnails, FolderIsMadeWithParentsAndPrivate) {
    Dir dir;
    auto service = open_thumbnail_service(dir / "config/morv-files/thumbnails", 1);
    ASSERT_TRUE(service);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "config/morv-files/thumbnails").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ((*service)->picture_size(), kThumbnailPictureSize);
}

TEST(OpenThumbnails, RootFallsBackToThePerUserTemporaryFolder) {
    Dir dir;
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    const auto fallback = temporary_thumbnail_folder();
    EXPECT_EQ(fallback,
              dir.path() / ("morv-file-explorer-thumbnails-" + std::to_string(::geteuid())));

    auto with_config = open_root_thumbnails(dir / "config");
    ASSERT_TRUE(with_config);
    EXPECT_EQ((*with_config)->cache_folder(), dir / "config/thumbnails");

    // A configuration folder that is a file: the temporary folder takes over.
    write(dir / "not-a-folder", "x");
    // A cache folder cannot be made inside a plain file, so the root falls back to the temporary
    // folder. It does the same when no configuration folder is given.
    auto fell_back = open_root_thumbnails(dir / "not-a-folder");
    ASSERT_TRUE(fell_back);
    EXPECT_EQ((*fell_back)->cache_folder(), fallback);
    auto without = open_root_thumbnails(std::nullopt);
    ASSERT_TRUE(without);
    EXPECT_EQ((*without)->cache_folder(), fallback);

    // Both places unusable (a link stands at the temporary one): no service.
    std::filesystem::remove_all(fallback);
    // With a symbolic link standing at the fallback path, that path is refused as well, and no
    // service is opened.
    std::filesystem::create_directory_symlink(dir.path(), fallback);
    EXPECT_FALSE(open_root_thumbnails(dir / "not-a-folder"));
    ::unsetenv("TMPDIR");
}

// With no service there is nothing to wait for, so the call reports success even with a zero
// timeout.
TEST(WaitForThumbnails, WithoutServiceReturnsAtOnce) {
    EXPECT_TRUE(wait_for_thumbnails(std::nullopt, 0ms));
    EXPECT_TRUE(wait_for_thumbnails(ThumbnailServiceHandle{}, 0ms));
}

// The stored thumbnail (a 10 x 5 picture) against the content (a 30 x 30 picture).
TEST(WorkspaceRequests, StoredThumbnailFirstAndContentOnlyWhenLocal) {
    Dir dir;
    const auto item = dir / "photo.png";
    const auto bare = dir / "bare.png";
    write(item, png(30, 30));
    write(bare, png(30, 30));
    const std::string stored = png(10, 5);
    // Stores a 10 x 5 picture on the item as a user extended attribute, while the file's own
    // content is 30 x 30. The width of the picture that comes back therefore shows which source
    // was used.
    if (::setxattr(item.c_str(), "user.morv.thumb", stored.data(), stored.size(), 0) != 0) {
        GTEST_SKIP() << "no user attributes on this file system";
    }
    auto service = open_thumbnail_service(dir / "cache", 2);
    ASSERT_TRUE(service);
    auto& s = **service;
    // Each key differs only by the size field, so the four requests never share a slot.
    const auto key = [](int i) {
        return thumbnail::ThumbKey::of_path_meta("/k", i, 0, 256);
    };

    // This first round only queues the four jobs. The same requests, made again after the wait,
    // read the finished slots.
    request_thumbnail(s, key(1), 0, item);                   // stored only
    request_thumbnail(s, key(2), 0, bare);                   // stored only, none there
    request_thumbnail_with_source(s, key(3), 0, item, item); // stored first
    request_thumbnail_with_source(s, key(4), 0, bare, bare); // content
    ASSERT_TRUE(wait_for_thumbnails(*service, 20s));

    const auto one = request_thumbnail(s, key(1), 0, item);
    ASSERT_EQ(one.kind, SlotKind::Ready);
    EXPECT_EQ(one.picture->width, 10u);
    // bare.png has no stored thumbnail, and request_thumbnail never reads content, so the slot is
    // unavailable. It keeps the category 0 from the first request even though 4 is passed now.
    const auto two = request_thumbnail(s, key(2), 4, bare);
    EXPECT_EQ(two.kind, SlotKind::Unavailable);
    EXPECT_EQ(two.category, 0); // the category given with the first request
    const auto three = request_thumbnail_with_source(s, key(3), 0, item, item);
    ASSERT_EQ(three.kind, SlotKind::Ready);
    EXPECT_EQ(three.picture->width, 10u);
    // Without a stored thumbnail, the request that names a source decodes the file itself, which
    // is 30 pixels wide.
    const auto four = request_thumbnail_with_source(s, key(4), 0, bare, bare);
    ASSERT_EQ(four.kind, SlotKind::Ready);
    EXPECT_EQ(four.picture->width, 30u);
}

// A copy of the cache shares its entries with the original. An insert wraps the RGBA thumbnail
// into premultiplied pixels: for pixel 1, blue 255 at alpha 128 gives 128, packed with the alpha
// in the top byte.
TEST(PictureCache, WrapsOnceSharesAndDropsTheLeastRecentlyUsedHalf) {
    ThumbnailPictures cache(4);
    const ThumbnailPictures view_copy = cache;
    EXPECT_TRUE(view_copy.shares_with(cache));
    const thumbnail::RgbaThumb pic{2, 1, {255, 0, 0, 255, 0, 0, 255, 128}};
    const auto key = [](int i) {
        return thumbnail::ThumbKey::of_path_meta("/k", i, 0, 256);
    };
    auto wrapped = cache.insert(key(0), pic);
    ASSERT_TRUE(wrapped);
    EXPECT_EQ((*wrapped)->width, 2u);
    // Premultiplied: the half-transparent blue pixel keeps half its blue.
    EXPECT_EQ((*wrapped)->pixels[1], (128u << 24) | 128u);
    EXPECT_EQ(view_copy.find(key(0)), wrapped);
    for (int i = 1; i < 4; ++i) {
        cache.insert(key(i), pic);
    }
    // The lookup makes key(0) the most recently used, so at the fifth insert the keys from 1 to 3
    // are the oldest. key(1) is among those dropped.
    ASSERT_TRUE(cache.find(key(0))); // now the most recently used
    cache.insert(key(4), pic);       // over the limit: the older half goes
    EXPECT_LE(cache.size(), 4u);
    EXPECT_TRUE(cache.find(key(0)));
    EXPECT_TRUE(cache.find(key(4)));
    EXPECT_FALSE(cache.find(key(1)));
    // A 3 x 3 picture with no pixel bytes is refused rather than wrapped.
    EXPECT_FALSE(cache.insert(key(5), thumbnail::RgbaThumb{3, 3, {}}));
}

} // namespace
