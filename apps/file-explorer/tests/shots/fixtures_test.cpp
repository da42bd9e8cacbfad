// The demonstration fixtures: the generated pictures' colours, the PDF's structure (every
// cross-reference offset lands on its object), the EPUB's container (mimetype first and
// stored, the cover found and decoded), the archive's entries and the history record, which
// must read back as a record.
#include "shots/demo_documents.hpp"
#include "shots/demo_picture.hpp"
#include "shots/zip_writer.hpp"

#include "folder/records.hpp"

#include <thumbnail/codec.hpp>
#include <thumbnail/generate.hpp>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <map>
#include <string>

using namespace file_explorer::shots;

namespace {

// Checks the demonstration fixtures by reading them back. Pictures are checked through pixel
// lookups and the thumbnail codecs, and the PDF by walking its cross-reference table and rendering
// it. The EPUB and ZIP are checked through raw little-endian header fields and then read whole
// through libarchive, and the history JSON goes through the folder record reader. Files handed to
// the thumbnail library are written to the temporary directory under a name carrying the process
// id, then removed after use.
std::array<uint8_t, 3> rgb_at(const DemoPixels& p, uint32_t x, uint32_t y) {
    const size_t at = (static_cast<size_t>(y) * p.width + x) * 4;
    return {p.rgba[at], p.rgba[at + 1], p.rgba[at + 2]};
}

// Reads a little-endian 16-bit field, as ZIP headers store them: bytes 0x08 0x00 give 8.
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}

// Joins two 16-bit halves, low half first, into a 32-bit value such as the local header signature.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return le16(b, at) | (static_cast<uint32_t>(le16(b, at + 2)) << 16);
}

// The entries of a ZIP file as libarchive reads them: name to content.
std::map<std::string, std::string> read_zip(const std::vector<uint8_t>& bytes) {
    // An archive libarchive cannot open yields an empty map, which the callers' size checks then
    // catch.
    std::map<std::string, std::string> out;
    archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    if (archive_read_open_memory(a, bytes.data(), bytes.size()) != ARCHIVE_OK) {
        archive_read_free(a);
        return out;
    }
    archive_entry* e = nullptr;
    while (archive_read_next_header(a, &e) == ARCHIVE_OK) {
        // The buffer is sized from the header. A short read shrinks it and a negative count
        // empties it, and a repeated name keeps the last entry read.
        std::string data(static_cast<size_t>(archive_entry_size(e)), '\0');
        const auto n = archive_read_data(a, data.data(), data.size());
        data.resize(n < 0 ? 0 : static_cast<size_t>(n));
        out[archive_entry_pathname(e)] = data;
    }
    archive_read_free(a);
    return out;
}

} // namespace

TEST(DemoPicture, KindsFollowTheLowByteOfTheSeed) {
    struct Case {
        uint32_t seed;
        uint32_t x, y;
        std::array<uint8_t, 3> want;
    };
    // 100 x 100 pictures: u = x / 100, v = y / 100.
    const Case cases[] = {
        {0, 0, 0, {255, 150, 70}},   // vertical gradient, top
        {0, 0, 50, {157, 95, 100}},  // half way: 255 - 97.5, 150 - 55, 70 + 30
        {256, 0, 0, {255, 150, 70}}, // only the low byte counts
        {1, 50, 42, {40, 165, 215}}, // radial, centre
        {1, 0, 99, {12, 55, 120}},   // radial, far corner: s = 1
        {2, 0, 0, {90, 185, 95}},    // diagonal, s = 0
        {3, 0, 0, {240, 90, 170}},   // two-way, top left
        {4, 0, 0, {120, 117, 110}},  // checkerboard, even tile
        {9, 18, 0, {154, 150, 141}}, // seed 9 is kind 4: odd tile gets 34 more
    };
    // Each seed gets a fresh 100 × 100 picture. Pixel (x, y) starts at byte (y × 100 + x) × 4, so
    // (50, 42) starts at byte 16,800.
    for (const auto& c : cases) {
        const auto pixels = demo_picture(100, 100, c.seed);
        ASSERT_EQ(pixels.rgba.size(), 100u * 100 * 4);
        EXPECT_EQ(rgb_at(pixels, c.x, c.y), c.want) << "seed " << c.seed << " at " << c.x;
        // Only the first pixel's alpha is checked, and it must be opaque.
        EXPECT_EQ(pixels.rgba[3], 255);
    }
}

