// The PROPFIND reply reader. The walk over the document is iterative, and each element is
// read for at most one response (the nearest one around it), so a hostile document costs
// time in proportion to its size, never more.
#include "remote/dav_multistatus.hpp"

#include <morv_base/utf8.hpp>

#include <charconv>
#include <cstring>
#include <pugixml.hpp>

namespace file_explorer::remote::dav {
using jobs::DavError;
using jobs::RemoteEntry;
namespace {

constexpr size_t kNameLimit = 255;
constexpr size_t kContentTypeLimit = 255;
constexpr size_t kEtagLimit = 1024;
constexpr size_t kHrefLimit = 2048;

DavError invalid() {
    return DavError{DavError::Code::InvalidResponse};
}

// An element's name without its namespace prefix.
std::string_view local_name(const pugi::xml_node& node) {
    // rfind takes the part after the last colon, so "D:href" and "d:href" both give "href", and a
    // name without a colon stays whole. The prefix itself is never checked against the DAV:
    // namespace.
    std::string_view name = node.name();
    if (const size_t colon = name.rfind(':'); colon != std::string_view::npos) {
        name.remove_prefix(colon + 1);
    }
    return name;
}

// Only the four ASCII whitespace bytes are trimmed. Other characters, including non-ASCII spaces,
// stay in the text.
std::string_view trimmed(std::string_view s) {
    auto space = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n';
    };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

// The next element after `node` in document order within `root`'s subtree; children are
// skipped when `descend` is false.
pugi::xml_node next_in_subtree(pugi::xml_node node, const pugi::xml_node& root, bool descend) {
    // The function climbs until some ancestor has a next sibling, and it stops on reaching `root`.
    // A walk that starts at `root` with `descend` false therefore ends at once. With a null
    // `root`, as parse_multistatus passes, the climb only stops past the document node, so the
    // whole document is walked.
    if (descend) {
        if (pugi::xml_node child = node.first_child()) {
            return child;
        }
    }
    while (node && node != root) {
        if (pugi::xml_node sibling = node.next_sibling()) {
            return sibling;
        }
        node = node.parent();
    }
    return {};
}

// The properties of one response: the first element of each name below it, not looking into
// responses nested inside it.
struct Properties {
    pugi::xml_node href, displayname, length, content_type, etag;
    bool collection = false;
};

Properties read_properties(const pugi::xml_node& response) {
    Properties p;
    // The walk starts from the response's first child and ends when the climb gets back to
    // `response`.
    pugi::xml_node node = next_in_subtree(response, response, true);
    while (node) {
        bool descend = true;
        if (node.type() == pugi::node_element) {
            const std::string_view name = local_name(node);
            // Keeps the earliest element of each name in document order, so a repeated property
            // later in the same response is ignored.
            auto first = [&node](pugi::xml_node& slot) {
                if (!slot)
                    slot = node;
            };
            if (name == "response") {
                // The subtree of a nested response is not entered here. The outer walk reaches
                // that response and reads it for itself, so no element is read twice.
                descend = false;
            } else if (name == "href") {
                first(p.href);
            } else if (name == "displayname") {
                first(p.displayname);
            } else if (name == "getcontentlength") {
                first(p.length);
            } else if (name == "getcontenttype") {
                first(p.content_type);
            } else if (name == "getetag") {
                first(p.etag);
            } else if (name == "collection") {
                // Any "collection" element below the response counts, wherever it stands.
                p.collection = true;
            }
        }
        node = next_in_subtree(node, response, descend);
    }
    return p;
}

std::string_view text_of(const pugi::xml_node& node) {
    // An absent element reads as an empty view.
    return node ? trimmed(node.text().get()) : std::string_view();
}

std::string strip_trailing_slashes(std::string_view path) {
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    return std::string(path);
}

std::optional<uint64_t> parse_size(std::string_view text) {
    // The digit check turns away signs, spaces and other bytes, and from_chars turns away values
    // over 2^64-1. Either way the size is just unknown, not an error; for example "12a" or
    // "18446744073709551616" both give nullopt.
    if (text.empty())
        return std::nullopt;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
    }
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<std::string> limited(std::string_view text, size_t limit) {
    // is_limited_text also rejects empty text, so an empty or over-long property becomes nullopt
    // instead of failing the listing.
    if (!is_limited_text(text, limit))
        return std::nullopt;
    return std::string(text);
}

} // namespace

std::string name_from_path(std::string_view path) {
    // For example, "/dav/My%20Docs/" strips to "/dav/My%20Docs", keeps "My%20Docs" and decodes it
    // to "My Docs". A path of only slashes gives an empty name either way.
    const std::string stripped = strip_trailing_slashes(path);
    const size_t slash = stripped.rfind('/');
    const std::string last = slash == std::string::npos ? stripped : stripped.substr(slash + 1);
    if (auto decoded = percent_decode(last); decoded && morv_base::is_valid_utf8(*decoded)) {
        return *decoded;
    }
    return last;
}

std::expected<std::vector<RemoteEntry>, DavError>
parse_multistatus(std::string body, const Url& base, const Url& listed) {
    // pugixml is told the buffer is UTF-8, so bytes that are not valid UTF-8 are refused before it
    // parses.
    if (!morv_base::is_valid_utf8(body)) {
        return std::unexpected(invalid());
    }
    pugi::xml_document doc;
    // Parsing in place leaves node texts pointing into `body`. That works because `body` is a
    // by-value parameter that lives until the function returns.
    const pugi::xml_parse_result parsed =
        doc.load_buffer_inplace(body.data(), body.size(), pugi::parse_default, pugi::encoding_utf8);
    // A document with no root element is refused, as is one that fails to parse.
    if (!parsed || !doc.document_element()) {
        return std::unexpected(invalid());
    }
    // Trailing slashes are stripped on both sides so that "/dav" and "/dav/" compare equal when
    // the base and listed folders are left out.
    const std::string base_path = strip_trailing_slashes(base.path);
    const std::string listed_path = strip_trailing_slashes(listed.path);

    std::vector<RemoteEntry> entries;
    pugi::xml_node node = doc.document_element();
    while (node) {
        if (node.type() == pugi::node_element && local_name(node) == "response") {
            // The check comes before a response is read, so the 513th response and everything
            // after it are ignored, not reported as an error.
            if (entries.size() == kListingEntryLimit) {
                break;
            }
            const Properties p = read_properties(node);
            const std::string_view href_text = text_of(p.href);
            if (href_text.empty()) {
                return std::unexpected(invalid());
            }
            // Relative hrefs are resolved against the base URL, not the listed folder.
            const auto url = resolve_reference(base, href_text);
            if (!url) {
                return std::unexpected(invalid());
            }
            const std::string path = strip_trailing_slashes(url->path);
            // An href on another origin, outside the base path, or failing the href rules is
            // skipped. Only a missing, unresolvable or over-long href, or a bad name, fails the
            // whole reply.
            const bool usable = is_acceptable_href(*url, base) && url->path.starts_with(base.path);
            if (usable && path != base_path && path != listed_path) {
                RemoteEntry entry;
                entry.is_collection = p.collection;
                const std::string_view display = text_of(p.displayname);
                // The display name wins when it has text. Otherwise the name comes from the last
                // segment of the resolved path.
                entry.name = display.empty() ? name_from_path(url->path) : std::string(display);
                if (!is_limited_text(entry.name, kNameLimit)) {
                    return std::unexpected(invalid());
                }
                entry.size = parse_size(text_of(p.length));
                entry.content_type = limited(text_of(p.content_type), kContentTypeLimit);
                entry.etag = limited(text_of(p.etag), kEtagLimit);
                // The stored href is the normalized URL text, not the bytes the server wrote.
                entry.href = url->text();
                if (!is_limited_text(entry.href, kHrefLimit)) {
                    return std::unexpected(invalid());
                }
                entries.push_back(std::move(entry));
            }
        }
        // A null root makes this walk the entire document, so nested responses are found as well.
        node = next_in_subtree(node, pugi::xml_node(), true);
    }
    return entries;
}

} // namespace file_explorer::remote::dav
