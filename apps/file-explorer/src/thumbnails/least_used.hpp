#pragma once
// The pictures' caches keep a use stamp per entry; when one is full it drops the less used
// half in one pass rather than one entry per insertion, so a scroll through many tiles costs
// one sort of stamps now and then instead of a search for the oldest on every picture.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace file_explorer::thumbnails {

// Drops every entry of `map` whose `.used` stamp is below the median stamp.
template <typename Map> void drop_less_used_half(Map& map) {
    if (map.empty()) {
        return;
    }
    std::vector<uint64_t> uses;
    uses.reserve(map.size());
    for (const auto& [key, entry] : map) {
        uses.push_back(entry.used);
    }
    auto middle = uses.begin() + static_cast<std::ptrdiff_t>(uses.size() / 2);
    std::nth_element(uses.begin(), middle, uses.end());
    const uint64_t cut = *middle;
    std::erase_if(map, [cut](const auto& item) { return item.second.used < cut; });
}

} // namespace file_explorer::thumbnails
