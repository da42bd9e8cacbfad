/*
 * Checks the screenshot mode from its option parsing (frame size, text scale, reduce-motion word,
 * command-line arguments) through what a run leaves on disk. Written pictures are read back by a
 * small PNG chunk walker and a zlib inflate of the first row, so the header and the top-left pixel
 * can be compared with the dark theme's window background. Other runs pin the refusals (an output
 * that is a pipe or a link, an unwritable parent, a fixture folder planted as a link) and the sync
 * fixture being rebuilt on each run. Tests that point XDG_RUNTIME_DIR at a temporary folder put
 * the old value back after their runs.
 */
#include "shots/screenshot.hpp"

#include <morv_ui/theme.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <zlib.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace file_explorer::screenshot;

namespace {

// A fresh folder from mkdtemp, whose XXXXXX suffix is replaced to make the name unique; the
// destructor removes it with all its contents and ignores any error.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "shots-test-XXXXXX").string();
        path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// Reads a big-endian 32-bit number, as PNG stores its lengths and sizes: bytes 00 00 02 80 give
// 640.
uint32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) |
           uint32_t(b[at + 3]);
}

struct PngInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint8_t bit_depth = 0;
    uint8_t color_type = 0;
    std::vector<uint8_t> idat;
};

// Walks the chunks of a PNG file: the header fields and the joined image data.
std::optional<PngInfo> read_png(const std::filesystem::path& path) {
    // Each chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so it takes 12 +
    // len bytes; a chunk running past the end makes the result empty, while trailing bytes shorter
    // than 12 are ignored. IDAT chunks are joined because one zlib stream may be split over
    // several.
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    static const uint8_t kSig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (b.size() < 8 || !std::equal(kSig, kSig + 8, b.begin())) {
        return std::nullopt;
    }
    PngInfo info;
    size_t at = 8;
    while (at + 12 <= b.size()) {
        const uint32_t len = be32(b, at);
        const std::string type(b.begin() + at + 4, b.begin() + at + 8);
        if (at + 12 + len > b.size()) {
            return std::nullopt;
        }
        // IHDR data holds width and height at offsets 0 and 4, then the bit depth at 8 and the
        // colour type at 9.
        const size_t data = at + 8;
        if (type == "IHDR") {
            info.width = be32(b, data);
            info.height = be32(b, data + 4);
            info.bit_depth = b[data + 8];
            info.color_type = b[data + 9];
        } else if (type == "IDAT") {
            info.idat.insert(info.idat.end(), b.begin() + data, b.begin() + data + len);
        }
        at += 12 + len;
    }
    return info;
}

// The RGB(A) bytes of the top-left pixel of an 8-bit RGB or RGBA PNG (alpha 255 for RGB). Whatever
// the filter of the first row, its first pixel is stored as is (no left or upper neighbour to
// predict from).
std::array<uint8_t, 4> top_left_rgba(const PngInfo& info) {
    // Five bytes hold the row's filter byte and one RGBA pixel; for RGB the fifth byte belongs to
    // the next pixel and goes unused. inflate stops once these five bytes are filled, so only the
    // start of the image is decompressed.
    std::vector<uint8_t> row(1 + 4);
    uLongf out_len = row.size();
    z_stream z{};
    inflateInit(&z);
    z.next_in = const_cast<Bytef*>(info.idat.data());
    z.avail_in = static_cast<uInt>(info.idat.size());
    z.next_out = row.data();
    z.avail_out = static_cast<uInt>(out_len);
    inflate(&z, Z_SYNC_FLUSH);
    inflateEnd(&z);
    // Colour type 6 is RGBA; type 2, RGB, has no alpha and is reported as 255.
    return {row[1], row[2], row[3], info.color_type == 6 ? row[4] : uint8_t{255}};
}

