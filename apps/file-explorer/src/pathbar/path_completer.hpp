#pragma once
// Completion of the path bar off the UI thread. Reading a folder costs about a microsecond per
// name, so a folder of hundreds of thousands of names would hold a key press for a large part
// of a second. One thread per path bar completes the latest text; the UI thread waits for it a
// few milliseconds, which a folder of ordinary size needs, and otherwise goes on (at once for a
// folder listed with more names than that reads, whose names are not read yet): the
// suggestions are shown when they arrive (the wake callback asks the window loop to look).
// A text typed meanwhile supersedes the one under way, which stops reading when it names
// another folder. The names of the folder being typed are gathered once (CompletionFolderCache:
// from the window's listing for the folder shown, else read): the next keys in it are matched
// against them.
//
// Without a thread (tests, screenshots) every completion runs at once where it is asked for.
#include "pathbar/path_completion.hpp"

#include <morv_ui/autocomplete.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace file_explorer::pathbar {

struct CompletionRequest {
    std::string text;
    std::optional<std::filesystem::path> home;
    std::filesystem::path base;
    // How many entries `base` was listed with (0: not known).
    size_t base_names = 0;
    // The listing the window shows, when it shows one.
    std::optional<ShownListing> shown = std::nullopt;
    bool operator==(const CompletionRequest&) const = default;
};

class PathCompleter {
public:
    // `wake` runs on the completion thread when suggestions arrive that nobody waited for.
    PathCompleter(std::function<void()> wake, bool background);
    ~PathCompleter();
    PathCompleter(const PathCompleter&) = delete;
    PathCompleter& operator=(const PathCompleter&) = delete;

    // The suggestions of the request: at once when they were completed already (and not handed
    // out yet) or complete within `wait`; otherwise none yet (the completion goes on, and
    // take_arrival says when it is done). Without a thread they are completed here and now.
    std::optional<std::vector<morv_ui::Suggestion>> suggestions(const CompletionRequest& request,
                                                                std::chrono::milliseconds wait);
    // True once after a completion finished that the caller stopped waiting for.
    bool take_arrival();
    bool background() const { return thread_.joinable(); }
    // How many times a folder was read for completions (tests).
    uint64_t folder_reads() const { return cache_.reads(); }

private:
    void loop();

    struct Done {
        CompletionRequest request;
        std::vector<morv_ui::Suggestion> suggestions;
    };
    std::function<void()> wake_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::optional<CompletionRequest> next_;    // asked for, not yet started
    std::optional<CompletionRequest> running_; // being completed by the thread
    std::optional<Done> done_;                 // finished, not yet handed out
    bool waiting_ = false;                     // the UI thread waits in suggestions()
    // When the request awaited now was first asked for (the key that typed its text).
    std::chrono::steady_clock::time_point asked_at_;
    // The folder whose names the thread holds, from the last completion handed over, and the
    // window's listing they were taken from (none: read from the folder).
    std::optional<std::filesystem::path> read_folder_;
    std::weak_ptr<const folder::Listing> held_listing_;
    bool arrived_ = false;
    bool stopping_ = false;
    // Raised with every new request: a completion under way stops when it is no longer the
    // latest.
    std::atomic<uint64_t> latest_{0};
    // The names of the folder completed last; used by the completing thread only (or, without
    // one, by the caller).
    CompletionFolderCache cache_;
    std::thread thread_;
};

} // namespace file_explorer::pathbar
