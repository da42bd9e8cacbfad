// Thumbnail keys: every input changes the key, path keys and content keys never meet, and the
// categories of the file-type tiles.
#include <thumbnail/key.hpp>

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <unordered_set>

namespace {

using thumbnail::ThumbKey;

// Each entry in `others` differs from `base` in exactly one of the four arguments, so every
// argument is shown to feed the key.
TEST(ThumbKey, EveryInputChangesThePathKey) {
    const ThumbKey base = ThumbKey::of_path_meta("/a/b.png", 10, 1000, 256);
    // Equal inputs must give equal keys, or a cached thumbnail could never be found again.
    EXPECT_EQ(base, ThumbKey::of_path_meta("/a/b.png", 10, 1000, 256));
    // The last path adds a 0xff byte, which is not valid UTF-8, so the key must take the path as
    // raw bytes and not drop what it cannot decode.
    const ThumbKey others[] = {
        ThumbKey::of_path_meta("/a/c.png", 10, 1000, 256),
        ThumbKey::of_path_meta("/a/b.png", 11, 1000, 256),
        ThumbKey::of_path_meta("/a/b.png", 10, 1001, 256),
        ThumbKey::of_path_meta("/a/b.png", 10, 1000, 128),
        ThumbKey::of_path_meta("/a/b.png\xff", 10, 1000, 256), // paths are bytes
    };
    // The `text()` forms are collected as well, so the rendered keys must also differ, not only
    // `operator!=`.
    std::set<std::string> texts{base.text()};
    for (const auto& k : others) {
        EXPECT_NE(k, base);
        texts.insert(k.text());
    }
    // The six are `base` and its five variants, so any two texts that match shrink the set.
    EXPECT_EQ(texts.size(), 6u);
}

TEST(ThumbKey, ContentKeysDependOnHashAndSizeOnly) {
    // The hash is 32 bytes, all zero but the first.
    std::array<uint8_t, 32> hash{};
    hash[0] = 1;
    const ThumbKey a = ThumbKey::of_content_hash(hash, 256);
    EXPECT_EQ(a, ThumbKey::of_content_hash(hash, 256));
    EXPECT_NE(a, ThumbKey::of_content_hash(hash, 128));
    // A change in the last byte must still change the key, so the whole hash is read and not only
    // a prefix.
    hash[31] = 9;
    EXPECT_NE(a, ThumbKey::of_content_hash(hash, 256));
    // A path that spells the hash bytes is still a different key.
    EXPECT_NE(ThumbKey::of_content_hash(std::span<const uint8_t>(), 256),
              ThumbKey::of_path_meta("", 0, 0, 256));
}

// 64 characters is two lowercase hex digits for each of the 32 digest bytes.
TEST(ThumbKey, TextIsLowerCaseHexOfTheDigestAndHashesSpread) {
    const ThumbKey k = ThumbKey::of_path_meta("/x", 1, 2, 256);
    const std::string t = k.text();
    ASSERT_EQ(t.size(), 64u);
    EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos);
    std::unordered_set<size_t> hashes;
    // One hundred keys that differ only in the second argument must give one hundred distinct
    // `std::hash` values, with no collision among them.
    for (int i = 0; i < 100; ++i) {
        hashes.insert(std::hash<ThumbKey>{}(ThumbKey::of_path_meta("/x", i, 0, 256)));
    }
    EXPECT_EQ(hashes.size(), 100u);
}

// 12 is the value for everything without a known extension: unknown extensions, no extension, a
// leading dot only, a dot in a folder name, or a trailing dot.
TEST(Category, ByExtensionIgnoringCase) {
    struct Case {
        const char* path;
        uint8_t category;
    };
    const Case cases[] = {
        {"/p/a.png", 0},   {"/p/A.JPG", 0},       {"clip.MP4", 1},      {"t.mp3", 2},
        {"doc.pdf", 3},    {"r.zip", 4},          {"r.docx", 5},        {"b.xlsx", 6},
        {"s.pptx", 7},     {"book.epub", 8},      {"main.rs", 9},       {"config.json", 9},
        {"README.md", 10}, {"Inter.ttf", 11},     {"data.parquet", 12}, {"noext", 12},
        {".hidden", 12},   {"/dir.png/file", 12}, {"trailing.", 12},
    };
    // Streaming the path names the failing case in the message.
    for (const auto& c : cases) {
        EXPECT_EQ(thumbnail::category_for_path(c.path), c.category) << c.path;
    }
}

// `extension_of` keeps the case as written ("PNG"), so the case folding seen in
// `category_for_path` happens after extraction; a leading dot of the name and dots in folder names
// never start an extension.
TEST(Category, ExtensionIsAfterTheLastDotOfTheLastComponent) {
    const std::pair<const char*, const char*> cases[] = {
        {"/p/a.PNG", "PNG"}, {"a.tar.gz", "gz"}, {"/dir/.hidden.txt", "txt"}, {".hidden", ""},
        {"trailing.", ""},   {"noext", ""},      {"/dir.png/file", ""},       {"/", ""},
    };
    for (const auto& [path, extension] : cases) {
        EXPECT_EQ(thumbnail::extension_of(path), extension) << path;
    }
}

} // namespace
