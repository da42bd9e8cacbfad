// How long the window's thread is held by the trash's large operations, and how long the whole
// operation takes, over a trash of N items (100,000 by default):
//   trash_bench [N]
// prints, for each case, "<case> held=<seconds> total=<seconds> longest-sync=<seconds>" (held:
// until the command or invocation returned; longest-sync: the longest single pass of the
// window loop's sync while the operation finished):
//   select-delete  Select all, Delete (the confirmation opens), confirm: what the window does
//   restore        Select all, Restore
//   bus-empty      "empty-trash" invoked as another program does, until it answers
// Each case fills the trash afresh; the window lists on its worker, as the program does.
#include "app/files_app.hpp"
#include "fileops/fileops.hpp"

#include <morv_ui/context.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace file_explorer;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void touch(const std::string& path, const std::string& content = {}) {
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        (void)!::write(fd, content.data(), content.size());
        ::close(fd);
    }
}

// N trashed files with their records, deleted from `origin`.
void fill_trash(const fs::path& trash, const fs::path& origin, size_t count) {
    fs::create_directories(trash / "files");
    fs::create_directories(trash / "info");
    fs::create_directories(origin);
    for (size_t i = 0; i < count; ++i) {
        const std::string name = "item-" + std::to_string(i) + ".txt";
        touch((trash / "files" / name).native());
        touch((trash / "info" / (name + ".trashinfo")).native(),
              "[Trash Info]\nPath=" + (origin / name).native() +
                  "\nDeletionDate=2024-01-01T00:00:00\n");
    }
}

struct Window {
    std::unique_ptr<FileExplorerWidget> root;
    morv_ui::State state{morv_base::system_clock()};
    double longest_sync = 0;
    Window()
        : root(std::make_unique<FileExplorerWidget>(std::nullopt, std::nullopt, morv_ui::UserDirs(),
                                                    morv_base::system_clock(),
                                                    ListingSetup(ListingThread::Worker))) {}
    // Syncs as the window loop does until `done` holds (at most 10 minutes).
    template <class Done> void sync_until(Done done) {
        const auto start = Clock::now();
        while (!done() && seconds_since(start) < 600) {
            const auto pass = Clock::now();
            root->sync(state);
            longest_sync = std::max(longest_sync, seconds_since(pass));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    void show(const fs::path& folder, size_t count) {
        root->navigate_to(folder);
        sync_until([&] { return !root->is_loading() && root->entries().size() == count; });
    }
};

} // namespace

int main(int argc, char** argv) {
    const size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    char pattern[] = "/tmp/fe-trash-bench-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) {
        return 1;
    }
    const fs::path tmp(made);
    const fs::path trash = tmp / "data" / "Trash";
    const fs::path origin = tmp / "origin";
    ::setenv("XDG_DATA_HOME", (tmp / "data").c_str(), 1);
    ::setenv("MORV_WORKSPACE_ROOTS", (tmp / "none").c_str(), 1);
    touch((tmp / "mountinfo").native()); // no other volume's trash takes part
    fileops::set_mount_table(tmp / "mountinfo");

    // One round: a full trash shown, the action (which names the round), then the syncs until
    // the trash and the view are empty.
    const auto round = [&](auto act) {
        fill_trash(trash, origin, count);
        Window w;
        w.show(trash / "files", count);
        w.longest_sync = 0;
        const auto start = Clock::now();
        const char* name = act(w);
        const double held = seconds_since(start);
        w.sync_until([&] { return fs::is_empty(trash / "files") && w.root->entries().empty(); });
        std::printf("%s held=%.3f total=%.3f longest-sync=%.3f\n", name, held, seconds_since(start),
                    w.longest_sync);
        std::fflush(stdout);
    };
    round([](Window& w) {
        w.root->run_command(cmd::SelectAll{});
        w.root->run_command(cmd::TrashSelection{});
        if (auto confirm = w.root->confirm_command()) {
            w.root->close_panel();
            w.root->run_command(std::move(*confirm));
        }
        return "select-delete";
    });
    round([](Window& w) {
        w.root->run_command(cmd::SelectAll{});
        w.root->run_command(cmd::RestoreFromTrash{});
        return "restore";
    });
    fs::remove_all(origin);
    round([](Window& w) {
        auto answer = w.root->invoke_action(1, "files.folder-command", "\"empty-trash\"");
        return answer && *answer ? "bus-empty" : "bus-empty-refused";
    });
    std::error_code ignored;
    fs::remove_all(tmp, ignored);
    return 0;
}
