// Completion by binary search in a listing sorted by name.
#include "pathbar/sorted_listing.hpp"

#include "pathbar/completion_key.hpp"

#include <algorithm>
#include <sys/stat.h>

namespace file_explorer::pathbar {

bool SortedListingNames::take(const std::filesystem::path& folder,
                              const std::shared_ptr<const folder::Listing>& listing,
                              const std::function<bool()>& cancel) {
    if (holds(listing)) {
        return true;
    }
    listing_.reset();
    linked_folders_.clear();
    for (size_t row = 0; row < listing->size(); ++row) {
        if (cancel && row % 65536 == 65535 && cancel()) {
            linked_folders_.clear();
            return false;
        }
        if (!listing->is_link(row)) {
            continue;
        }
        // The listing tells the link's own type; completion goes on into what it points to.
        struct stat st {};
        const std::filesystem::path path = folder / std::string(listing->raw_name(row));
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            linked_folders_.push_back(row);
        }
    }
    listing_ = listing;
    return true;
}

bool SortedListingNames::holds(const std::shared_ptr<const folder::Listing>& listing) const {
    // The same listing, not only one at the same address: a weak pointer keeps its owner block.
    return listing && !listing_.owner_before(listing) && !listing.owner_before(listing_);
}

std::vector<SortedListingNames::Found>
SortedListingNames::matches_among(const folder::Listing& listing, size_t begin, size_t end,
                                  bool descending, std::string_view lower_prefix, bool hidden,
                                  size_t wanted, bool links) const {
    const size_t count = end - begin;
    // The rows of the part in ascending order.
    auto row_at = [&](size_t at) {
        return descending ? end - 1 - at : begin + at;
    };
    std::string key;
    auto key_of = [&](size_t row) -> std::string_view {
        completion_key(listing.raw_name(row), key);
        return key;
    };
    auto is_linked_folder = [&](size_t row) {
        return std::binary_search(linked_folders_.begin(), linked_folders_.end(), row);
    };
    size_t first = 0;
    for (size_t left = count; left > 0;) {
        const size_t half = left / 2;
        if (key_of(row_at(first + half)) < lower_prefix) {
            first += half + 1;
            left -= half + 1;
        } else {
            left = half;
        }
    }
    // The names that begin with the prefix follow one another from there; past the first
    // `wanted`, only those alike the last one taken (their order is settled below).
    std::vector<Found> found;
    for (size_t at = first; at < count; ++at) {
        const size_t row = row_at(at);
        const std::string_view k = key_of(row);
        if (!k.starts_with(lower_prefix) ||
            (found.size() >= wanted && (found.empty() || k != found.back().key))) {
            break;
        }
        const std::string_view raw = listing.raw_name(row);
        if ((raw.starts_with('.') && !hidden) || (!links && is_linked_folder(row))) {
            continue;
        }
        found.push_back({std::string(k), raw, row});
    }
    if (links) {
        for (const size_t row : linked_folders_) {
            const std::string_view raw = listing.raw_name(row);
            if (raw.starts_with('.') && !hidden) {
                continue;
            }
            if (const std::string_view k = key_of(row); k.starts_with(lower_prefix)) {
                found.push_back({std::string(k), raw, row});
            }
        }
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return a.key != b.key ? a.key < b.key : a.raw < b.raw;
    });
    found.resize(std::min(found.size(), wanted));
    return found;
}

std::vector<SortedListingNames::Match>
SortedListingNames::matches(const folder::Listing& listing, bool descending,
                            std::string_view lower_prefix, bool hidden, size_t limit) const {
    // The listing's folders come first (links among them are not folders there).
    size_t folders = 0;
    for (size_t left = listing.size(); left > 0;) {
        const size_t half = left / 2;
        if (listing.is_dir(folders + half)) {
            folders += half + 1;
            left -= half + 1;
        } else {
            left = half;
        }
    }
    std::vector<Match> out;
    for (const Found& f :
         matches_among(listing, 0, folders, descending, lower_prefix, hidden, limit, true)) {
        out.push_back({f.row, true});
    }
    for (const Found& f : matches_among(listing, folders, listing.size(), descending, lower_prefix,
                                        hidden, limit - out.size(), false)) {
        out.push_back({f.row, false});
    }
    return out;
}

} // namespace file_explorer::pathbar
