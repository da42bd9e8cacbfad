// One completion of the path bar over a folder, as its completion thread runs it: how long
// after a key its suggestions can be shown (the UI thread itself waits at most a few
// milliseconds for them; bench/window.sh's complete-300k measures that side). The first key in
// the folder the window shows takes its names from the window's listing; beside it, the first
// key in a folder that is read, the next keys (matched against the names kept), and the first
// way of completing: every name lower-cased with ICU and sorted before 60 were kept.
//   path_complete_bench <folder>   prints, for a few typed names, the best of 3 runs in ms
#include "folder/folder_state.hpp"
#include "pathbar/path_completion.hpp"

#include <morv_base/utf8.hpp>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <dirent.h>
#include <memory>
#include <optional>
#include <string>

using namespace file_explorer;
using file_explorer::pathbar::complete_path;
using file_explorer::pathbar::CompletionFolderCache;
using file_explorer::pathbar::kMaxPathCompletions;
using file_explorer::pathbar::ShownListing;

namespace {

size_t sort_everything(const std::string& folder, std::string_view prefix) {
    auto lower = [](std::string_view text) {
        std::string out;
        icu::UnicodeString::fromUTF8(
            icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
            .toLower(icu::Locale::getRoot())
            .toUTF8String(out);
        return out;
    };
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir) {
        return 0;
    }
    const std::string lower_prefix = lower(prefix);
    std::vector<std::pair<std::string, bool>> found;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view raw(entry->d_name);
        if (raw.starts_with('.')) {
            continue;
        }
        std::string lowered = lower(morv_base::lossy_utf8(raw));
        if (lowered.starts_with(lower_prefix)) {
            found.emplace_back(std::move(lowered), entry->d_type == DT_DIR);
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.second != b.second ? a.second : a.first < b.first;
    });
    return std::min<size_t>(found.size(), kMaxPathCompletions);
}

// The best of 3 runs: wall clock and the calling thread's CPU time, in ms.
struct Took {
    double wall = 1e9;
    double cpu = 1e9;
};

double thread_cpu_ms() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

template <typename F> Took best_of_3(F&& run) {
    Took best;
    for (int i = 0; i < 3; ++i) {
        const double cpu_start = thread_cpu_ms();
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        best.wall = std::min(best.wall, took.count());
        best.cpu = std::min(best.cpu, thread_cpu_ms() - cpu_start);
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: path_complete_bench <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    // The folder as the window lists and shows it (by name, hidden items left out), and as it
    // shows it sorted by size (its names are taken and sorted then).
    auto list = [&](const folder::ListingOrder& order) -> std::optional<ShownListing> {
        auto listed = folder::list_for_view(nullptr, folder, order);
        if (!listed) {
            std::fprintf(stderr, "cannot list %s: %s\n", folder.c_str(), listed.error().c_str());
            return std::nullopt;
        }
        return ShownListing{folder, std::make_shared<const folder::Listing>(std::move(*listed)),
                            order};
    };
    const auto listing_start = std::chrono::steady_clock::now();
    const auto shown = list({});
    const std::chrono::duration<double, std::milli> listing_took =
        std::chrono::steady_clock::now() - listing_start;
    const auto by_size = list({folder::SortKey::Size, false, false});
    if (!shown || !by_size) {
        return 1;
    }
    std::printf("the window's listing of %zu entries: %.1f ms\n", shown->entries->size(),
                listing_took.count());
    for (const char* typed : {"", "f", "file-1", "file-12345", "x"}) {
        const std::string text = folder + "/" + typed;
        size_t count = 0;
        auto first_key = [&](const ShownListing& listing) {
            return best_of_3([&] {
                CompletionFolderCache cache;
                count = complete_path(text, std::nullopt, "/", {}, &cache, &listing).size();
            });
        };
        const Took first_by_size = first_key(*by_size);
        const Took first_shown = first_key(*shown);
        CompletionFolderCache kept;
        (void)complete_path(text, std::nullopt, "/", {}, &kept, &*shown);
        const Took next = best_of_3(
            [&] { count = complete_path(text, std::nullopt, "/", {}, &kept, &*shown).size(); });
        const Took first_read =
            best_of_3([&] { count = complete_path(text, std::nullopt, "/").size(); });
        const Took sorted = best_of_3([&] { (void)sort_everything(folder, typed); });
        std::printf("complete '%s': %zu suggestions (ms, wall/cpu): first key from the window's "
                    "listing %.1f/%.1f (sorted by size %.1f/%.1f), next keys %.3f/%.3f, first key "
                    "reading the folder %.1f/%.1f, sorting everything %.1f/%.1f\n",
                    typed, count, first_shown.wall, first_shown.cpu, first_by_size.wall,
                    first_by_size.cpu, next.wall, next.cpu, first_read.wall, first_read.cpu,
                    sorted.wall, sorted.cpu);
    }
    return 0;
}