TEST(DemoPicture, EncodesAsPngAndJpegThatDecodeToTheSamePicture) {
    // Seed 0 starts at 255, 150, 70 in its top-left pixel, as in the kind test. The decoded first
    // pixel must land within 6 of that, which allows for JPEG loss.
    const auto pixels = demo_picture(64, 48, 0);
    for (auto format : {PictureEncoding::Png, PictureEncoding::Jpeg}) {
        auto bytes = encode_picture(pixels, format);
        ASSERT_TRUE(bytes) << bytes.error();
        EXPECT_EQ(thumbnail::sniff_format(*bytes), format == PictureEncoding::Png
                                                       ? thumbnail::PictureFormat::Png
                                                       : thumbnail::PictureFormat::Jpeg);
        // The 64 × 48 picture must come back at its own size.
        auto back = thumbnail::decode_picture(*bytes, 256);
        ASSERT_TRUE(back) << back.error().message;
        EXPECT_EQ(back->width, 64u);
        EXPECT_EQ(back->height, 48u);
        EXPECT_NEAR(back->rgba[0], 255, 6);
        EXPECT_NEAR(back->rgba[1], 150, 6);
        EXPECT_NEAR(back->rgba[2], 70, 6);
    }
}

TEST(DemoPdf, CrossReferenceOffsetsPointAtTheirObjects) {
    const std::string pdf = demo_pdf("A (tricky) \\ title");
    ASSERT_TRUE(pdf.starts_with("%PDF-1.4\n"));
    ASSERT_TRUE(pdf.ends_with("\n%%EOF\n"));
    // startxref names where the table begins.
    const auto sx = pdf.rfind("startxref\n");
    ASSERT_NE(sx, std::string::npos);
    // The offset sx + 10 skips "startxref\n", and stoul stops at the newline after the number.
    const size_t xref = std::stoul(pdf.substr(sx + 10));
    // The table holds 6 entries, object 0 and objects 1 to 5; "xref\n0 6\n" is 9 bytes.
    ASSERT_EQ(pdf.compare(xref, 9, "xref\n0 6\n"), 0);
    size_t at = xref + 9;
    // Every entry is exactly 20 bytes: a 10-digit offset, then generation and flag. Entry 0 is the
    // free entry with generation 65535.
    EXPECT_EQ(pdf.substr(at, 20), "0000000000 65535 f \n");
    at += 20;
    for (int object = 1; object <= 5; ++object, at += 20) {
        const std::string line = pdf.substr(at, 20);
        ASSERT_EQ(line.substr(10), " 00000 n \n") << line;
        // The offset must land exactly on "N 0 obj\n", so a single byte of drift in the writer
        // fails here.
        const size_t offset = std::stoul(line.substr(0, 10));
        const std::string head = std::to_string(object) + " 0 obj\n";
        EXPECT_EQ(pdf.compare(offset, head.size(), head), 0) << "object " << object;
    }
    EXPECT_EQ(pdf.substr(at, 8), "trailer\n");
    // The stream's length is the content's, from "stream\n" to "endstream".
    const auto len_at = pdf.find("/Length ");
    // The offset len_at + 8 skips "/Length "; the data begins after the 10 bytes of
    // ">>\nstream\n".
    const size_t length = std::stoul(pdf.substr(len_at + 8));
    const auto data = pdf.find(">>\nstream\n", len_at) + 10;
    // endstream must start right at data + length, so any bytes between content and endstream
    // count in the length.
    EXPECT_EQ(pdf.compare(data + length, 9, "endstream"), 0);
    // The title is escaped.
    EXPECT_NE(pdf.find("(A \\(tricky\\) \\\\ title) Tj ET\n"), std::string::npos);
}

TEST(DemoPdf, FirstPageRendersWithItsBlueBand) {
    // The process id in the name keeps concurrent runs from writing the same file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("demo-pdf-" + std::to_string(::getpid()) + ".pdf");
    {
        const std::string pdf = demo_pdf("Field Guide");
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(pdf.data(), 1, pdf.size(), f);
        std::fclose(f);
    }
    thumbnail::GenerateContext ctx;
    ctx.pdf_helper = thumbnail::default_pdf_helper();
    // The page is rendered through the thumbnail library's default PDF helper.
    auto thumb = thumbnail::thumbnail_from_file(path, ctx);
    std::filesystem::remove(path);
    ASSERT_TRUE(thumb) << thumb.error().message;
    // 300 x 400 points fitted into 256: 192 x 256; the top band is 0.24 0.48 0.92.
    EXPECT_EQ(thumb->height, 256u);
    // Width may differ by one pixel from 300 × 256 / 400 = 192.
    EXPECT_NEAR(thumb->width, 192u, 1u);
    // Row 4, column 4: with a width of 192 this is byte (4 × 192 + 4) × 4 = 3,088.
    const size_t top = (4 * static_cast<size_t>(thumb->width) + 4) * 4; // left of the title
    // 0.24, 0.48 and 0.92 of 255 are 61.2, 122.4 and 234.6, each checked within 6.
    EXPECT_NEAR(thumb->rgba[top], 61, 6);
    EXPECT_NEAR(thumb->rgba[top + 1], 122, 6);
    EXPECT_NEAR(thumb->rgba[top + 2], 235, 6);
}

