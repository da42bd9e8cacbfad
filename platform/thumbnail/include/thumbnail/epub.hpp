#pragma once
// The two text steps of finding an EPUB's cover, apart from the archive reading so that they
// can be checked on their own.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace thumbnail {

// The entry name that a reference from a document at `base` (an entry name) points to: the
// fragment dropped, percent escapes decoded, "." and ".." resolved; none when it is absolute,
// a URL, or climbs out of the archive.
std::optional<std::string> resolve_epub_href(std::string_view base, std::string_view href);

// The cover's reference in a package document: the manifest item with the "cover-image"
// property, else the item an EPUB 2 "cover" meta names; none without either.
std::optional<std::string> epub_cover_href(std::span<const uint8_t> package_document);

} // namespace thumbnail
