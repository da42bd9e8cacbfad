// Resolving a chosen hit: the action must be the one its catalog publishes.
#include "search/search_providers.hpp"

namespace file_explorer::search {

std::optional<morv_actions::Resource>
ResolvingSearchProvider::resolve(const morv_actions::ActionAddress& address) const {
    if (address.action != action_ || !resolve_) {
        return std::nullopt;
    }
    return resolve_(address.resource);
}

std::optional<morv_actions::Resource>
RecordSearchProvider::resolve(const morv_actions::ActionAddress& address) const {
    if (address.action != "reveal") {
        return std::nullopt;
    }
    return record_resource_for(handle_, address.resource);
}

} // namespace file_explorer::search
