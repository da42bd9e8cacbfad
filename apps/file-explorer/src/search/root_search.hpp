#pragma once
// The search services that the root widget owns: the record-index scanner, the three search
// catalogs (places, collaborative records, remote accounts) and the generation of the record
// search. The root advances the scan one step per sync and hands the desktop's search the
// three providers, which share the catalogs and so see every later update.
#include "search/record_index_scanner.hpp"
#include "search/record_search.hpp"
#include "search/search_providers.hpp"

#include <morv_ui/search.hpp>

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace file_explorer::search {

class RootSearch {
public:
    // Creates the catalogs, runs the first scan step and fills the records catalog with it.
    explicit RootSearch(std::vector<std::filesystem::path> record_roots);

    // One scan step published into the records catalog: a scan that started over raises the
    // generation and replaces what the catalog held; otherwise the records are added.
    ScanStepResult step_record_search();
    // The periodic generation check of the scanner's roots.
    bool check_root_generations() { return scanner_.check_root_generations(); }
    // Every indexed root has been read and nothing asks for a restart.
    bool scan_finished() const { return scanner_.is_finished(); }
    uint64_t record_generation() const { return record_generation_; }

    // Places, collaborative records and remote accounts, in this order.
    std::vector<std::shared_ptr<morv_ui::SearchProvider>> providers() const;
    std::optional<morv_actions::Resource> record_resource(std::string_view address) const {
        return record_resource_for(records_, address);
    }
    // Where the records catalog last saw the record; none while the record is not published.
    std::optional<std::filesystem::path> record_path(const morv_base::Uuid& id) const;
    // The places' provider, which the places' publisher builds (an empty catalog until then).
    void set_places_provider(std::shared_ptr<morv_ui::SearchProvider> provider) {
        places_ = std::move(provider);
    }
    CatalogHandle& remote_accounts() { return remote_accounts_; }
    const RecordCatalogHandle& records() const { return records_; }

private:
    RecordIndexScanner scanner_;
    std::shared_ptr<morv_ui::SearchProvider> places_;
    RecordCatalogHandle records_;
    CatalogHandle remote_accounts_;
    uint64_t record_generation_ = 0;
};

// The scan step's records as the records catalog publishes them.
std::vector<PublishedRecord> published_batch(const ScanStepResult& step);

} // namespace file_explorer::search
