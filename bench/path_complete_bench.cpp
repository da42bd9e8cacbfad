// One completion of the path bar over a folder, as its completion thread runs it: how long
// after a key its suggestions can be shown (the UI thread itself waits at most a few
// milliseconds for them; bench/window.sh's complete-300k measures that side), beside the first
// way of completing: every name lower-cased with ICU and sorted before 60 were kept.
//   path_complete_bench <folder>   prints, for a few typed names, the best of 3 runs in ms
#include "pathbar/path_completion.hpp"

#include <morv_base/utf8.hpp>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <memory>
#include <string>

using namespace file_explorer;
using file_explorer::pathbar::complete_path;
using file_explorer::pathbar::kMaxPathCompletions;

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

template <typename F> double best_of_3(F&& run) {
    double best = 1e9;
    for (int i = 0; i < 3; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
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
    for (const char* typed : {"", "f", "file-1", "file-12345", "x"}) {
        size_t count = 0;
        const double ours = best_of_3(
            [&] { count = complete_path(folder + "/" + typed, std::nullopt, "/").size(); });
        const double sorted = best_of_3([&] { (void)sort_everything(folder, typed); });
        std::printf("complete '%s': %zu suggestions, %.1f ms (sorting everything: %.1f ms)\n",
                    typed, count, ours, sorted);
    }
    return 0;
}
