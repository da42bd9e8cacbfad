// Costs of message lookup and of size and date formatting on a warm thread, and of building
// a thread's formatter (both catalogs parsed).
#include "i18n/format.hpp"
#include "i18n/i18n.hpp"

#include <benchmark/benchmark.h>

using namespace file_explorer::i18n;

namespace {

// Parsed once before any benchmark runs, so the loops time only the formatting calls and never the
// parse.
const LanguageId kGerman = *LanguageId::parse("de-DE");
const LanguageId kEnglish = *LanguageId::parse("en-US");

void BM_MessagePlain(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_message(kGerman, "files-menu-open", nullptr));
    }
}
BENCHMARK(BM_MessagePlain);

void BM_MessagePlural(benchmark::State& state) {
    // Built outside the loop, so only the formatting of the plural message with its arguments is
    // timed.
    const MessageArgs args = {{"count", 3}, {"destination", "Documents"}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_message(kGerman, "files-moved-to-folder", &args));
    }
}
BENCHMARK(BM_MessagePlural);

void BM_BuildLocalizer(benchmark::State& state) {
    for (auto _ : state) {
        // One Localizer is built and destroyed each iteration, so the timed cost includes its
        // teardown as well.
        Localizer l(kGerman);
        benchmark::DoNotOptimize(&l);
    }
}
BENCHMARK(BM_BuildLocalizer);

void BM_FormatSize(benchmark::State& state) {
    uint64_t n = 1'050;
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_size(n, kEnglish));
        // The size changes on each pass (1050, 7363, 51554, ...) so different magnitudes get
        // formatted; unsigned overflow just wraps.
        n = n * 7 + 13;
    }
}
BENCHMARK(BM_FormatSize);

void BM_FormatTimestamp(benchmark::State& state) {
    int64_t t = 1'709'647'659'999;
    for (auto _ : state) {
        benchmark::DoNotOptimize(format_timestamp_ms(t, kGerman));
        // Each step adds 61 seconds, so the formatted minute differs on every iteration.
        t += 61'000;
    }
}
BENCHMARK(BM_FormatTimestamp);

} // namespace

BENCHMARK_MAIN();
