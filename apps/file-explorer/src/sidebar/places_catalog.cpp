// The places catalog: publishing the favourites and resolving a place address.
#include "sidebar/places_catalog.hpp"

#include "i18n/i18n.hpp"
#include "search/search_entries.hpp"
#include "search/search_providers.hpp"

#include <morv_base/digest.hpp>
#include <morv_base/hex.hpp>
#include <morv_base/utf8.hpp>

#include <nlohmann/json.hpp>

#include <mutex>
#include <span>

namespace file_explorer {

namespace {

// The tag ends in the two characters backslash and zero, not in a NUL byte.
constexpr std::string_view kLocalResourceTag = "morv.files.local-resource.v1\\0";

} // namespace

std::string local_resource_key(const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    std::string input(kLocalResourceTag);
    const uint64_t length = bytes.size();
    for (int shift = 56; shift >= 0; shift -= 8) {
        input.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
    input += bytes;
    const morv_base::Sha256Digest digest = morv_base::sha256(input);
    return morv_base::to_hex(std::span<const uint8_t>(digest.data(), 16));
}

std::string place_address(const std::filesystem::path& path) {
    return "files.place:" + local_resource_key(path);
}

morv_actions::ActionAddress place_open_binding(const std::filesystem::path& path) {
    return {place_address(path), "open"};
}

PlacesSearchProvider build_places_catalog(const std::vector<Favourite>& favourites) {
    const std::string name = i18n::message("files-a11y-places");
    PlacesSearchProvider provider{name, morv_ui::SearchCatalog(name),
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
        morv_ui::SearchResult entry =
            search_entry_with_detail(encode_action_address(provider.name, favourite.label,
                                                           place_open_binding(favourite.path)),
                                     path_text);
        entry.icon = place_icon_code(favourite.kind);
        (void)upsert_search_entry(provider.catalog, key, favourite.label + '\x1F' + path_text,
                                  std::move(entry));
        labels.insert_or_assign(std::move(key), favourite.label);
    }
    std::unique_lock guard(provider.table->lock);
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
    CatalogHandle handle(provider.name, provider.catalog, [provider](std::string_view address) {
        return place_resource_for(provider, address);
    });
    return std::make_shared<ResolvingSearchProvider>(handle, "open");
}

} // namespace file_explorer
