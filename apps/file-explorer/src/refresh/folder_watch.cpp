// The inotify queue of one window and the thread that waits on it.
#include "refresh/folder_watch.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace file_explorer::refresh {

namespace {

// Everything that changes what a listing shows but writes: items made, removed, renamed or
// given new metadata or attributes, and the folder itself going away.
constexpr uint32_t kStructureMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                    IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR |
                                    IN_EXCL_UNLINK;

// An item written to: only its size and time change.
constexpr uint32_t kContentWritten = IN_MODIFY | IN_CLOSE_WRITE;
constexpr uint32_t kWritesMask = kContentWritten | IN_ONLYDIR | IN_EXCL_UNLINK;

std::string errno_text(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

void WatchNotice::give_up_names() {
    bits |= kUnnamed;
    names.clear();
    modified.clear();
}

void WatchNotice::add_name(std::string_view name) {
    bits |= kChanged;
    if (needs_full_listing()) {
        return; // the whole folder is listed anyway
    }
    if (std::find(names.begin(), names.end(), name) != names.end()) {
        return;
    }
    if (names.size() >= kMaxNames) {
        give_up_names();
        return;
    }
    // Read as a named item now, its content change with it.
    std::erase(modified, name);
    names.emplace_back(name);
}

void WatchNotice::add_modified(std::string_view name) {
    bits |= kChanged;
    if (needs_full_listing() || std::find(names.begin(), names.end(), name) != names.end() ||
        std::find(modified.begin(), modified.end(), name) != modified.end()) {
        return;
    }
    if (modified.size() >= kMaxNames) {
        give_up_names();
        return;
    }
    modified.emplace_back(name);
}

void WatchNotice::merge(WatchNotice other) {
    for (const std::string& name : other.names) {
        add_name(name);
    }
    for (const std::string& name : other.modified) {
        add_modified(name);
    }
    bits |= other.bits;
    if (needs_full_listing()) {
        names.clear();
        modified.clear();
    }
}

WatchNotice parse_watch_events(std::span<const std::byte> buffer, int wd) {
    WatchNotice notice;
    size_t at = 0;
    while (buffer.size() - at >= sizeof(inotify_event)) {
        inotify_event event{};
        std::memcpy(&event, buffer.data() + at, sizeof event);
        const size_t record = sizeof(inotify_event) + event.len;
        if (record > buffer.size() - at) {
            break; // a cut record: nothing after it can be trusted
        }
        at += record;
        if ((event.mask & IN_Q_OVERFLOW) != 0) {
            notice.bits |= WatchNotice::kOverflow;
            continue;
        }
        if (wd < 0 || event.wd != wd) {
            continue; // a folder watched before, or nothing watched
        }
        if ((event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) != 0) {
            notice.bits |= WatchNotice::kLost;
            continue;
        }
        // The name is NUL-padded to the record's length; a change of the folder itself (its
        // own attributes) names nothing, and is read as a change of anything.
        const char* name = reinterpret_cast<const char*>(buffer.data() + at - event.len);
        const size_t name_len = event.len == 0 ? 0 : ::strnlen(name, event.len);
        if (name_len == 0) {
            notice.bits |= WatchNotice::kChanged | WatchNotice::kUnnamed;
        } else if ((event.mask & ~kContentWritten) == 0) {
            notice.add_modified(std::string_view(name, name_len));
        } else {
            notice.add_name(std::string_view(name, name_len));
        }
    }
    if (notice.needs_full_listing()) {
        notice.names.clear();
        notice.modified.clear();
    }
    return notice;
}

bool notices_are_complete(const std::filesystem::path& folder) {
    struct statfs st {};
    if (::statfs(folder.c_str(), &st) != 0) {
        return false;
    }
    // Network and user-space file systems: items change behind the kernel's back.
    constexpr std::array<uint64_t, 13> kRemote = {
        0x6969,     // NFS
        0x517B,     // SMB
        0xFF534D42, // CIFS
        0xFE534D42, // SMB2
        0x65735546, // FUSE
        0x01021997, // 9P
        0x00C36400, // Ceph
        0x5346414F, // AFS
        0x6B414653, // kAFS
        0x73757245, // Coda
        0x01161970, // GFS2
        0x7461636F, // OCFS2
        0x0BD00BD0, // Lustre
    };
    const auto type = static_cast<uint64_t>(static_cast<uint32_t>(st.f_type));
    for (uint64_t remote : kRemote) {
        if (type == remote) {
            return false;
        }
    }
    return true;
}

std::expected<std::unique_ptr<FolderWatch>, std::string> FolderWatch::create(Wake wake) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        return std::unexpected(errno_text("inotify"));
    }
    // Without a second queue (the limit of queues reached), writes come through the first one.
    return over_descriptors(fd, ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC), std::move(wake));
}