// Turns a 0..1 theme channel into a byte: clamped, scaled and rounded to nearest, so 0.5 becomes
// 127.5 and then 128.
uint8_t channel(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

TEST(ScreenshotOptions, SizeTable) {
    struct Case {
        std::optional<std::string> text;
        FrameSize want;
    };
    // Every rejected text falls back to 1200x720. The table pins that x may be either case, spaces
    // or tabs may surround each part but not split a number, a leading plus is accepted and a
    // minus is not, and each side must be 1 to 16384, so 0, 16385 and values beyond 32 bits fail.
    const Case cases[] = {
        {"800X600", {800, 600}},
        {"800x600", {800, 600}},
        {" 640 x 480 ", {640, 480}},
        {"\t640\tx\t480\t", {640, 480}},
        {"+320x+200", {320, 200}},
        {"800x", {1200, 720}},
        {"x600", {1200, 720}},
        {"big", {1200, 720}},
        {"800", {1200, 720}},
        {"800x600x2", {1200, 720}},
        {"-800x600", {1200, 720}},
        {"4294967296x10", {1200, 720}},
        {"4294967295x10", {1200, 720}},
        {"0x600", {1200, 720}},
        {"800x0", {1200, 720}},
        {"16385x600", {1200, 720}},
        {"800x16385", {1200, 720}},
        {"16384x16384", {16384, 16384}},
        {"1x1", {1, 1}},
        {"8 00x600", {1200, 720}},
        {"", {1200, 720}},
        {std::nullopt, {1200, 720}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_size(c.text), c.want) << (c.text ? *c.text : "<none>");
    }
}

TEST(ScreenshotOptions, TextScaleBounds) {
    struct Case {
        std::optional<std::string> text;
        float want;
    };
    // Values from 0.5 to 4.0 are kept; anything outside, NaN, infinity, trailing text, a negative
    // or no value at all gives 1.0.
    const Case cases[] = {
        {"4.0", 4.0f}, {"0.5", 0.5f}, {"1.25", 1.25f},      {"4.01", 1.0f}, {"0.49", 1.0f},
        {"NaN", 1.0f}, {"nan", 1.0f}, {"inf", 1.0f},        {"2x", 1.0f},   {"", 1.0f},
        {"-2", 1.0f},  {"3", 3.0f},   {std::nullopt, 1.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(parse_text_scale(c.text), c.want) << (c.text ? *c.text : "<none>");
    }
}

TEST(ScreenshotOptions, ReduceMotionOnlyForExactWords) {
    EXPECT_TRUE(parse_reduce_motion("1"));
    EXPECT_TRUE(parse_reduce_motion("true"));
    EXPECT_TRUE(parse_reduce_motion("TRUE"));
    EXPECT_FALSE(parse_reduce_motion("yes"));
    EXPECT_FALSE(parse_reduce_motion("True"));
    EXPECT_FALSE(parse_reduce_motion("0"));
    EXPECT_FALSE(parse_reduce_motion(std::nullopt));
}

TEST(ScreenshotOptions, ReadsArguments) {
    // The output comes as --shots=value while size, scale and path each take the next word as
    // their value; a bare --shots with nothing after it makes read_options fail.
    const std::vector<std::string> args = {
        "--shots=/tmp/x.png", "--size", "640x480", "--text-scale", "2", "--path", "rel/dir"};
    auto o = read_options(args);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->output, "/tmp/x.png");
    EXPECT_EQ(o->size, (FrameSize{640, 480}));
    EXPECT_FLOAT_EQ(o->text_scale, 2.0f);
    ASSERT_TRUE(o->start_path);
    EXPECT_EQ(*o->start_path, "rel/dir"); // kept as given, not made absolute
    EXPECT_FALSE(o->scenario);
    EXPECT_FALSE(read_options(std::vector<std::string>{"--shots"}));
}

TEST(ScreenshotRun, WritesPngOfTheFrameIntoNewParentFolder) {
    TempDir dir;
    const auto folder = dir.path / "browse";
    std::filesystem::create_directories(folder / "Documents");
    std::ofstream(folder / "notes.txt") << "hello";
    Options o;
    o.output = dir.path / "out" / "nested" / "shot.png";
    o.size = {640, 480};
    o.start_path = folder;
    auto r = run(o);
    ASSERT_TRUE(r) << r.error().message;

    auto png = read_png(o.output);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 640u);
    EXPECT_EQ(png->height, 480u);
    EXPECT_EQ(png->bit_depth, 8);
    ASSERT_TRUE(png->color_type == 2 || png->color_type == 6); // RGB or RGBA
    ASSERT_FALSE(png->idat.empty());

    // The top-left corner is expected to show the window background; a tolerance of 1 allows for
    // rounding between the float colour and its byte.
    const auto bg = morv_ui::Theme::dark().colors.window_background;
    const auto px = top_left_rgba(*png);
    EXPECT_NEAR(px[0], channel(bg.r), 1);
    EXPECT_NEAR(px[1], channel(bg.g), 1);
    EXPECT_NEAR(px[2], channel(bg.b), 1);
    EXPECT_EQ(px[3], 255);

    // Nothing but the picture is left in its folder (the write went through a rename).
    size_t files = 0;
    for ([[maybe_unused]] const auto& e :
         std::filesystem::directory_iterator(o.output.parent_path())) {
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST(ScreenshotRun, UnwritableOutputIsAPublishError) {
    TempDir dir;
    std::ofstream(dir.path / "file") << "x";
    Options o;
    o.output = dir.path / "file" / "shot.png"; // parent is a regular file
    o.size = {64, 48};
    o.start_path = dir.path;
    auto r = run(o);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().publish);
}

// `--shots` at a pipe or a link: the run refuses it (exit status 1) and leaves it as it was,
// where a rename would have replaced the node itself (as root, /dev/null with a file).
TEST(ScreenshotRun, RefusesAnOutputThatIsNoRegularFile) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir.path / "pipe").c_str(), 0600), 0);
    std::ofstream(dir.path / "target.png") << "kept";
    std::filesystem::create_symlink(dir.path / "target.png", dir.path / "link.png");
    struct Case {
        const char* name;
        mode_t kind;
    } cases[] = {{"pipe", S_IFIFO}, {"link.png", S_IFLNK}};
    // Each case goes through run_from_args, which returns the exit status; lstat, unlike stat,
    // reports the link itself, so the node's own type is compared.
    for (const auto& c : cases) {
        const std::vector<std::string> args = {"--shots", (dir.path / c.name).native(),
                                               "--size",  "64x48",
                                               "--path",  dir.path.native()};
        EXPECT_EQ(run_from_args(args), 1) << c.name;
        struct stat st {};
        ASSERT_EQ(::lstat((dir.path / c.name).c_str(), &st), 0) << c.name;
        EXPECT_EQ(st.st_mode & S_IFMT, c.kind) << c.name;
    }
    // The file behind the link still holds its text, so nothing was written through the link
    // either.
    std::ifstream kept(dir.path / "target.png");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
}

