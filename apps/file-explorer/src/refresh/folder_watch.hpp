#pragma once
// The kernel's change notices (inotify) for the folder the window shows. One watch thread per
// window waits on the notice queue and wakes the window loop at the first notice after the UI
// took the last ones, so a burst of changes costs one wake-up and one re-listing, and a quiet
// folder costs nothing at all. The UI thread points the watch at a folder, asks what happened
// since it last asked (take), and lists again only then.
//
// Writes to items (a log, a download: hundreds a second) arrive on a queue of their own. While
// the caller gathers writes to read them at its own pace, the thread leaves that queue unread
// until the next paced read is due (the kernel merges the repeated notices of one item
// meanwhile), so a file written a hundred times a second wakes it about once a second; every
// other change still wakes it, and the caller, at once.
//
// Attribute changes of the items (extended attributes included) arrive as IN_ATTRIB on the
// folder. When the kernel dropped notices (queue overflow), when the folder itself went away or
// moved, or where no watch can be set up (no inotify, watch limits, file systems whose changes
// happen elsewhere), the caller falls back to listing on a timed schedule.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace file_explorer::refresh {

// What happened to the watched folder since the last take. Bits, so several can be reported.
struct WatchNotice {
    static constexpr uint8_t kChanged = 1;  // an item was made, removed, renamed or changed
    static constexpr uint8_t kOverflow = 2; // notices were lost: anything may have changed
    static constexpr uint8_t kLost = 4;     // the folder itself was removed, moved or unmounted
    // A change that names no item, or more named items than are worth reading one by one.
    static constexpr uint8_t kUnnamed = 8;
    // The most distinct names kept; more changes than that list the whole folder.
    static constexpr size_t kMaxNames = 256;
    WatchNotice() = default;
    explicit WatchNotice(uint8_t kinds) : bits(kinds) {}

    uint8_t bits = 0;
    // The raw names of the items changed (kChanged), each once, unless kUnnamed is set.
    std::vector<std::string> names;
    // The raw names of items whose content alone changed (written to: only their size and time
    // move), each once and none of `names`: a file written a hundred times a second needs not
    // be read again at each write.
    std::vector<std::string> modified;

    // Every kind calls for a new listing.
    bool any() const { return bits != 0; }
    bool overflow() const { return (bits & kOverflow) != 0; }
    bool lost() const { return (bits & kLost) != 0; }
    // Whether reading the named items alone can't bring a listing up to date.
    bool needs_full_listing() const { return (bits & ~kChanged) != 0; }
    // Whether the notice reports content changes of named items and nothing else.
    bool only_modified() const { return bits == kChanged && names.empty() && !modified.empty(); }
    // Adds another notice's kinds and names (the names stay distinct and bounded).
    void merge(WatchNotice other);
    void add_name(std::string_view name);
    void add_modified(std::string_view name);

private:
    // Too many names to read one by one: the whole folder is listed.
    void give_up_names();
};

// The notices in a buffer read from an inotify descriptor, for the watch descriptor `wd` (the
// queue overflow carries no watch and always counts). A truncated record ends the parse.
WatchNotice parse_watch_events(std::span<const std::byte> buffer, int wd);

// Whether notices on this folder's file system describe every change: false for network and
// user-space file systems, where other machines or processes change items without the kernel
// seeing it.
bool notices_are_complete(const std::filesystem::path& folder);

class FolderWatch {
public:
    using Wake = std::function<void()>;

    // Sets up the notice queue and its thread; an error text when inotify is unavailable.
    static std::expected<std::unique_ptr<FolderWatch>, std::string> create(Wake wake);
    // The same over descriptors the caller made (tests feed raw notices through pipes): the
    // notices of every change through `fd`, or, when `writes_fd` is one (not -1), those of
    // writes through it and the others through `fd`. The watch owns the descriptors.
    static std::expected<std::unique_ptr<FolderWatch>, std::string>
    over_descriptors(int fd, int writes_fd, Wake wake);
    static std::expected<std::unique_ptr<FolderWatch>, std::string> over_descriptor(int fd,
                                                                                    Wake wake) {
        return over_descriptors(fd, -1, std::move(wake));
    }
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Watches `folder` instead of the folder before (whose pending notices are dropped).
    // False when it can't be watched reliably: the caller lists on its schedule. Watching the
    // folder already watched keeps the watch (a reload costs no new one) unless the folder
    // went away, was replaced or notices were lost since.
    bool watch(const std::filesystem::path& folder);
    // Stops watching (a location that is not a folder of this machine).
    void unwatch();
    // Whether a folder is watched now.
    bool active() const { return wd_.load() >= 0; }
    // The notices since the last take, and clears them.
    WatchNotice take();
    // Adds notices as the reader thread does (tests report lost notices through it): the
    // first one since the last take wakes the loop. While the caller holds content changes
    // (hold_modified), a notice of content changes alone wakes nothing: the caller comes for
    // them at a time of its own.
    void note(WatchNotice notice);
    // Holds content changes (or stops holding them: notices held meanwhile wake the loop now).
    // While they are held with a `pace`, the queue of writes is read once per pace only: its
    // notices come then, the others at once.
    void hold_modified(bool hold, std::chrono::milliseconds pace = std::chrono::milliseconds(0));
    // How many times the watch thread woke up (tests, diagnostics).
    uint64_t thread_wakeups() const { return wakeups_.load(); }

private:
    FolderWatch(int fd, int writes_fd, int control_fd, Wake wake);
    void run();
    // Reads what the descriptor holds and notes it, parsed for the watch `wd`; false when the
    // descriptor was closed or failed.
    bool drain(int fd, int wd, std::span<std::byte> buffer);
    // How long the queue of writes is left unread after each read of it; zero: not at all.
    std::chrono::milliseconds pause() const;

    int fd_ = -1;
    int writes_fd_ = -1;  // -1: writes come through fd_
    int control_fd_ = -1; // wakes the thread to stop, or to see a new pace
    Wake wake_;
    std::atomic<int> wd_{-1};
    std::atomic<int> writes_wd_{-1};
    std::atomic<bool> stopping_{false};
    std::atomic<int64_t> pace_ms_{0};
    std::atomic<uint64_t> wakeups_{0};
    std::mutex mutex_;
    WatchNotice pending_; // under mutex_
    // Set when the watched folder went away or notices were lost: the watch can't be kept.
    std::atomic<bool> broken_{false};
    std::atomic<bool> hold_modified_{false};
    dev_t dev_ = 0; // the watched folder's identity
    ino_t ino_ = 0;
    std::thread thread_;
};

} // namespace file_explorer::refresh
