#pragma once
// The favourites as searchable places: one search entry per favourite in the toolkit's search
// catalog, keyed by its place address, and the "files.place" resource through which another
// program opens a place. The catalog and the table of what was published are shared behind
// read-write locks, since the search and action paths read them while the UI thread
// republishes.
#include "actions/addresses.hpp"
#include "sidebar/favourites.hpp"

#include <morv_actions/actions.hpp>
#include <morv_ui/search.hpp>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::sidebar {

// The addresses of places are those of every published resource (actions/addresses.hpp): the
// key of a local path, "files.place:" with the key of the place's path, and the place's "open"
// action.
inline std::string local_resource_key(const std::filesystem::path& path) {
    return actions::local_resource_key(path);
}
using actions::place_address;
using actions::place_open_binding;

// What the catalog holds: the revision last published and each place address with its label.
struct PlacesTable {
    std::optional<uint64_t> revision;
    std::map<std::string, std::string> labels;
};

// The places as the search sees them: the catalog's name, the toolkit's search catalog and the
// table of what was published. Copies share the catalog and the table.
struct PlacesSearchProvider {
    std::string name;
    morv_ui::SearchCatalog catalog{std::string()};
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
// The published entry of a place address (its normalized search text and entry), or none.
std::optional<morv_ui::CatalogRecord> published_place(const PlacesSearchProvider& provider,
                                                      std::string_view address);
// The provider the toolkit's search asks: the places catalog, capped like every provider,
// resolving only the "open" action of a place it published.
std::shared_ptr<morv_ui::SearchProvider>
places_search_provider(const PlacesSearchProvider& provider);

} // namespace file_explorer::sidebar
