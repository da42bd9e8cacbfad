// Watching the runtime folder for the nearby host's socket; see host_socket_watch.hpp.
#include "nearby/host_socket_watch.hpp"

#include <morv_base/start_thread.hpp>

#include <array>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace file_explorer::nearby {

namespace {

// The socket's name made, removed or renamed, and the folder itself going away.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Reads errno at call time, so it must be called straight after the failing system call, before
// anything else can change errno.
std::string errno_text(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

std::expected<std::unique_ptr<HostSocketWatch>, std::string>
HostSocketWatch::create(const std::filesystem::path& socket, Wake wake) {
    const std::filesystem::path folder = socket.parent_path();
    // The parent folder is watched rather than the socket, so the socket may not exist yet. A
    // relative path or one without a file name is refused.
    if (!socket.is_absolute() || folder.empty() || !socket.has_filename()) {
        return std::unexpected("the host's socket has no absolute path");
    }
    morv_base::UniqueFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd) {
        return std::unexpected(errno_text("inotify"));
    }
    if (::inotify_add_watch(fd.get(), folder.c_str(), kWatchMask) < 0) {
        return std::unexpected(errno_text("watch of the runtime folder"));
    }
    morv_base::UniqueFd stop(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!stop) {
        return std::unexpected(errno_text("eventfd"));
    }
    std::unique_ptr<HostSocketWatch> watch(
        new HostSocketWatch(socket, std::move(fd), std::move(stop), std::move(wake)));
    // The raw pointer stays valid because the destructor joins the thread before any member is
    // destroyed. When no thread starts, the unique_ptr is dropped, and its destructor skips the
    // join since the thread is not joinable.
    watch->thread_ = morv_base::start_thread_or_none([w = watch.get()] { w->run(); });
    if (!watch->thread_.joinable()) {
        return std::unexpected("no thread for the watch");
    }
    return watch;
}

HostSocketWatch::HostSocketWatch(std::filesystem::path socket, morv_base::UniqueFd fd,
                                 morv_base::UniqueFd stop, Wake wake)
    : socket_(std::move(socket)), name_(socket_.filename().native()), fd_(std::move(fd)),
      stop_(std::move(stop)), wake_(std::move(wake)) {}

HostSocketWatch::~HostSocketWatch() {
    if (thread_.joinable()) {
        const uint64_t one = 1;
        (void)!::write(stop_.get(), &one, sizeof one);
        thread_.join();
    }
}

bool HostSocketWatch::socket_present() const {
    struct stat st {};
    // lstat does not follow a symlink, so only an actual socket at the path counts.
    return ::lstat(socket_.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Walks the packed variable-length records. Each header is copied out with memcpy rather than read
// in place.
bool HostSocketWatch::names_socket(const char* data, size_t size) const {
    size_t at = 0;
    // at only grows by a record already checked to fit, so size - at never wraps.
    while (size - at >= sizeof(inotify_event)) {
        inotify_event event{};
        std::memcpy(&event, data + at, sizeof event);
        const size_t record = sizeof(inotify_event) + event.len;
        if (record > size - at) {
            return true; // a cut record: look at the socket rather than miss it
        }
        // Overflow, a removed watch or the folder itself moving or going away means events may be
        // lost, so the caller is told to look.
        if ((event.mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
            return true;
        }
        // The name is padded with NULs up to the record's length.
        const char* name = data + at + sizeof(inotify_event);
        if (event.len > 0 && ::strnlen(name, event.len) == name_.size() &&
            std::memcmp(name, name_.data(), name_.size()) == 0) {
            return true;
        }
        at += record;
    }
    return false;
}

void HostSocketWatch::run() {
    // 4096 bytes and inotify_event alignment leave room for several records per read.
    alignas(inotify_event) std::array<char, 4096> buffer{};
    std::array<pollfd, 2> fds{pollfd{fd_.get(), POLLIN, 0}, pollfd{stop_.get(), POLLIN, 0}};
    while (true) {
        fds[0].revents = fds[1].revents = 0;
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        // Stop is checked before reading inotify, so shutdown takes priority over pending events.
        if (fds[1].revents != 0) {
            return;
        }
        bool news = false;
        // The descriptor is nonblocking, so reading repeats until EAGAIN has drained every queued
        // event. Any other read error ends the thread.
        while (true) {
            const ssize_t n = ::read(fd_.get(), buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                if (n < 0 && errno != EAGAIN) {
                    return;
                }
                break;
            }
            news = names_socket(buffer.data(), static_cast<size_t>(n)) || news;
        }
        // wake_ runs only when changed_ goes from false to true; while it stays set, further
        // changes call nothing.
        if (news && !changed_.exchange(true) && wake_) {
            try {
                wake_();
            } catch (...) {
                // The change stays noted: the next turn of the loop sees it.
            }
        }
    }
}

} // namespace file_explorer::nearby
