// The places catalog: publishing the favourites and resolving a place address.
#include "sidebar/places_catalog.hpp"

#include "i18n/i18n.hpp"

#include <morv_base/utf8.hpp>

#include <nlohmann/json.hpp>

#include <mutex>

namespace file_explorer {

void PlacesCatalog::upsert(const std::string& key, PlaceSearchEntry entry) {
    std::unique_lock guard(lock_);
    entries_.insert_or_assign(key, std::move(entry));
}

void PlacesCatalog::remove(const std::string& key) {
    std::unique_lock guard(lock_);
    entries_.erase(key);
}

std::optional<PlaceSearchEntry> PlacesCatalog::find(const std::string& key) const {
    std::shared_lock guard(lock_);
    auto it = entries_.find(key);
    if (it == entries_.end()) {
        return std::nullopt;
    }
    return it->second;
}

size_t PlacesCatalog::size() const {
    std::shared_lock guard(lock_);
    return entries_.size();
}

std::vector<std::pair<std::string, PlaceSearchEntry>> PlacesCatalog::entries() const {
    std::shared_lock guard(lock_);
    return {entries_.begin(), entries_.end()};
}

PlacesSearchProvider build_places_catalog(const std::vector<Favourite>& favourites) {
    PlacesSearchProvider provider{i18n::message("files-a11y-places"),
                                  std::make_shared<PlacesCatalog>(),
                                  std::make_shared<PlacesSearchProvider::SharedTable>()};
    publish_places(provider, 0, favourites);
    return provider;
}

bool publish_places(const PlacesSearchProvider& provider, uint64_t revision,
                    const std::vector<Favourite>& favourites) {
    {
        std::shared_lock guard(provider.table->lock);
        if (provider.table->table.revision == revision) {
            return false;
        }
    }
    std::map<std::string, std::string> labels;
    for (const Favourite& favourite : favourites) {
        std::string key = place_address(favourite.path);
        const std::string path_text = morv_base::lossy_utf8(favourite.path.native());
        PlaceSearchEntry entry{favourite.label, place_open_binding(favourite.path), path_text,
                               place_icon_code(favourite.kind),
                               favourite.label + '\x1F' + path_text};
        provider.catalog->upsert(key, std::move(entry));
        labels.insert_or_assign(std::move(key), favourite.label);
    }
    std::unique_lock guard(provider.table->lock);
    for (const auto& [key, label] : provider.table->table.labels) {
        if (!labels.contains(key)) {
            provider.catalog->remove(key);
        }
    }
    provider.table->table.labels = std::move(labels);
    provider.table->table.revision = revision;
    return true;
}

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
    // The payload names the place by its address (ASCII: only published addresses get here).
    const std::string payload = nlohmann::json(std::string(address))
                                    .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    morv_actions::ActionSpec open;
    open.name = "open";
    open.title = "Open";
    open.operation_type = morv_actions::OperationType::ViewOrNavigation;
    open.action_id = "files.open";
    open.encoder = std::make_shared<const morv_actions::ActionEncoder>(
        [payload](const morv_actions::ActionArgs&)
            -> std::expected<morv_actions::EncodedAction, std::string> {
            return morv_actions::EncodedAction{morv_actions::OperationType::ViewOrNavigation,
                                               "files.open", payload};
        });
    return morv_actions::Resource{std::string(address), "files.place", std::move(label), {}, {}}
        .with_action(std::move(open));
}

} // namespace file_explorer