TEST(ScreenshotRun, ScenarioNamesMatchWithTheirCase) {
    // "Grid" is no scenario: the run opens --path as without one.
    TempDir dir;
    Options o;
    o.output = dir.path / "shot.png";
    o.size = {64, 48};
    o.scenario = "Grid";
    o.start_path = dir.path;
    auto r = run(o);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_TRUE(std::filesystem::exists(o.output));
}

TEST(ScreenshotRun, SyncScenarioBuildsItsFolderAndIgnoresPath) {
    TempDir dir;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1);
    const auto fixture = dir.path / "morv-files-shots" / "morv-files-sync-demo";
    std::filesystem::create_directories(fixture);
    // The pre-made parent gets owner-only permissions, matching the private folder the run keeps
    // its fixtures in.
    std::filesystem::permissions(dir.path / "morv-files-shots", std::filesystem::perms::owner_all);
    // A leftover file is planted to show the run empties the fixture folder before filling it.
    std::ofstream(fixture / "stale.txt") << "left from an earlier run";
    Options o;
    o.output = dir.path / "shot.png";
    o.size = {320, 240};
    o.scenario = "sync";
    // A missing start path does not fail the run, since the sync scenario browses its own folder.
    o.start_path = dir.path / "does-not-exist";
    auto r = run(o);
    ASSERT_TRUE(r) << r.error().message;
    auto again = run(o); // a second run starts from a fresh folder again
    if (saved) {
        ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_TRUE(std::filesystem::exists(o.output));
    EXPECT_FALSE(std::filesystem::exists(fixture / "stale.txt"));
    size_t items = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(fixture)) {
        ++items;
    }
    EXPECT_EQ(items, 7u); // six files and the folder
    EXPECT_TRUE(std::filesystem::is_directory(fixture / "shared-assets"));
    for (const char* name : {"Design brief.md", "meeting-notes.txt", "Q3 budget.ods",
                             "architecture.pdf", "launch-video.mp4", "dataset.parquet"}) {
        EXPECT_TRUE(std::filesystem::is_regular_file(fixture / name)) << name;
    }
    char value[32] = {};
    // getxattr returns the value's length, which bounds the string built from it, as the stored
    // value carries no terminator.
    const auto n =
        ::getxattr((fixture / "Q3 budget.ods").c_str(), "user.morv.sync", value, sizeof value);
    if (n >= 0) { // file systems without user attributes still get the files
        EXPECT_EQ(std::string(value, static_cast<size_t>(n)), "projected");
    }
}

} // namespace

// The fixture folder is private: a link planted where it would go is refused, and nothing is
// written through it.
TEST(ScreenshotRun, RefusesAFixtureFolderPlantedAsALink) {
    TempDir dir;
    const auto victim = dir.path / "victim";
    std::filesystem::create_directories(victim / "morv-files-sync-demo");
    std::ofstream(victim / "morv-files-sync-demo" / "keep.txt") << "precious";
    // The shots folder is a link to another directory that already holds a sync-demo folder with a
    // file in it.
    std::filesystem::create_directory_symlink(victim, dir.path / "morv-files-shots");
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", dir.path.c_str(), 1);
    Options o;
    o.output = dir.path / "shot.png";
    o.size = {320, 240};
    o.scenario = "sync";
    auto r = run(o);
    // The old value goes back before the asserts, so a failed check still leaves the environment
    // as it was.
    if (saved) {
        ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("private folder"), std::string::npos) << r.error().message;
    EXPECT_TRUE(std::filesystem::exists(victim / "morv-files-sync-demo" / "keep.txt"));
    EXPECT_FALSE(std::filesystem::exists(o.output));
}
