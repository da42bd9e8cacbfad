// The cover picture of an EPUB: the container names the package document, whose manifest
// names the cover (the item with the "cover-image" property, else the one an EPUB 2 "cover"
// meta points at). The archive is read twice by name, each part under a size bound, so a
// book of any length costs only the parts that lead to its cover.
#include <thumbnail/epub.hpp>
#include <thumbnail/generate.hpp>

#include <morv_base/hex.hpp>

#include <archive.h>
#include <archive_entry.h>
#include <pugixml.hpp>

#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace thumbnail {

namespace {

constexpr uint64_t kMaxXmlBytes = 4 * 1024 * 1024;
// A book with absurdly many entries is not searched to its end.
constexpr size_t kMaxEntriesScanned = 100'000;

struct ArchiveFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveFree>;

ArchivePtr open_zip(int fd) {
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        return nullptr;
    }
    ArchivePtr a(archive_read_new());
    if (!a || archive_read_support_format_zip(a.get()) != ARCHIVE_OK ||
        archive_read_open_fd(a.get(), fd, 64 * 1024) != ARCHIVE_OK) {
        return nullptr;
    }
    return a;
}

// The bytes of the entry with exactly that name, under a bound.
std::expected<std::vector<uint8_t>, ThumbError> read_entry(int fd, const std::string& name,
                                                           uint64_t limit) {
    ArchivePtr a = open_zip(fd);
    if (!a) {
        return std::unexpected(ThumbError{"EPUB: not a readable ZIP file"});
    }
    archive_entry* entry = nullptr;
    for (size_t scanned = 0; scanned < kMaxEntriesScanned; ++scanned) {
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF) {
            break;
        }
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            return std::unexpected(ThumbError{"EPUB: the archive is damaged"});
        }
        const char* path = archive_entry_pathname(entry);
        if (path == nullptr || name != path) {
            continue;
        }
        std::vector<uint8_t> bytes;
        uint8_t chunk[65536];
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), chunk, sizeof chunk);
            if (n < 0) {
                return std::unexpected(ThumbError{"EPUB: an entry cannot be read"});
            }
            if (n == 0) {
                return bytes;
            }
            if (bytes.size() + static_cast<size_t>(n) > limit) {
                return std::unexpected(ThumbError{"EPUB: an entry is too large"});
            }
            bytes.insert(bytes.end(), chunk, chunk + n);
        }
    }
    return std::unexpected(ThumbError{"EPUB: no entry " + name});
}

std::string_view local_name(const char* name) {
    std::string_view n(name);
    const auto colon = n.find(':');
    return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

bool has_token(std::string_view list, std::string_view token) {
    size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && (list[i] == ' ' || list[i] == '\t' || list[i] == '\n')) {
            ++i;
        }
        size_t j = i;
        while (j < list.size() && list[j] != ' ' && list[j] != '\t' && list[j] != '\n') {
            ++j;
        }
        if (list.substr(i, j - i) == token) {
            return true;
        }
        i = j;
    }
    return false;
}

std::string percent_decode(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = morv_base::hex_digit_value(s[i + 1]);
            const int lo = morv_base::hex_digit_value(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// Calls `visit` on every element under `root` in document order. A flat walk with an explicit
// stack: the document's depth cannot set the recursion.
template <class Visit> void for_each_element(const pugi::xml_node& root, Visit visit) {
    std::vector<pugi::xml_node> stack{root};
    while (!stack.empty()) {
        const pugi::xml_node node = stack.back();
        stack.pop_back();
        if (!node) {
            continue;
        }
        visit(node);
        for (pugi::xml_node child = node.last_child(); child; child = child.previous_sibling()) {
            if (child.type() == pugi::node_element) {
                stack.push_back(child);
            }
        }
    }
}

} // namespace

// The entry name that a reference from a document at `base` (an entry name) points to: the
// fragment dropped, percent escapes decoded, "." and ".." resolved; none when it leaves the
// archive or is absolute.
std::optional<std::string> resolve_epub_href(std::string_view base, std::string_view href) {
    href = href.substr(0, href.find('#'));
    if (href.empty() || href.front() == '/' || href.find("://") != std::string_view::npos) {
        return std::nullopt;
    }
    const auto slash = base.rfind('/');
    const std::string joined =
        (slash == std::string_view::npos ? std::string() : std::string(base.substr(0, slash + 1))) +
        percent_decode(href);
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= joined.size()) {
        size_t j = joined.find('/', i);
        if (j == std::string::npos) {
            j = joined.size();
        }
        const std::string part = joined.substr(i, j - i);
        if (part == "..") {
            if (parts.empty()) {
                return std::nullopt;
            }
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    if (parts.empty()) {
        return std::nullopt;
    }
    std::string out;
    for (const auto& p : parts) {
        out += out.empty() ? p : "/" + p;
    }
    return out;
}

// The cover's href in a package document, none when it names no cover.
std::optional<std::string> epub_cover_href(std::span<const uint8_t> opf) {
    pugi::xml_document doc;
    if (!doc.load_buffer(opf.data(), opf.size(), pugi::parse_default)) {
        return std::nullopt;
    }
    std::string cover_id;
    std::optional<std::string> by_property;
    std::vector<std::pair<std::string, std::string>> items; // id, href
    for_each_element(doc.document_element(), [&](const pugi::xml_node& node) {
        const std::string_view name = local_name(node.name());
        if (name == "item") {
            const std::string href = node.attribute("href").value();
            if (!by_property && has_token(node.attribute("properties").value(), "cover-image")) {
                by_property = href;
            }
            items.emplace_back(node.attribute("id").value(), href);
        } else if (name == "meta" && std::string_view(node.attribute("name").value()) == "cover") {
            cover_id = node.attribute("content").value();
        }
    });
    if (by_property && !by_property->empty()) {
        return by_property;
    }
    for (const auto& [id, href] : items) {
        if (!cover_id.empty() && id == cover_id && !href.empty()) {
            return href;
        }
    }
    return std::nullopt;
}

std::expected<std::vector<uint8_t>, ThumbError> epub_cover_bytes(int fd) {
    auto mimetype = read_entry(fd, "mimetype", 256);
    if (!mimetype || std::string_view(reinterpret_cast<const char*>(mimetype->data()),
                                      mimetype->size()) != "application/epub+zip") {
        return std::unexpected(ThumbError{"not an EPUB"});
    }
    auto container = read_entry(fd, "META-INF/container.xml", kMaxXmlBytes);
    if (!container) {
        return std::unexpected(container.error());
    }
    pugi::xml_document doc;
    if (!doc.load_buffer(container->data(), container->size())) {
        return std::unexpected(ThumbError{"EPUB: the container is not XML"});
    }
    std::string package;
    for_each_element(doc.document_element(), [&](const pugi::xml_node& node) {
        if (package.empty() && local_name(node.name()) == "rootfile") {
            package = node.attribute("full-path").value();
        }
    });
    if (package.empty()) {
        return std::unexpected(ThumbError{"EPUB: no package document"});
    }
    auto opf = read_entry(fd, package, kMaxXmlBytes);
    if (!opf) {
        return std::unexpected(opf.error());
    }
    const auto href = epub_cover_href(*opf);
    if (!href) {
        return std::unexpected(ThumbError{"EPUB: no cover picture"});
    }
    const auto name = resolve_epub_href(package, *href);
    if (!name) {
        return std::unexpected(ThumbError{"EPUB: the cover lies outside the book"});
    }
    return read_entry(fd, *name, kMaxPictureFileBytes);
}

} // namespace thumbnail
