#pragma once
// Reading the multistatus document of a PROPFIND reply into the entries of a listing. Every
// href is resolved against the account's base URL and must pass the href rules; entries that
// point elsewhere are skipped, and a reply that breaks the document rules fails as a whole.
#include "jobs/outcomes.hpp"
#include "remote/dav_url.hpp"

#include <expected>
#include <string_view>
#include <vector>

namespace file_explorer::remote::dav {

// A listing holds at most this many entries; later responses are not read.
inline constexpr size_t kListingEntryLimit = 512;

// The entries of a reply to a PROPFIND of `listed` (a folder at or under `base`), in document
// order; the listed folder itself is left out. InvalidResponse when the body is not UTF-8,
// not well-formed XML, or holds a response without a usable href or name. The body is
// parsed in place (its bytes are changed).
std::expected<std::vector<jobs::RemoteEntry>, jobs::DavError>
parse_multistatus(std::string body, const Url& base, const Url& listed);

// The name of an entry without a display name: the last non-empty segment of the path (a
// folder's href ends in "/"), percent-decoded when that gives UTF-8 text, else as written.
std::string name_from_path(std::string_view path);

} // namespace file_explorer::remote::dav
