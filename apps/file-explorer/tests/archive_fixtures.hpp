#pragma once
// Small builders for archive tests: a scratch folder, hand-made ZIP files (any name, mode or
// declared size, so broken and hostile archives can be made on purpose), tar files through
// libarchive, and a raw tar header for sizes no honest writer would produce.
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <locale.h>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace archive_test {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path;
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "archive-test-XXXXXX").string();
        char* made = ::mkdtemp(tmpl.data());
        if (made == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
            return;
        }
        path = made;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

inline void write_file(const fs::path& path, std::string_view data) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The names directly inside a folder.
inline std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

inline void put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}
inline void put32(std::string& s, uint32_t v) {
    put16(s, static_cast<uint16_t>(v));
    put16(s, static_cast<uint16_t>(v >> 16));
}
inline void put64(std::string& s, uint64_t v) {
    put32(s, static_cast<uint32_t>(v));
    put32(s, static_cast<uint32_t>(v >> 32));
}
inline uint16_t get16(const std::string& s, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) |
                                 (static_cast<unsigned char>(s[at + 1]) << 8));
}
inline uint32_t get32(const std::string& s, size_t at) {
    return get16(s, at) | (static_cast<uint32_t>(get16(s, at + 2)) << 16);
}

// One stored (uncompressed) entry of a hand-made ZIP.
struct RawZipEntry {
    std::string name;
    std::string data;
    std::optional<uint64_t> declared_size =
        std::nullopt; // uncompressed size claimed, default data.size()
    std::optional<uint32_t> unix_mode = std::nullopt; // e.g. 0120777 for a symbolic link
};

inline std::string raw_zip(const std::vector<RawZipEntry>& entries) {
    std::string out;
    std::string central;
    for (const auto& e : entries) {
        const uint64_t size = e.declared_size.value_or(e.data.size());
        const bool zip64 = size >= 0xFFFFFFFFu;
        const uint32_t crc = static_cast<uint32_t>(crc32(
            0, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size())));
        const uint32_t offset = static_cast<uint32_t>(out.size());
        std::string extra;
        if (zip64) {
            put16(extra, 1);
            put16(extra, 16);
            put64(extra, size);
            put64(extra, e.data.size());
        }
        put32(out, 0x04034b50);
        put16(out, zip64 ? 45 : 20);
        put16(out, 0);
        put16(out, 0); // stored
        put16(out, 0);
        put16(out, 0x0021);
        put32(out, crc);
        put32(out, zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(e.data.size()));
        put32(out, zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(size));
        put16(out, static_cast<uint16_t>(e.name.size()));
        put16(out, static_cast<uint16_t>(extra.size()));
        out += e.name;
        out += extra;
        out += e.data;

        put32(central, 0x02014b50);
        put16(central, e.unix_mode ? (3 << 8) | 20 : 20);
        put16(central, zip64 ? 45 : 20);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0x0021);
        put32(central, crc);
        put32(central, zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(e.data.size()));
        put32(central, zip64 ? 0xFFFFFFFFu : static_cast<uint32_t>(size));
        put16(central, static_cast<uint16_t>(e.name.size()));
        put16(central, static_cast<uint16_t>(extra.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, e.unix_mode ? *e.unix_mode << 16 : 0);
        put32(central, offset);
        central += e.name;
        central += extra;
    }
    const uint32_t cd_offset = static_cast<uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<uint16_t>(entries.size()));
    put16(out, static_cast<uint16_t>(entries.size()));
    put32(out, static_cast<uint32_t>(central.size()));
    put32(out, cd_offset);
    put16(out, 0);
    return out;
}

// One entry of a tar written through libarchive.
struct TarEntry {
    std::string name;
    std::string data;
    unsigned type = AE_IFREG;  // AE_IFREG, AE_IFDIR, AE_IFLNK, AE_IFIFO
    std::string link = {};     // symbolic link target
    std::string hardlink = {}; // hard link target (makes a hard link entry)
};

// Writes a pax tar (gzip-compressed when `gzip`). `count_of` repeats the entries that many
// times in a row: entry i repeated count_of[i] times (default once).
inline void write_tar(const fs::path& path, const std::vector<TarEntry>& entries, bool gzip,
                      const std::vector<uint64_t>& count_of = {}) {
    // Names are UTF-8 (or raw bytes, which the pax writer then marks as binary).
    locale_t utf8 = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(0));
    locale_t previous = uselocale(utf8);
    struct archive* a = archive_write_new();
    archive_write_set_format_pax_restricted(a);
    if (gzip) {
        archive_write_add_filter_gzip(a);
    }
    ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK) << archive_error_string(a);
    struct archive_entry* e = archive_entry_new();
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& t = entries[i];
        uint64_t times = i < count_of.size() ? count_of[i] : 1;
        for (uint64_t k = 0; k < times; ++k) {
            archive_entry_clear(e);
            archive_entry_set_pathname(e, t.name.c_str());
            archive_entry_set_filetype(e, t.type);
            archive_entry_set_perm(e, t.type == AE_IFDIR ? 0755 : 0644);
            archive_entry_set_mtime(e, 1'600'000'000, 0);
            if (!t.hardlink.empty()) {
                archive_entry_set_hardlink(e, t.hardlink.c_str());
            }
            if (t.type == AE_IFLNK) {
                archive_entry_set_symlink(e, t.link.c_str());
            }
            archive_entry_set_size(e,
                                   t.type == AE_IFREG ? static_cast<la_int64_t>(t.data.size()) : 0);
            EXPECT_GE(archive_write_header(a, e), ARCHIVE_WARN) << archive_error_string(a);
            if (t.type == AE_IFREG && !t.data.empty() && t.hardlink.empty()) {
                archive_write_data(a, t.data.data(), t.data.size());
            }
        }
    }
    archive_entry_free(e);
    archive_write_close(a);
    archive_write_free(a);
    uselocale(previous);
    freelocale(utf8);
}

// A lone ustar header for a regular file claiming `size` bytes (base-256 encoded, as GNU tar
// does for sizes past 8 GiB), followed by no data at all.
inline std::string raw_tar_header(const std::string& name, uint64_t size) {
    std::string h(512, '\0');
    h.replace(0, name.size(), name);
    h.replace(100, 7, "0000644");
    h.replace(108, 7, "0000000");
    h.replace(116, 7, "0000000");
    h[124] = static_cast<char>(0x80);
    for (int i = 0; i < 8; ++i) {
        h[135 - i] = static_cast<char>((size >> (8 * i)) & 0xFF);
    }
    h.replace(136, 11, "00000000000");
    h[156] = '0';
    h.replace(257, 6, std::string("ustar\0", 6));
    h.replace(263, 2, "00");
    h.replace(148, 8, "        ");
    unsigned sum = 0;
    for (unsigned char c : h) {
        sum += c;
    }
    char field[8];
    std::snprintf(field, sizeof field, "%06o", sum);
    h.replace(148, 6, field, 6);
    h[154] = '\0';
    h[155] = ' ';
    return h + std::string(1024, '\0');
}

} // namespace archive_test
