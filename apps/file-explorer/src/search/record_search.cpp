// Publishing scan batches into the records catalog and resolving record addresses.
#include "search/record_search.hpp"

#include "i18n.hpp"
#include "search/search_entries.hpp"

#include <base/utf8.hpp>
#include <morv_ui/icons.hpp>

#include <mutex>

namespace file_explorer {

namespace {

constexpr char kUnitSeparator = '\x1F';

// The view profile of a contract: no inputs, no unavailability, no confirmation, no further
// descriptors, and the effect codes of a view.
constexpr std::string_view kViewContract = "[[],null,null,null,null,[0,0,0,0,1]]";

morv_ui::SearchResult record_entry(std::string_view catalog_name, const PublishedRecord& record) {
    morv_ui::SearchResult entry =
        encode_action_address(catalog_name, record.label, record_reveal_binding(record.record_id));
    entry = search_entry_with_detail(
        std::move(entry),
        i18n::message_with_args("files-search-record-provenance",
                                {{"path", morv_base::lossy_utf8(record.path.native())},
                                 {"record", morv_base::uuid_text(record.record_id)}}));
    entry.icon = morv_ui::icons::icon_for_path(record.path, record.is_dir).code;
    return entry;
}

// Under the table's write lock.
void publish_locked(const RecordCatalogHandle& handle, RecordSearchTable& table,
                    const std::vector<PublishedRecord>& batch) {
    for (const auto& record : batch) {
        std::string address = record_address(record.record_id);
        std::string text = join_strings({record.label, morv_base::lossy_utf8(record.path.native())},
                                        kUnitSeparator);
        (void)upsert_search_entry(handle.catalog, address, std::move(text),
                                  record_entry(handle.name, record));
        table.records.insert_or_assign(std::move(address), record);
    }
}

} // namespace

PublishedRecord published_record(const IndexEntry& entry) {
    return PublishedRecord{entry.name, entry.path, entry.record_id, entry.is_dir};
}

std::string record_address(const morv_base::Uuid& id) {
    return "files.record:" + morv_base::uuid_text(id);
}

morv_actions::ActionAddress record_reveal_binding(const morv_base::Uuid& id) {
    return {record_address(id), "reveal"};
}

std::string join_strings(const std::vector<std::string>& texts, char separator) {
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            out += separator;
        }
        out += texts[i];
    }
    return out;
}

void publish_record_batch(const RecordCatalogHandle& handle, uint64_t generation,
                          const std::vector<PublishedRecord>& batch) {
    RecordSearchTable& table = *handle.table;
    std::unique_lock lock(table.mutex);
    if (!table.built || table.generation != generation) {
        return; // a batch of another scan generation
    }
    publish_locked(handle, table, batch);
}

void reset_record_search(const RecordCatalogHandle& handle, uint64_t generation,
                         const std::vector<PublishedRecord>& batch) {
    RecordSearchTable& table = *handle.table;
    std::unique_lock lock(table.mutex);
    if (table.built && table.generation == generation) {
        return;
    }
    std::vector<std::string> published;
    published.reserve(table.records.size());
    for (const auto& [address, record] : table.records) {
        published.push_back(address);
    }
    handle.catalog.remove(published);
    table.records.clear();
    table.built = true;
    table.generation = generation;
    publish_locked(handle, table, batch);
}

std::optional<morv_actions::Resource> record_resource_for(const RecordCatalogHandle& handle,
                                                          std::string_view address) {
    RecordSearchTable& table = *handle.table;
    std::shared_lock lock(table.mutex);
    if (!table.built) {
        return std::nullopt;
    }
    auto it = table.records.find(std::string(address));
    if (it == table.records.end()) {
        return std::nullopt;
    }
    const std::string payload = "\"" + morv_base::uuid_text(it->second.record_id) + "\"";
    auto encoder = std::make_shared<const morv_actions::ActionEncoder>(
        [payload](const morv_actions::ActionArgs&)
            -> std::expected<morv_actions::EncodedAction, std::string> {
            return morv_actions::EncodedAction{morv_actions::OperationType::ViewOrNavigation,
                                               "files.reveal-record", payload};
        });
    morv_actions::ActionSpec reveal{"reveal",
                                    "Reveal in Files",
                                    morv_actions::OperationType::ViewOrNavigation,
                                    "files.reveal-record",
                                    std::move(encoder),
                                    std::nullopt,
                                    std::nullopt,
                                    std::nullopt,
                                    false};
    return morv_actions::Resource{std::string(address), "files.record", it->second.label, {}, {}}
        .with_action(std::move(reveal).with_contract(std::string(kViewContract)));
}

} // namespace file_explorer
