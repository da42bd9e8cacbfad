#pragma once
// The favourites as searchable places: one search entry per favourite, keyed by its place
// address, and the "files.place" resource through which another program opens a place. The
// catalog and the table of what was published are shared behind read-write locks, since the
// search and action paths read them while the UI thread republishes.
#include "actions/addresses.hpp"
#include "sidebar/favorites.hpp"

#include <morv_actions/actions.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer {

// The addresses of places are those of every published resource (actions/addresses.hpp): the
// key of a local path, "files.place:" with the key of the place's path, and the place's "open"
// action.
inline std::string local_resource_key(const std::filesystem::path& path) {
    return actions::local_resource_key(path);
}
using actions::place_address;
using actions::place_open_binding;

// One searchable place.
struct PlaceSearchEntry {
    std::string title;
    morv_actions::ActionAddress action;
    std::string detail;
    uint8_t icon = 0;
    // The label and the path's text joined by U+001F (the unit separator).
    std::string search_text;
    bool operator==(const PlaceSearchEntry&) const = default;
};

// The published places by key.
class PlacesCatalog {
public:
    // Inserts or replaces the entry under its key.
    void upsert(const std::string& key, PlaceSearchEntry entry);
    void remove(const std::string& key);
    std::optional<PlaceSearchEntry> find(const std::string& key) const;
    size_t size() const;
    // Every entry, by key order.
    std::vector<std::pair<std::string, PlaceSearchEntry>> entries() const;

private:
    mutable std::shared_mutex lock_;
    std::map<std::string, PlaceSearchEntry> entries_;
};

// What the catalog holds: the revision last published and each place address with its label.
struct PlacesTable {
    std::optional<uint64_t> revision;
    std::map<std::string, std::string> labels;
};

struct PlacesSearchProvider {
    std::string name;
    std::shared_ptr<PlacesCatalog> catalog;
    struct SharedTable {
        mutable std::shared_mutex lock;
        PlacesTable table;
    };
    std::shared_ptr<SharedTable> table;
};

// A new catalog named after the places, published with revision 0.
PlacesSearchProvider build_places_catalog(const std::vector<Favourite>& favourites);
// Publishes the favourites unless this revision was published last; whether anything changed.
bool publish_places(const PlacesSearchProvider& provider, uint64_t revision,
                    const std::vector<Favourite>& favourites);
// The "files.place" resource of a published place address; none for an unknown address.
std::optional<morv_actions::Resource> place_resource_for(const PlacesSearchProvider& provider,
                                                         std::string_view address);

} // namespace file_explorer
