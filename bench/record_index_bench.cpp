// The record index at workspace scale, for timing against `getfattr -R -d` over the same tree.
//   record_index_bench prepare <root> <count>   a workspace of <count> files in folders of
//                                               1,000, each with its record id and sync word,
//                                               and a version-3 index of them on the root
//   record_index_bench scan <root>              scans the index into the records catalog the
//                                               way the window does, one step at a time
//   record_index_bench search <root> <query>    scans (untimed), then prints the best time in
//                                               seconds of the first result page for the query
//   record_index_bench window <root> <query>    the same as the window's search popup runs it
//                                               at each keystroke: a listing of as many entries
//                                               as the catalog holds, then every provider
#include "search/root_search.hpp"
#include "search/window_search.hpp"

#include <morv_base/uuid.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace file_explorer;
using file_explorer::folder::FileEntry;
using file_explorer::folder::Listing;
using file_explorer::search::FolderNameIndex;
using file_explorer::search::kSearchLimit;
using file_explorer::search::RecordSearchProvider;
using file_explorer::search::RootSearch;
using file_explorer::search::run_window_search;

namespace {

constexpr long kPerFolder = 1000;
const std::string kRevision(64, '7');

morv_base::Uuid id_of(long n) {
    morv_base::Uuid id{};
    id[0] = 0x10;
    for (int i = 0; i < 8; ++i) {
        id[15 - i] = static_cast<uint8_t>(static_cast<uint64_t>(n) >> (8 * i));
    }
    id[6] = 0x40; // version 4
    id[8] = 0x80;
    return id;
}

std::string cursor_of(long page) {
    morv_base::Uuid c = id_of(page);
    c[0] = 0xC0;
    return morv_base::uuid_text(c);
}

bool set(const std::string& path, const std::string& name, const std::string& value) {
    if (::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) != 0) {
        std::perror(("setxattr " + path + " " + name).c_str());
        return false;
    }
    return true;
}

int prepare(const std::string& root, long count) {
    using nlohmann::ordered_json;
    ordered_json page_records = ordered_json::array();
    long page = 0;
    auto flush_page = [&](bool last) {
        ordered_json p = {{"schema_version", 3}, {"revision", kRevision}};
        p["next_cursor"] = last ? ordered_json(nullptr) : ordered_json(cursor_of(page + 1));
        p["records"] = std::move(page_records);
        page_records = ordered_json::array();
        const bool ok =
            set(root, "user.morv.record-index.v3." + kRevision + "." + cursor_of(page), p.dump());
        ++page;
        return ok;
    };
    for (long i = 0; i < count; ++i) {
        const std::string folder = "team-" + std::to_string(i / kPerFolder);
        const std::string relative = "/" + folder + "/report-" + std::to_string(i) + ".txt";
        if (i % kPerFolder == 0) {
            ::mkdir((root + "/" + folder).c_str(), 0755);
        }
        const std::string path = root + relative;
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) {
            std::perror(path.c_str());
            return 1;
        }
        ::close(fd);
        const morv_base::Uuid id = id_of(i);
        if (!set(path, "user.morv.record-id", std::string(id.begin(), id.end())) ||
            !set(path, "user.morv.sync", "local")) {
            return 1;
        }
        page_records.push_back(
            {{"record_id", morv_base::uuid_text(id)}, {"path", relative}, {"is_dir", false}});
        if (page_records.size() == 32 && !flush_page(i + 1 == count)) {
            return 1;
        }
    }
    if ((!page_records.empty() || page == 0) && !flush_page(true)) {
        return 1;
    }
    const ordered_json manifest = {{"schema_version", 3},
                                   {"revision", kRevision},
                                   {"initial_cursor", cursor_of(0)},
                                   {"page_entries", 32}};
    return set(root, "user.morv.record-index.v3", manifest.dump()) ? 0 : 1;
}

// The window's way: a first step at start-up, then one step per sync until finished.
size_t scan(RootSearch& search) {
    while (!search.scan_finished()) {
        (void)search.step_record_search();
    }
    return search.records().catalog.stats().entries;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "prepare") == 0) {
        return prepare(argv[2], std::atol(argv[3]));
    }
    if (argc == 3 && std::strcmp(argv[1], "scan") == 0) {
        RootSearch search({argv[2]});
        std::printf("%zu\n", scan(search));
        // The catalog is not torn down: the scan is what is timed, not freeing it at exit.
        std::fflush(stdout);
        std::_Exit(0);
    }
    if (argc == 4 && std::strcmp(argv[1], "search") == 0) {
        RootSearch search({argv[2]});
        const size_t entries = scan(search);
        RecordSearchProvider provider(search.records());
        double best = 1e9;
        size_t hits = 0;
        for (int run = 0; run < 20; ++run) {
            const auto start = std::chrono::steady_clock::now();
            const auto page =
                provider.query_page(argv[3], std::nullopt, kSearchLimit, kSearchLimit);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            best = std::min(best, took.count());
            hits = page.hits.size();
        }
        std::fprintf(stderr, "search: %zu entries, %zu hits on the first page\n", entries, hits);
        std::printf("%.6f\n", best);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "window") == 0) {
        RootSearch search({argv[2]});
        const size_t entries = scan(search);
        auto listing = std::make_shared<std::vector<FileEntry>>();
        listing->reserve(entries);
        for (size_t i = 0; i < entries; ++i) {
            FileEntry e;
            e.name = "report-" + std::to_string(i) + ".txt";
            e.path = std::filesystem::path(argv[2]) / e.name;
            listing->push_back(std::move(e));
        }
        const std::shared_ptr<const Listing> shown = std::make_shared<const Listing>(*listing);
        const auto providers = search.providers();
        FolderNameIndex names;
        // The first query of a listing also works out its names once.
        auto start = std::chrono::steady_clock::now();
        auto results = run_window_search(argv[3], shown, names, "here", providers);
        const std::chrono::duration<double> first = std::chrono::steady_clock::now() - start;
        double best = 1e9;
        for (int run = 0; run < 20; ++run) {
            start = std::chrono::steady_clock::now();
            results = run_window_search(argv[3], shown, names, "here", providers);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            best = std::min(best, took.count());
        }
        std::fprintf(stderr, "window search: %zu listed, %zu rows, first query %.4f s\n", entries,
                     results.row_count(), first.count());
        std::printf("%.6f\n", best);
        return 0;
    }
    std::fprintf(stderr, "usage: record_index_bench prepare|scan|search|window ...\n");
    return 2;
}