std::expected<std::unique_ptr<FolderWatch>, std::string>
FolderWatch::over_descriptors(int fd, int writes_fd, Wake wake) {
    auto fail = [&](const char* what) {
        auto error = errno_text(what);
        ::close(fd);
        if (writes_fd >= 0) {
            ::close(writes_fd);
        }
        return std::unexpected(error);
    };
    for (const int queue : {fd, writes_fd}) {
        const int flags = queue < 0 ? 0 : ::fcntl(queue, F_GETFL);
        if (queue >= 0 && (flags < 0 || ::fcntl(queue, F_SETFL, flags | O_NONBLOCK) != 0)) {
            return fail("notice queue");
        }
    }
    const int control_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (control_fd < 0) {
        return fail("eventfd");
    }
    std::unique_ptr<FolderWatch> watch(new FolderWatch(fd, writes_fd, control_fd, std::move(wake)));
    try {
        watch->thread_ = std::thread([w = watch.get()] { w->run(); });
    } catch (const std::system_error& error) {
        return std::unexpected(std::string("watch thread: ") + error.what());
    }
    return watch;
}

FolderWatch::FolderWatch(int fd, int writes_fd, int control_fd, Wake wake)
    : fd_(fd), writes_fd_(writes_fd), control_fd_(control_fd), wake_(std::move(wake)) {}

FolderWatch::~FolderWatch() {
    if (thread_.joinable()) {
        stopping_.store(true);
        const uint64_t one = 1;
        (void)!::write(control_fd_, &one, sizeof one);
        thread_.join();
    }
    ::close(control_fd_);
    ::close(fd_);
    if (writes_fd_ >= 0) {
        ::close(writes_fd_);
    }
}

bool FolderWatch::watch(const std::filesystem::path& folder) {
    struct stat st {};
    const bool known = ::stat(folder.c_str(), &st) == 0;
    if (known && wd_.load() >= 0 && !broken_.load() && st.st_dev == dev_ && st.st_ino == ino_) {
        {
            std::lock_guard lock(mutex_);
            pending_ = WatchNotice{};
        }
        if (!broken_.load()) { // else it broke just now, and its notice went with the pending
            return true;
        }
    }
    unwatch();
    if (!known || !notices_are_complete(folder)) {
        return false;
    }
    const uint32_t mask = writes_fd_ >= 0 ? kStructureMask : kStructureMask | kContentWritten;
    const int wd = ::inotify_add_watch(fd_, folder.c_str(), mask);
    if (wd < 0) {
        return false; // not a folder, no permission, or the watch limit reached
    }
    int writes_wd = -1;
    if (writes_fd_ >= 0) {
        writes_wd = ::inotify_add_watch(writes_fd_, folder.c_str(), kWritesMask);
        if (writes_wd < 0) {
            (void)::inotify_rm_watch(fd_, wd);
            return false;
        }
    }
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    broken_.store(false);
    wd_.store(wd);
    writes_wd_.store(writes_wd);
    return true;
}

void FolderWatch::unwatch() {
    if (const int old = wd_.exchange(-1); old >= 0) {
        (void)::inotify_rm_watch(fd_, old);
    }
    if (const int old = writes_wd_.exchange(-1); old >= 0) {
        (void)::inotify_rm_watch(writes_fd_, old);
    }
    std::lock_guard lock(mutex_);
    pending_ = WatchNotice{};
}

