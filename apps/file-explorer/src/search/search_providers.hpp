#pragma once
// The window's three answers to the desktop's search: the places of the sidebar, the
// collaborative records of the workspace and the remote file accounts. Each provider is a copy
// of the root's handle on one catalog, so it sees every later update; queries are capped at
// 256 results or page entries whatever the caller asks for, and a chosen hit resolves to the
// resource that carries its action only for the action its catalog publishes.
#include "search/record_search.hpp"

#include <morv_actions/actions.hpp>
#include <morv_ui/search.hpp>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::search {

inline constexpr size_t kSearchLimit = 256;

// Finds the published resource at a resource address, or none.
using ResourceResolver =
    std::function<std::optional<morv_actions::Resource>(std::string_view address)>;

// A catalog with the resolver of what it published (places, remote accounts).
struct CatalogHandle {
    std::string name;
    morv_ui::SearchCatalog catalog;
    ResourceResolver resolve;

    explicit CatalogHandle(std::string catalog_name, ResourceResolver resolver = {})
        : name(catalog_name), catalog(std::move(catalog_name)), resolve(std::move(resolver)) {}
    // A handle on a catalog that already exists (its publisher holds it too).
    CatalogHandle(std::string catalog_name, morv_ui::SearchCatalog existing,
                  ResourceResolver resolver)
        : name(std::move(catalog_name)), catalog(std::move(existing)),
          resolve(std::move(resolver)) {}
};

// Operations 1 to 7 of a provider, the same for every catalog.
class CatalogSearchProvider : public morv_ui::SearchProvider {
public:
    CatalogSearchProvider(std::string name, morv_ui::SearchCatalog catalog)
        : name_(std::move(name)), catalog_(std::move(catalog)) {}

    std::string name() const override { return name_; }
    std::optional<uint64_t> size() const override { return catalog_.stats().entries; }
    bool cursor_is_current(const morv_ui::SearchCursor& cursor) const override {
        return catalog_.cursor_is_current(cursor);
    }
    std::vector<morv_ui::SearchHit> search(std::string_view query) const override {
        return catalog_.search_limited(query, kSearchLimit);
    }
    std::vector<morv_ui::SearchHit> search_limited(std::string_view query,
                                                   size_t limit) const override {
        return catalog_.search_limited(query, std::min(limit, kSearchLimit));
    }
    morv_ui::SearchPage query_page(std::string_view query,
                                   const std::optional<morv_ui::SearchCursor>& cursor,
                                   size_t page_size, size_t further) const override {
        return catalog_.query_page(query, cursor, std::min(page_size, kSearchLimit),
                                   std::min(further, kSearchLimit));
    }

private:
    std::string name_;
    morv_ui::SearchCatalog catalog_;
};

// Resolves hits whose action is exactly `action` through the handle's resolver.
class ResolvingSearchProvider : public CatalogSearchProvider {
public:
    ResolvingSearchProvider(const CatalogHandle& handle, std::string action)
        : CatalogSearchProvider(handle.name, handle.catalog), resolve_(handle.resolve),
          action_(std::move(action)) {}
    std::optional<morv_actions::Resource>
    resolve(const morv_actions::ActionAddress& address) const override;

private:
    ResourceResolver resolve_;
    std::string action_;
};

class RecordSearchProvider final : public CatalogSearchProvider {
public:
    explicit RecordSearchProvider(const RecordCatalogHandle& handle)
        : CatalogSearchProvider(handle.name, handle.catalog), handle_(handle) {}
    // Only "reveal", and only for a record the table still lists.
    std::optional<morv_actions::Resource>
    resolve(const morv_actions::ActionAddress& address) const override;

private:
    RecordCatalogHandle handle_;
};

} // namespace file_explorer::search
