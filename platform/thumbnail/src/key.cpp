// Key derivation and file categories. Keys are SHA-256 digests over a tagged encoding of the
// inputs, so a path key and a content-hash key can never be equal, and every input byte
// (a path is bytes, not text) counts.
#include <thumbnail/key.hpp>

#include <morv_base/ascii.hpp>
#include <morv_base/digest.hpp>
#include <morv_base/hex.hpp>

#include <string_view>

namespace thumbnail {

namespace {

// Appends the value as eight bytes, least significant first, so the encoding does not depend on
// the host's byte order; 0x0102 becomes 02 01 00 00 00 00 00 00.
void put_u64(std::string& out, uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<char>(value >> (8 * i)));
    }
}

} // namespace

// Takes the text after the last dot of the file name, with its case kept. "archive.tar.gz" gives
// "gz", while ".bashrc" (dot first) and "name." (dot last) give an empty string, the same as a
// name with no dot.
std::string extension_of(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= name.size()) {
        return {};
    }
    return name.substr(dot + 1);
}

ThumbKey ThumbKey::of_path_meta(const std::filesystem::path& path, uint64_t size,
                                int64_t modified_ms, uint32_t picture_size) {
    // The tag, ended by a NUL, differs from the content tag, so the two kinds of key never hash
    // the same input. The length prefix marks where the path bytes end, so path bytes cannot run
    // into the size fields that follow.
    std::string input = "morv.thumbnail.path-meta.v1";
    input.push_back('\0');
    put_u64(input, path.native().size());
    input += path.native();
    put_u64(input, size);
    // A negative time keeps its two's-complement bits through the cast, so distinct times still
    // give distinct bytes.
    put_u64(input, static_cast<uint64_t>(modified_ms));
    // The picture size is part of the key, so each thumbnail size of one file has its own key.
    put_u64(input, picture_size);
    ThumbKey key;
    key.digest_ = morv_base::sha256(input);
    return key;
}

ThumbKey ThumbKey::of_content_hash(std::span<const uint8_t> hash, uint32_t picture_size) {
    std::string input = "morv.thumbnail.content.v1";
    input.push_back('\0');
    // Hashes of any length are length-prefixed, so a shorter hash followed by size bytes cannot
    // equal a longer hash.
    put_u64(input, hash.size());
    input.append(reinterpret_cast<const char*>(hash.data()), hash.size());
    put_u64(input, picture_size);
    ThumbKey key;
    key.digest_ = morv_base::sha256(input);
    return key;
}

std::string ThumbKey::text() const {
    return morv_base::to_hex(digest_);
}

// Matches the lowercased extension by a linear scan and returns the category of the first matching
// entry; "Photo.JPG" gives 0 and "backup.tar.gz" gives 4 (by "gz").
uint8_t category_for_path(const std::filesystem::path& path) {
    struct Ext {
        std::string_view ext;
        uint8_t category;
    };
    static constexpr Ext kTable[] = {
        {"png", 0},   {"jpg", 0},    {"jpeg", 0}, {"gif", 0},  {"webp", 0}, {"bmp", 0},
        {"tif", 0},   {"tiff", 0},   {"heic", 0}, {"avif", 0}, {"ico", 0},  {"mp4", 1},
        {"mkv", 1},   {"webm", 1},   {"mov", 1},  {"avi", 1},  {"m4v", 1},  {"mp3", 2},
        {"flac", 2},  {"ogg", 2},    {"opus", 2}, {"wav", 2},  {"m4a", 2},  {"aac", 2},
        {"pdf", 3},   {"zip", 4},    {"tar", 4},  {"gz", 4},   {"tgz", 4},  {"xz", 4},
        {"bz2", 4},   {"7z", 4},     {"zst", 4},  {"rar", 4},  {"doc", 5},  {"docx", 5},
        {"odt", 5},   {"rtf", 5},    {"xls", 6},  {"xlsx", 6}, {"ods", 6},  {"csv", 6},
        {"ppt", 7},   {"pptx", 7},   {"odp", 7},  {"key", 7},  {"epub", 8}, {"mobi", 8},
        {"c", 9},     {"h", 9},      {"cpp", 9},  {"hpp", 9},  {"cc", 9},   {"rs", 9},
        {"py", 9},    {"js", 9},     {"ts", 9},   {"go", 9},   {"java", 9}, {"sh", 9},
        {"json", 9},  {"toml", 9},   {"yaml", 9}, {"yml", 9},  {"html", 9}, {"css", 9},
        {"xml", 9},   {"txt", 10},   {"md", 10},  {"log", 10}, {"ttf", 11}, {"otf", 11},
        {"woff", 11}, {"woff2", 11}, {"svg", 11}, {"psd", 11}, {"xcf", 11}, {"kra", 11},
    };
    const std::string ext = morv_base::lower_ascii(extension_of(path));
    // No extension and an unlisted one both give 12.
    if (ext.empty()) {
        return 12;
    }
    for (const auto& e : kTable) {
        if (e.ext == ext) {
            return e.category;
        }
    }
    return 12;
}

} // namespace thumbnail
