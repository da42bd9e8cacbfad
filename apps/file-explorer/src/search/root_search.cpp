// The root's search services: the first scan step at start, one step per call after that.
#include "search/root_search.hpp"

#include "i18n/i18n.hpp"

#include <mutex>
#include <shared_mutex>

namespace file_explorer::search {

// Each entry is copied into published_record, which takes its IndexEntry by value, so the scan
// step stays intact for the caller; the batch keeps the step's order.
std::vector<PublishedRecord> published_batch(const ScanStepResult& step) {
    std::vector<PublishedRecord> batch;
    batch.reserve(step.entries.size());
    for (const auto& entry : step.entries) {
        batch.push_back(published_record(entry));
    }
    return batch;
}

RootSearch::RootSearch(std::vector<std::filesystem::path> record_roots)
    : scanner_(std::move(record_roots)),
      places_(std::make_shared<ResolvingSearchProvider>(
          CatalogHandle(i18n::message("files-a11y-places")), "open")),
      records_(i18n::message("files-search-collaborative-records")),
      remote_accounts_(i18n::message("files-search-remote-accounts")) {
    // The table starts unbuilt, so this reset always runs: it marks the table built for generation
    // 0 and publishes the first step.
    reset_record_search(records_, record_generation_, published_batch(scanner_.scan_step()));
}

ScanStepResult RootSearch::step_record_search() {
    ScanStepResult step = scanner_.scan_step();
    // A changed step raises the generation first, because reset_record_search does nothing when
    // the table is already built for the generation it is given.
    if (step.changed) {
        ++record_generation_;
        reset_record_search(records_, record_generation_, published_batch(step));
    } else {
        // Unchanged steps only add records; publish_record_batch drops the batch unless the table
        // is built for this very generation.
        publish_record_batch(records_, record_generation_, published_batch(step));
    }
    return step;
}

std::optional<std::filesystem::path> RootSearch::record_path(const morv_base::Uuid& id) const {
    RecordSearchTable& table = *records_.table;
    std::shared_lock lock(table.mutex);
    if (!table.built) {
        return std::nullopt;
    }
    auto it = table.records.find(id);
    if (it == table.records.end()) {
        return std::nullopt;
    }
    return std::filesystem::path(it->second.path);
}

std::vector<std::shared_ptr<morv_ui::SearchProvider>> RootSearch::providers() const {
    // The records provider is made anew on each call, but it copies the handle, and copies share
    // the catalog and table, so it sees later publishes; places_ is whatever set_places_provider
    // last installed.
    return {places_, std::make_shared<RecordSearchProvider>(records_),
            std::make_shared<ResolvingSearchProvider>(remote_accounts_, "open-remote-account")};
}

} // namespace file_explorer::search
