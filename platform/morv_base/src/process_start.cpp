// Reading a process's start time from /proc.
#include "morv_base/process_start.hpp"

#include "morv_base/unique_fd.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <string_view>
#include <unistd.h>

namespace morv_base {

// Returns field 22 of /proc/<pid>/stat, the start time in clock ticks after boot, which tells
// apart two processes that reused one pid. Any failure, including pid 0 or below, gives nullopt.
std::optional<uint64_t> process_start_time(pid_t pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        return std::nullopt;
    }
    char buffer[1024];
    // One read of up to 1024 bytes; a stat line cut short before field 22 gives nullopt.
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n <= 0) {
        return std::nullopt;
    }
    std::string_view text(buffer, static_cast<size_t>(n));
    // The command name in parentheses may hold spaces and parentheses: fields resume after
    // the last ')', with field 3.
    const size_t close = text.rfind(')');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    text.remove_prefix(close + 1);
    for (int field = 3; field <= 22; ++field) {
        const size_t begin = text.find_first_not_of(' ');
        if (begin == std::string_view::npos) {
            return std::nullopt;
        }
        text.remove_prefix(begin);
        // The last field has no space after it, so a missing space (npos) is clamped to the text's
        // end.
        const size_t end = std::min(text.find(' '), text.size());
        if (field == 22) {
            uint64_t value = 0;
            const auto [stop, ec] = std::from_chars(text.data(), text.data() + end, value);
            // The whole field must be digits, and an empty field is refused.
            if (ec != std::errc() || stop != text.data() + end || end == 0) {
                return std::nullopt;
            }
            return value;
        }
        text.remove_prefix(end);
    }
    return std::nullopt;
}

uint64_t own_start_time() {
    static std::mutex mutex;
    static pid_t cached_pid = 0;
    static uint64_t cached_start = 0;
    std::lock_guard lock(mutex);
    // The cache is keyed by pid, so a forked child recomputes its own start on its first call.
    if (cached_pid != ::getpid()) {
        cached_pid = ::getpid();
        // 0 is cached when the start time cannot be read.
        cached_start = process_start_time(cached_pid).value_or(0);
    }
    return cached_start;
}

bool process_running(pid_t pid, uint64_t start) {
    if (const auto now = process_start_time(pid)) {
        // A start of 0 matches any process with this pid.
        return start == 0 || *now == start;
    }
    // Without a readable start time, signal 0 probes the pid: only ESRCH counts as gone, so EPERM
    // still means running.
    return !(::kill(pid, 0) != 0 && errno == ESRCH);
}

} // namespace morv_base
