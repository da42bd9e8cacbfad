#pragma once
// The collaborative-records search catalog: the records found by the record-index scan are
// published as search entries whose action reveals the record, and a shared table remembers
// what was published for which scan generation, so a chosen hit resolves to its record and a
// restarted scan never leaves entries of an older generation behind.
#include "search/record_index.hpp"

#include <morv_actions/actions.hpp>
#include <morv_base/uuid.hpp>
#include <morv_ui/search.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace file_explorer::search {

// One record of a scan batch, as published. The path is kept as its raw bytes: a table of a
// whole workspace holds many, and a path object would also hold its split components.
struct PublishedRecord {
    std::string label;
    std::string path;
    morv_base::Uuid record_id{};
    bool is_dir = false;
    bool operator==(const PublishedRecord&) const = default;
};

PublishedRecord published_record(IndexEntry entry);

struct UuidHash {
    size_t operator()(const morv_base::Uuid& id) const noexcept;
};

// What the records catalog has published for one scan generation. Record addresses and record
// ids name each other one to one, so the table is keyed by the id.
struct RecordSearchTable {
    std::shared_mutex mutex;
    bool built = false;
    uint64_t generation = 0;
    std::unordered_map<morv_base::Uuid, PublishedRecord, UuidHash> records;
};

// The root's handle on the records catalog; copies share the catalog and the table.
struct RecordCatalogHandle {
    std::string name;
    morv_ui::SearchCatalog catalog;
    std::shared_ptr<RecordSearchTable> table = std::make_shared<RecordSearchTable>();

    explicit RecordCatalogHandle(std::string catalog_name)
        : name(catalog_name), catalog(std::move(catalog_name)) {}
};

// "files.record:" and the record id in hyphenated lower case.
std::string record_address(const morv_base::Uuid& id);
// The record id of an address exactly as record_address writes it, or none.
std::optional<morv_base::Uuid> record_id_of_address(std::string_view address);
// The record's address with the action "reveal".
morv_actions::ActionAddress record_reveal_binding(const morv_base::Uuid& id);

// Publishes the batch when the table is built for exactly this generation; else nothing.
void publish_record_batch(const RecordCatalogHandle& handle, uint64_t generation,
                          std::vector<PublishedRecord> batch);
// Starts the catalog over for a new generation: everything the table lists leaves the catalog,
// then the batch is published. Nothing happens when the table is built for this generation.
void reset_record_search(const RecordCatalogHandle& handle, uint64_t generation,
                         std::vector<PublishedRecord> batch);
// The record resource at the address (its "reveal" action), or none.
std::optional<morv_actions::Resource> record_resource_for(const RecordCatalogHandle& handle,
                                                          std::string_view address);

} // namespace file_explorer::search
