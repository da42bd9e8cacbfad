// Every screenshot scenario renders, and each shows what it is for: probes of the written
// pixels (how much differs from a plain shot of the same folder, colours of the generated
// pictures in the thumbnail grids), never comparisons with stored pictures.
#include "shots/scenarios.hpp"
#include "shots/screenshot.hpp"

#include <thumbnail/codec.hpp>

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace file_explorer;
using namespace file_explorer::screenshot;

namespace {

constexpr FrameSize kSize{900, 640};

struct Picture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};

Picture read_picture(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    auto decoded = thumbnail::decode_png(bytes, 1 << 14);
    if (!decoded) {
        return {};
    }
    return {decoded->width, decoded->height, std::move(decoded->rgba)};
}

size_t pixels_differing(const Picture& a, const Picture& b) {
    if (a.rgba.size() != b.rgba.size()) {
        return SIZE_MAX;
    }
    size_t n = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        if (std::abs(a.rgba[i] - b.rgba[i]) + std::abs(a.rgba[i + 1] - b.rgba[i + 1]) +
                std::abs(a.rgba[i + 2] - b.rgba[i + 2]) >
            24) {
            ++n;
        }
    }
    return n;
}

size_t pixels_near(const Picture& p, std::array<int, 3> rgb, int tolerance) {
    size_t n = 0;
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        if (std::abs(p.rgba[i] - rgb[0]) <= tolerance &&
            std::abs(p.rgba[i + 1] - rgb[1]) <= tolerance &&
            std::abs(p.rgba[i + 2] - rgb[2]) <= tolerance) {
            ++n;
        }
    }
    return n;
}

size_t distinct_colours(const Picture& p) {
    std::set<uint32_t> seen;
    for (size_t i = 0; i < p.rgba.size() && seen.size() < 64; i += 4) {
        seen.insert(p.rgba[i] | (p.rgba[i + 1] << 8) | (p.rgba[i + 2] << 16));
    }
    return seen.size();
}

// A folder to browse with folders (drop targets, "Development") and enough files to select
// entries 7 and 8; the fixture folders go into a private runtime folder of the test.
class ScreenshotScenarios : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "shots-scn-XXXXXX").string();
        root_ = new std::filesystem::path(::mkdtemp(tmpl.data()));
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
            saved_runtime_ = new std::string(old);
        }
        ::setenv("XDG_RUNTIME_DIR", root_->c_str(), 1);
        const auto browse = *root_ / "browse";
        for (const char* folder : {"Development", "Music", "Photos"}) {
            std::filesystem::create_directories(browse / folder);
        }
        for (int i = 0; i < 9; ++i) {
            std::ofstream(browse / ("note-" + std::to_string(i) + ".txt")) << "note " << i;
        }
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        std::filesystem::remove_all(*root_, ec);
        delete root_;
        if (saved_runtime_) {
            ::setenv("XDG_RUNTIME_DIR", saved_runtime_->c_str(), 1);
            delete saved_runtime_;
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }

    static std::filesystem::path browse() { return *root_ / "browse"; }

    // Runs a scenario (none: a plain shot) over `path` and reads the picture back.
    static Picture shot(std::optional<std::string> scenario, const std::filesystem::path& path) {
        Options o;
        o.output = *root_ / "out" / ((scenario ? *scenario : std::string("plain")) + ".png");
        o.size = kSize;
        o.scenario = std::move(scenario);
        o.start_path = path;
        auto r = run(o);
        EXPECT_TRUE(r) << (r ? "" : r.error().message);
        return read_picture(o.output);
    }

    static std::filesystem::path fixture(std::string_view name) {
        return *root_ / "morv-files-shots" / std::string(name);
    }

    static std::filesystem::path* root_;
    static std::string* saved_runtime_;
};

std::filesystem::path* ScreenshotScenarios::root_ = nullptr;
std::string* ScreenshotScenarios::saved_runtime_ = nullptr;

TEST_F(ScreenshotScenarios, EveryScenarioRendersAndChangesThePicture) {
    const Picture plain = shot(std::nullopt, browse());
    ASSERT_EQ(plain.width, kSize.width);
    ASSERT_EQ(plain.height, kSize.height);
    // The scenarios that act on the browsed folder, and the least share of the frame each
    // must change (a menu or a badge is small; a panel or a placeholder is large).
    struct Case {
        const char* name;
        size_t least;
    };
    const Case cases[] = {
        {"grid", 5000},       {"select", 2000},  {"status", 300},         {"rename", 300},
        {"places", 0},        {"loading", 5000}, {"error", 5000},         {"remote-account", 20000},
        {"undo-trash", 5000}, {"menu", 5000},    {"context-menu", 10000}, {"reorder", 0},
        {"pindrag", 300},     {"dropmove", 500},
    };
    for (const auto& c : cases) {
        const Picture p = shot(c.name, browse());
        ASSERT_EQ(p.width, kSize.width) << c.name;
        ASSERT_EQ(p.height, kSize.height) << c.name;
        EXPECT_GT(distinct_colours(p), 8u) << c.name;
        if (c.least > 0) {
            EXPECT_GE(pixels_differing(p, plain), c.least) << c.name;
        }
    }
}

TEST_F(ScreenshotScenarios, LoadingAndErrorShowDifferentPlaceholders) {
    EXPECT_GT(pixels_differing(shot("loading", browse()), shot("error", browse())), 1000u);
}

TEST_F(ScreenshotScenarios, FixtureScenariosShowTheirFolderAndTheirStep) {
    // Each fixture scenario against a plain shot of the folder it built.
    const Picture sync = shot("sync", browse());
    EXPECT_GT(distinct_colours(sync), 8u);
    EXPECT_GT(pixels_differing(sync, shot(std::nullopt, browse())), 1000u); // not --path

    const Picture history = shot("history", browse());
    EXPECT_GT(pixels_differing(history, shot(std::nullopt, fixture(shots::kHistoryFolder))),
              20000u);

    const Picture archive = shot("archive", browse());
    EXPECT_GT(distinct_colours(archive), 8u);
    EXPECT_GT(pixels_differing(shot("archive-menu", browse()), archive), 5000u);
}

TEST_F(ScreenshotScenarios, ThumbnailGridShowsThePicturesAndTheDocumentPage) {
    const Picture p = shot("thumbnails", browse());
    // The sunset's top colour, the radial picture's centre and the PDF's title band.
    EXPECT_GT(pixels_near(p, {255, 150, 70}, 12), 50u);
    EXPECT_GT(pixels_near(p, {40, 165, 215}, 12), 50u);
    EXPECT_GT(pixels_near(p, {61, 122, 235}, 12), 50u);
}

TEST_F(ScreenshotScenarios, AttributeThumbnailsShowWithoutContent) {
    const Picture p = shot("thumbnails-fs", browse());
    char probe[8];
    if (::getxattr(fixture(shots::kThumbnailsFsFolder).c_str(), "user.morv.probe", probe,
                   sizeof probe) < 0 &&
        errno == ENOTSUP) {
        GTEST_SKIP() << "no user attributes on this file system";
    }
    // The files are empty: the pictures can only come from their stored thumbnails. Probed
    // are the two whose PNGs are small enough for ext4's attribute space (the gradients of
    // seeds 1 and 2 take 7 to 8 KiB and fit only on file systems with larger values): the
    // sunset's top and the two-way blend's top middle (its sides are cut off to cover the
    // square box).
    EXPECT_GT(pixels_near(p, {255, 150, 70}, 14), 30u);
    EXPECT_GT(pixels_near(p, {245, 95, 120}, 14), 30u);
}

} // namespace
