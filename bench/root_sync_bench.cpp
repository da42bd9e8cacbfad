// How long one periodic re-listing of a 20,000-entry folder keeps the UI thread busy, when
// nothing changed (the common case) and when one file was added.
#include "app/files_app.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

using namespace file_explorer;
using Clock = std::chrono::steady_clock;

int main() {
    char pattern[] = "/tmp/fe-sync-bench-XXXXXX";
    const char* folder = ::mkdtemp(pattern);
    if (folder == nullptr)
        return 1;
    // Makes 20,000 empty files so that each re-listing has a large folder to walk; each descriptor
    // is closed as soon as the file exists.
    for (int i = 0; i < 20000; ++i) {
        std::string path = std::string(folder) + "/file-" + std::to_string(i) + ".txt";
        ::close(::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    }
    ::setenv("MORV_WORKSPACE_ROOTS", folder, 1);
    auto clock = std::make_shared<morv_base::ManualClock>();
    FileExplorerWidget root(std::nullopt, std::nullopt, morv_ui::UserDirs(), clock);
    morv_ui::State state(clock);

    auto time_sync = [&] {
        // Moves the manual clock 31 seconds before each sync, so the periodic re-listing can fall
        // due on every call; only `sync` itself is inside the wall-clock span.
        clock->advance(std::chrono::seconds(31));
        const auto start = Clock::now();
        root.sync(state);
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    };
    // Starts at 1e9 ms so the first run always replaces it; the fastest of five unchanged syncs is
    // kept to discount noise.
    double unchanged = 1e9;
    for (int i = 0; i < 5; ++i)
        unchanged = std::min(unchanged, time_sync());
    std::string extra = std::string(folder) + "/added.txt";
    ::close(::open(extra.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    const double changed = time_sync();
    std::printf("sync of 20,000 entries: unchanged %.1f ms, one file added %.1f ms\n", unchanged,
                changed);
    // Removes the 20,000 files, and the exit status is 1 if that fails.
    std::string cleanup = std::string("rm -rf ") + folder;
    return std::system(cleanup.c_str()) == 0 ? 0 : 1;
}
