/*
 * Builds test inputs on disk. `TempDir` makes a unique folder and removes it with all its contents
 * when it goes out of scope. `make_rgba` and `halves` produce tightly packed RGBA buffers, which
 * `png_of` and `jpeg_of` encode with the thumbnail codec and `write_file` stores. `make_pdf` lays
 * objects out while recording their byte offsets for the cross-reference table. `write_zip` and
 * `write_epub` write archives entry by entry through libarchive. The encoder helpers report
 * failure with a non-fatal expectation and return an empty buffer, so the calling test carries on.
 */
#pragma once
// Small fixtures for the thumbnail tests: a private temporary folder, generated pictures,
// a minimal PDF with a correct cross-reference table, and an EPUB written with libarchive.
#include <thumbnail/codec.hpp>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace thumb_test {

class TempDir {
public:
    TempDir() {
        // `mkdtemp` replaces the trailing six X characters in place, so it needs a writable buffer
        // rather than the path object.
        std::string pattern = (std::filesystem::temp_directory_path() / "thumbs-test-XXXXXX");
        // If `mkdtemp` fails, `path_` stays empty.
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~TempDir() {
        // The error_code overload keeps the destructor from throwing when removal fails.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    // Lets tests write `dir / "name"` just as with a path.
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

struct Rgba {
    uint8_t r, g, b, a;
};

// A picture whose pixels come from a function of (x, y).
inline std::vector<uint8_t> make_rgba(uint32_t w, uint32_t h,
                                      const std::function<Rgba(uint32_t, uint32_t)>& f) {
    // Widening to size_t before multiplying keeps w*h*4 out of 32-bit arithmetic; 640 x 480 gives
    // 1,228,800 bytes.
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            const Rgba p = f(x, y);
            // Rows are stored one after another at 4 bytes per pixel; for w = 8, pixel (3, 2)
            // starts at (2*8+3)*4 = 76.
            uint8_t* o = out.data() + (static_cast<size_t>(y) * w + x) * 4;
            o[0] = p.r;
            o[1] = p.g;
            o[2] = p.b;
            o[3] = p.a;
        }
    }
    return out;
}

// Left half red, right half blue, opaque.
inline std::vector<uint8_t> halves(uint32_t w, uint32_t h) {
    // With an odd width the blue half gets the extra column: for w = 65, w/2 is 32, so columns
    // 0–31 are red and 32–64 are blue.
    return make_rgba(w, h, [w](uint32_t x, uint32_t) {
        return x < w / 2 ? Rgba{255, 0, 0, 255} : Rgba{0, 0, 255, 255};
    });
}

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    // Truncation lets a file be overwritten with fewer bytes; the temporary stream is flushed and
    // closed at the end of the statement, and write errors go unreported.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}
inline void write_file(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    write_file(path, std::string(bytes.begin(), bytes.end()));
}
inline std::string as_string(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

inline std::vector<uint8_t> png_of(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba) {
    // A failed encode marks the test failed but returns an empty vector instead of aborting.
    auto png = thumbnail::encode_png(w, h, rgba);
    EXPECT_TRUE(png.has_value());
    return png.value_or(std::vector<uint8_t>{});
}
inline std::vector<uint8_t> jpeg_of(uint32_t w, uint32_t h, const std::vector<uint8_t>& rgba,
                                    int quality = 90) {
    auto jpeg = thumbnail::encode_jpeg(w, h, rgba, quality);
    EXPECT_TRUE(jpeg.has_value());
    return jpeg.value_or(std::vector<uint8_t>{});
}

// The RGBA of one thumbnail pixel.
inline Rgba pixel(const thumbnail::RgbaThumb& t, uint32_t x, uint32_t y) {
    // Same layout as `make_rgba`; the caller must keep x below width and y below height, because
    // nothing here checks it.
    const uint8_t* p = t.rgba.data() + (static_cast<size_t>(y) * t.width + x) * 4;
    return Rgba{p[0], p[1], p[2], p[3]};
}

// A PDF of the given object bodies (object n is bodies[n - 1]) with a correct cross-reference
// table and a trailer naming object 1 as the catalog.
inline std::string make_pdf(const std::vector<std::string>& bodies) {
    std::string out = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < bodies.size(); ++i) {
        // Each offset is taken before "n 0 obj" is written, because a cross-reference entry points
        // at the start of that line.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    // The subsection starts at object 0 and counts bodies+1, because entry 0 is the required free
    // entry with generation 65535.
    out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        // Each entry is exactly 20 bytes: a 10-digit offset, a space, a 5-digit generation, a
        // space, 'n', a space and a line feed.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    // `/Size` matches the entry count, and startxref holds the byte offset of the "xref" keyword.
    out += "trailer\n<</Size " + std::to_string(bodies.size() + 1) + "/Root 1 0 R>>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

inline std::string stream_object(const std::string& dict_extra, const std::string& content) {
    // /Length is the content's exact byte count, since "endstream" follows the content directly;
    // content that should end in a line feed must include it itself.
    return "<<" + dict_extra + "/Length " + std::to_string(content.size()) + ">>\nstream\n" +
           content + "endstream";
}

// A one-page PDF 300 x 400 points, white with a blue band along its top.
inline std::string banded_pdf() {
    // PDF places its origin at the bottom left, so the rectangle at y 340, 60 points high on a
    // 400-point page, fills the top band; q and Q save and restore the graphics state around the
    // fill colour.
    const std::string content = "q\n0.24 0.48 0.92 rg\n0 340 300 60 re f\nQ\n";
    // The objects refer to each other by number: catalog 1 names pages 2, which lists page 3,
    // whose contents are stream 4.
    return make_pdf({"<</Type/Catalog/Pages 2 0 R>>", "<</Type/Pages/Kids[3 0 R]/Count 1>>",
                     "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 400]/Contents 4 0 R>>",
                     stream_object("", content)});
}

// A ZIP written with libarchive: entries in order, each stored or deflated.
struct ZipEntry {
    std::string name;
    std::string data;
    // When true, the entry is written uncompressed.
    bool stored = false;
};
inline void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
    archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    // A fatal assertion here returns only from this helper; the calling test continues unless it
    // checks for fatal failures.
    ASSERT_EQ(archive_write_open_filename(a, path.c_str()), ARCHIVE_OK);
    for (const auto& e : entries) {
        // The compression choice is made before each header, so it applies to that entry alone.
        if (e.stored) {
            archive_write_zip_set_compression_store(a);
        } else {
            archive_write_zip_set_compression_deflate(a);
        }
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        // The ZIP writer needs the size before the header is written.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.data.size()));
        ASSERT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << archive_error_string(a);
        archive_write_data(a, e.data.data(), e.data.size());
        archive_entry_free(entry);
    }
    // Closing writes the archive's central directory; without it the ZIP is unreadable.
    archive_write_close(a);
    archive_write_free(a);
}

inline std::string container_xml(const std::string& package) {
    // The container's rootfile full-path is how a reader finds the package document.
    return R"(<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container"><rootfiles><rootfile full-path=")" +
           package + R"(" media-type="application/oebps-package+xml"/></rootfiles></container>)";
}

inline std::string opf_with_cover(const std::string& cover_href) {
    // The manifest item with the cover-image property names the cover; its media type is fixed to
    // image/png whatever `cover_href` points at.
    return R"(<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Book</dc:title></metadata><manifest><item id="c" href=")" +
           cover_href +
           R"(" media-type="image/png" properties="cover-image"/><item id="ch1" href="ch1.xhtml" media-type="application/xhtml+xml"/></manifest><spine><itemref idref="ch1"/></spine></package>)";
}

// An EPUB whose package document lies at OEBPS/content.opf and names `cover_href` as its
// cover, with the given extra entries (the cover itself among them).
inline void write_epub(const std::filesystem::path& path, const std::string& cover_href,
                       std::vector<ZipEntry> extra) {
    // mimetype comes first and uncompressed, as EPUB containers require.
    std::vector<ZipEntry> entries = {
        {"mimetype", "application/epub+zip", true},
        {"META-INF/container.xml", container_xml("OEBPS/content.opf")},
        {"OEBPS/content.opf", opf_with_cover(cover_href)},
        {"OEBPS/ch1.xhtml", "<html><body><p>Chapter one.</p></body></html>"}};
    // Extra entries follow the fixed ones and are moved in from the by-value parameter.
    for (auto& e : extra) {
        entries.push_back(std::move(e));
    }
    write_zip(path, entries);
}

} // namespace thumb_test
