// The places catalog: publishing the favourites and resolving a place address.
#include "sidebar/places_catalog.hpp"

#include "actions/entry_resources.hpp"
#include "i18n/i18n.hpp"
#include "search/search_entries.hpp"
#include "search/search_providers.hpp"

#include <morv_base/utf8.hpp>

#include <mutex>

namespace file_explorer::sidebar {
using search::CatalogHandle;
using search::encode_action_address;
using search::ResolvingSearchProvider;
using search::search_entry_with_detail;
using search::upsert_search_entry;

// The shared table is created here and held through a shared_ptr, so every copy of the returned
// provider sees later publishes. The first publish cannot be skipped because the table starts with
// no revision.
PlacesSearchProvider build_places_catalog(const std::vector<Favourite>& favourites) {
    const std::string name = i18n::message("files-a11y-places");
    PlacesSearchProvider provider{name, morv_ui::SearchCatalog(name),
                                  std::make_shared<PlacesSearchProvider::SharedTable>()};
    publish_places(provider, 0, favourites);
    return provider;
}

// The revision check runs under a shared lock only, so readers are not blocked when nothing
// changed. The table's revision starts empty and never equals a number, so the first publish,
// including revision 0 from build_places_catalog, always goes through.
bool publish_places(const PlacesSearchProvider& provider, uint64_t revision,
                    const std::vector<Favourite>& favourites) {
    {
        std::shared_lock guard(provider.table->lock);
        if (provider.table->table.revision == revision) {
            return false;
        }
    }
    // The new key-to-label map is built from scratch. Catalog entries are upserted one by one
    // before the exclusive lock is taken, so the catalog briefly holds old and new entries
    // together.
    std::map<std::string, std::string> labels;
    for (const Favourite& favourite : favourites) {
        std::string key = place_address(favourite.path);
        const std::string path_text = morv_base::lossy_utf8(favourite.path.native());
        morv_ui::SearchResult entry =
            search_entry_with_detail(encode_action_address(provider.name, favourite.label,
                                                           place_open_binding(favourite.path)),
                                     path_text);
        // The search text passed below joins label and path with the 0x1F unit separator, so a
        // query can match either one.
        entry.icon = place_icon_code(favourite.kind);
        (void)upsert_search_entry(provider.catalog, key, favourite.label + '\x1F' + path_text,
                                  std::move(entry));
        // Two favourites with the same path share one key, so the later one's label and entry win.
        labels.insert_or_assign(std::move(key), favourite.label);
    }
    std::unique_lock guard(provider.table->lock);
    // Keys published last time but missing from the new map are removed from the catalog, so a
    // removed favourite stops showing up in search.
    std::vector<std::string> gone;
    for (const auto& [key, label] : provider.table->table.labels) {
        if (!labels.contains(key)) {
            gone.push_back(key);
        }
    }
    (void)provider.catalog.remove(gone);
    provider.table->table.labels = std::move(labels);
    provider.table->table.revision = revision;
    return true;
}

// The label is copied under the shared lock and the resource is built after the lock is released.
// The address must equal a published key exactly, or nothing is returned.
std::optional<morv_actions::Resource> place_resource_for(const PlacesSearchProvider& provider,
                                                         std::string_view address) {
    std::string label;
    {
        std::shared_lock guard(provider.table->lock);
        auto it = provider.table->table.labels.find(std::string(address));
        if (it == provider.table->table.labels.end()) {
            return std::nullopt;
        }
        label = it->second;
    }
    return actions::place_resource_at(address, std::move(label));
}

// The record is copied out while the catalog's read guard is held.
std::optional<morv_ui::CatalogRecord> published_place(const PlacesSearchProvider& provider,
                                                      std::string_view address) {
    auto guard = provider.catalog.read();
    auto it = guard.state().entries.find(std::string(address));
    if (it == guard.state().entries.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::shared_ptr<morv_ui::SearchProvider>
places_search_provider(const PlacesSearchProvider& provider) {
    // The lambda captures a copy of the provider, which shares the catalog and table, so the
    // handle resolves against whatever was published last.
    CatalogHandle handle(provider.name, provider.catalog, [provider](std::string_view address) {
        return place_resource_for(provider, address);
    });
    return std::make_shared<ResolvingSearchProvider>(handle, "open");
}

} // namespace file_explorer::sidebar
