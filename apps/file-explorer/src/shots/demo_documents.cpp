// Building the demonstration PDF, EPUB and history record.
#include "shots/demo_documents.hpp"

#include "shots/zip_writer.hpp"

#include <fmt/format.h>

#include <array>

namespace file_explorer::shots {

namespace {

// Puts a backslash before each parenthesis and backslash so the title cannot end the PDF string
// literal early; for example a(b) becomes a\(b\). Other bytes pass through unchanged.
std::string pdf_escape(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out;
}

// Builds the content stream one operator per line, in the 300 by 400 point page space with its
// origin at the bottom left: q and Q save and restore the graphics state, rg sets a fill colour,
// and re f fills a rectangle given as x, y, width, height. The band at y 340 with height 60
// reaches the top edge, and the title is drawn on it in white.
std::string page_content(std::string_view title) {
    std::string c;
    const auto line = [&](std::string_view l) {
        c.append(l);
        c.push_back('\n');
    };
    line("q");
    line("0.97 0.98 0.99 rg");
    line("0 0 300 400 re f");
    line("0.24 0.48 0.92 rg");
    line("0 340 300 60 re f");
    line("1 1 1 rg");
    line("BT /F1 22 Tf 20 356 Td (" + pdf_escape(title) + ") Tj ET");
    line("0.30 0.33 0.38 rg");
    line("BT /F1 11 Tf 20 314 Td (A sample document page) Tj ET");
    line("0.82 0.85 0.90 rg");
    line("20 292 210 8 re f");
    line("20 276 240 8 re f");
    line("20 260 220 8 re f");
    line("20 244 180 8 re f");
    line("0.55 0.75 0.58 rg");
    line("20 120 118 104 re f");
    line("0.92 0.80 0.55 rg");
    line("146 120 114 104 re f");
    line("0.82 0.85 0.90 rg");
    line("20 96 240 8 re f");
    line("20 80 200 8 re f");
    line("20 64 226 8 re f");
    line("Q");
    return c;
}

// Writes value 32 times as a JSON array, so bytes_list(3) is [3,3,...,3] with 32 elements; the
// history record uses it for every byte-array field.
std::string bytes_list(int value) {
    std::string out = "[";
    for (int i = 0; i < 32; ++i) {
        out += (i ? "," : "") + std::to_string(value);
    }
    return out + "]";
}

} // namespace

// Object numbers follow the order of bodies, starting at 1, and the bodies refer to each other by
// those numbers (2 0 R, 4 0 R, 5 0 R), so reordering the array breaks the references. The stream's
// Length must be the content's exact byte count.
std::string demo_pdf(std::string_view title) {
    const std::string content = page_content(title);
    const std::array<std::string, 5> bodies = {
        "<</Type/Catalog/Pages 2 0 R>>",
        "<</Type/Pages/Kids[3 0 R]/Count 1>>",
        "<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 400]/Resources<</Font<</F1 5 0 R>>>>"
        "/Contents 4 0 R>>",
        "<</Length " + std::to_string(content.size()) + ">>\nstream\n" + content + "endstream",
        "<</Type/Font/Subtype/Type1/BaseFont/Helvetica>>",
    };
    std::string pdf = "%PDF-1.4\n";
    std::array<size_t, 5> offsets{};
    for (size_t i = 0; i < bodies.size(); ++i) {
        // Each offset is taken before the object header is appended, since the cross-reference
        // table must give the byte position where N 0 obj starts.
        offsets[i] = pdf.size();
        pdf += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // Six entries: the required free entry 0 and the five objects. Every entry is exactly 20
    // bytes, which is why offsets are zero-padded to ten digits, so 9 becomes 0000000009.
    pdf += "xref\n0 6\n0000000000 65535 f \n";
    for (size_t offset : offsets) {
        pdf += fmt::format("{:010d} 00000 n \n", offset);
    }
    // startxref holds the byte offset of the xref keyword, captured before the table was written.
    pdf += "trailer\n<</Size 6/Root 1 0 R>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// Escapes only &, < and >, which is enough for the title's single use as element text in dc:title;
// quotes are left as they are.
std::expected<std::vector<uint8_t>, std::string> demo_epub(std::string_view title,
                                                           const std::vector<uint8_t>& cover_png) {
    std::string escaped;
    for (char c : title) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        default:
            escaped.push_back(c);
        }
    }
    const std::string container =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
        "<rootfiles><rootfile full-path=\"OEBPS/content.opf\" "
        "media-type=\"application/oebps-package+xml\"/></rootfiles>\n"
        "</container>\n";
    // The fixed identifier and modification time keep the output the same on every run. Manifest
    // hrefs are relative to OEBPS/content.opf, so cover.png names OEBPS/cover.png; only ch1 is in
    // the reading order, while the cover is listed with the cover-image property.
    const std::string package =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" "
        "unique-identifier=\"book-id\">\n"
        "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
        "<dc:identifier id=\"book-id\">urn:uuid:5a0f9c3e-2d41-4b6a-8e7f-1c9d0b3a6e52"
        "</dc:identifier>\n"
        "<dc:title>" +
        escaped +
        "</dc:title>\n"
        "<dc:language>en</dc:language>\n"
        "<meta property=\"dcterms:modified\">2026-01-01T00:00:00Z</meta>\n"
        "</metadata>\n"
        "<manifest>\n"
        "<item id=\"cover\" href=\"cover.png\" media-type=\"image/png\" "
        "properties=\"cover-image\"/>\n"
        "<item id=\"ch1\" href=\"ch1.xhtml\" media-type=\"application/xhtml+xml\"/>\n"
        "</manifest>\n"
        "<spine><itemref idref=\"ch1\"/></spine>\n"
        "</package>\n";
    // The EPUB container format requires mimetype to be the first entry and uncompressed, hence
    // its false flag.
    const std::vector<ZipEntry> entries = {
        {"mimetype", text_bytes("application/epub+zip"), false},
        {"META-INF/container.xml", text_bytes(container), true},
        {"OEBPS/content.opf", text_bytes(package), true},
        {"OEBPS/ch1.xhtml", text_bytes("<html><body><p>Chapter one.</p></body></html>"), true},
        {"OEBPS/cover.png", cover_png, true},
    };
    return zip_bytes(entries);
}

// The two versions are 86,400,000 ms, one day, apart. The second lists the first as its parent and
// is the only head, and total_versions matches the two objects. Doubled braces in the format
// strings are literal braces.
std::string demo_history_json() {
    const std::string first = "11111111-1111-4111-8111-111111111111";
    const std::string second = "22222222-2222-4222-8222-222222222222";
    const auto version = [&](const std::string& id, const std::string& parents, int person,
                             int device, uint64_t ts, int content, int meta,
                             std::string_view provenance) {
        return fmt::format("{{\"id\":\"{}\",\"record_id\":\"{}\",\"parents\":{},\"actor\":{{"
                           "\"person\":{},\"device\":{}}},\"timestamp_ms\":{},"
                           "\"content_hash\":{},\"metadata_hash\":{},\"provenance\":\"{}\"}}",
                           id, kHistoryRecordId, parents, bytes_list(person), bytes_list(device),
                           ts, bytes_list(content), bytes_list(meta), provenance);
    };
    return fmt::format(
        "{{\"schema_version\":1,\"record_id\":\"{}\",\"total_versions\":2,"
        "\"versions_truncated\":false,\"heads\":[\"{}\"],\"versions\":[{},{}],"
        "\"conflicts_truncated\":false,\"conflicts\":[]}}",
        kHistoryRecordId, second, version(first, "[]", 1, 2, 1788300000000ull, 3, 4, "Create"),
        version(second, "[\"" + first + "\"]", 5, 6, 1788386400000ull, 7, 8, "Edit"));
}

} // namespace file_explorer::shots