TEST(DemoEpub, MimetypeComesFirstStoredAndTheCoverIsFound) {
    // A 300 × 440 cover encoded from seed 3.
    auto cover = encode_demo_picture(300, 440, 3);
    ASSERT_TRUE(cover);
    auto book = demo_epub("The Lantern-Keeper", *cover);
    ASSERT_TRUE(book) << book.error();
    const auto& b = *book;
    // The first local header: signature, method 0 (stored), no extra field, "mimetype" and
    // its text right after, as readers that sniff the first bytes expect.
    ASSERT_GT(b.size(), 60u);
    // Offsets in the local header: the signature is at 0 and the method at 8, the sizes at 18 and
    // 22, and the name and extra lengths at 26 and 28. With an 8-byte name the content starts at
    // 38, and its 20 bytes end at 58.
    EXPECT_EQ(le32(b, 0), 0x04034b50u);
    EXPECT_EQ(le16(b, 8), 0);
    EXPECT_EQ(le16(b, 26), 8);
    EXPECT_EQ(le16(b, 28), 0);
    EXPECT_EQ(std::string(b.begin() + 30, b.begin() + 38), "mimetype");
    EXPECT_EQ(std::string(b.begin() + 38, b.begin() + 58), "application/epub+zip");
    EXPECT_EQ(le32(b, 18), 20u); // stored size
    EXPECT_EQ(le32(b, 22), 20u);

    const auto entries = read_zip(b);
    // Read through libarchive the book has five entries, three of them checked by name.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(entries.at("OEBPS/ch1.xhtml"), "<html><body><p>Chapter one.</p></body></html>");
    EXPECT_NE(entries.at("OEBPS/content.opf").find("<dc:title>The Lantern-Keeper</dc:title>"),
              std::string::npos);
    // Only the size is compared here; the bytes are compared through the thumbnail library below.
    EXPECT_EQ(entries.at("OEBPS/cover.png").size(), cover->size());

    // The thumbnail library finds the cover through the package document.
    const auto path = std::filesystem::temp_directory_path() /
                      ("demo-epub-" + std::to_string(::getpid()) + ".epub");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
    // The cover is read through a file descriptor, which is closed before the file is removed and
    // before the result is checked.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    auto found = thumbnail::epub_cover_bytes(fd);
    ::close(fd);
    std::filesystem::remove(path);
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ(*found, *cover);
}

TEST(DemoZip, EntriesAreDeflatedAndReadBack) {
    // Covers a nested path, a name with a space and an empty entry.
    const std::vector<ZipEntry> entries = {
        {"Photos/Coast/IMG_2048.jpg", text_bytes("photo")},
        {"Read me.txt", text_bytes("A trip archive")},
        {"empty", {}},
    };
    auto bytes = zip_bytes(entries);
    ASSERT_TRUE(bytes);
    // Method 8 in the first local header means the entries are deflated, not stored.
    EXPECT_EQ(le16(*bytes, 8), 8); // Deflate
    const auto read = read_zip(*bytes);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read.at("Photos/Coast/IMG_2048.jpg"), "photo");
    EXPECT_EQ(read.at("Read me.txt"), "A trip archive");
    // The empty entry reads back as empty text, not as a missing entry.
    EXPECT_EQ(read.at("empty"), "");
    // The same entries always give the same bytes.
    EXPECT_EQ(*zip_bytes(entries), *bytes);
}

TEST(DemoHistory, RecordReadsBackWithItsVersions) {
    const std::string json = demo_history_json();
    // The JSON is printed if it does not read back as a record.
    auto record = file_explorer::folder::read_history_projection(json);
    ASSERT_TRUE(record) << json;
    EXPECT_EQ(record->record_id, kHistoryRecordId);
    EXPECT_EQ(record->total_versions, 2u);
    ASSERT_EQ(record->versions.size(), 2u);
    ASSERT_EQ(record->heads.size(), 1u);
    // The single head is the second version, whose only parent is the first, so the history is a
    // two-version chain.
    EXPECT_EQ(record->heads[0], "22222222-2222-4222-8222-222222222222");
    const auto& first = record->versions[0];
    const auto& second = record->versions[1];
    EXPECT_EQ(first.id, "11111111-1111-4111-8111-111111111111");
    EXPECT_TRUE(first.parents.empty());
    EXPECT_EQ(first.timestamp_ms, 1788300000000u);
    // The two versions are 86,400,000 ms apart, which is one day.
    EXPECT_EQ(second.timestamp_ms, 1788386400000u);
    ASSERT_EQ(second.parents.size(), 1u);
    EXPECT_EQ(second.parents[0], first.id);
    ASSERT_TRUE(second.content_hash);
    // The hash, metadata, person and device fields are each checked at one byte position.
    EXPECT_EQ((*second.content_hash)[31], 7);
    EXPECT_EQ(second.metadata_hash[0], 8);
    EXPECT_EQ(second.actor.person[0], 5);
    EXPECT_EQ(second.actor.device[0], 6);
}