void FolderWatch::hold_modified(bool hold, std::chrono::milliseconds pace) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        // Writes noted while held woke nothing: the caller, who no longer comes for them at a
        // time of its own, is woken for them now (else the next ones would not wake it either).
        wake = hold_modified_.exchange(hold) && !hold && pending_.any();
    }
    if (wake && wake_) {
        try {
            wake_();
        } catch (...) {
            // The notice stays pending: the next turn of the loop sees it.
        }
    }
    const int64_t ms = hold ? std::max<int64_t>(pace.count(), 0) : 0;
    if (pace_ms_.exchange(ms) != ms) {
        // The thread waits on the queue of writes or not: it sees the new pace now.
        const uint64_t one = 1;
        (void)!::write(control_fd_, &one, sizeof one);
    }
}

std::chrono::milliseconds FolderWatch::pause() const {
    return writes_fd_ >= 0 ? std::chrono::milliseconds(pace_ms_.load())
                           : std::chrono::milliseconds(0);
}

WatchNotice FolderWatch::take() {
    std::lock_guard lock(mutex_);
    return std::exchange(pending_, WatchNotice{});
}

void FolderWatch::note(WatchNotice notice) {
    if (!notice.any()) {
        return;
    }
    if (notice.lost() || notice.overflow()) {
        broken_.store(true);
    }
    bool first = false;
    {
        std::lock_guard lock(mutex_);
        if (notice.only_modified()) {
            // Content changes are taken at the caller's pace: while the caller holds some,
            // it comes for these at its own time.
            first = !pending_.any() && !hold_modified_.load();
        } else {
            first = !pending_.any() || pending_.only_modified();
        }
        pending_.merge(std::move(notice));
    }
    if (first && wake_) {
        try {
            wake_();
        } catch (...) {
            // The notice stays pending: the next turn of the loop sees it.
        }
    }
}

bool FolderWatch::drain(int fd, int wd, std::span<std::byte> buffer) {
    while (true) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno == EAGAIN;
        }
        if (n == 0) {
            return false; // the writing end of a test pipe went away
        }
        note(parse_watch_events(buffer.first(static_cast<size_t>(n)), wd));
    }
}

void FolderWatch::run() {
    using Clock = std::chrono::steady_clock;
    // Large enough for many records at once; aligned as the kernel writes them.
    alignas(inotify_event) std::array<std::byte, 16384> buffer{};
    auto writes_read = Clock::now();
    while (!stopping_.load()) {
        // While writes are held with a pace, their queue is read once per pace: meanwhile the
        // kernel merges the repeated notices of an item written again and again.
        int timeout = -1;
        bool read_writes = writes_fd_ >= 0;
        if (const auto pace = pause(); read_writes && pace.count() > 0) {
            const auto due = writes_read + pace;
            const auto now = Clock::now();
            if (now >= due) {
                if (!drain(writes_fd_, writes_wd_.load(), buffer)) {
                    return;
                }
                writes_read = now;
                continue;
            }
            read_writes = false;
            timeout =
                static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(due - now).count());
        }
        std::array<pollfd, 3> fds{pollfd{control_fd_, POLLIN, 0}, pollfd{fd_, POLLIN, 0},
                                  pollfd{read_writes ? writes_fd_ : -1, POLLIN, 0}};
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        wakeups_.fetch_add(1);
        if (fds[0].revents != 0) {
            uint64_t count = 0;
            (void)!::read(control_fd_, &count, sizeof count);
        }
        if (fds[1].revents != 0 && !drain(fd_, wd_.load(), buffer)) {
            return;
        }
        if (fds[2].revents != 0) {
            if (!drain(writes_fd_, writes_wd_.load(), buffer)) {
                return;
            }
            writes_read = Clock::now();
        }
    }
}

} // namespace file_explorer::refresh
