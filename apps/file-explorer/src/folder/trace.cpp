#include "folder/trace.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace file_explorer::folder {

namespace {

// The trace file of a variable, opened on its first line and kept open: a listing traced in
// a storm of refreshes costs one write, not an open and a close. Never closed: it lives as
// long as the process does.
int trace_fd(const char* variable) {
    const char* target = std::getenv(variable);
    if (target == nullptr || target[0] == '\0') {
        return -1;
    }
    return ::open(target, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

void append_line(int fd, const std::string& line) {
    if (fd >= 0) {
        // One write per line, so a reader never sees half a line.
        (void)!::write(fd, line.data(), line.size());
    }
}

} // namespace

void trace_current_folder(const std::filesystem::path& folder) {
    static const int fd = trace_fd("MORV_FILES_FOLDER_TRACE");
    append_line(fd, folder.native() + "\n");
}

void trace_listing(const std::filesystem::path& folder, size_t count) {
    static const int fd = trace_fd("MORV_FILES_LISTING_TRACE");
    if (fd < 0) {
        return;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    append_line(fd,
                fmt::format("{}.{:09} {} {}\n", now.tv_sec, now.tv_nsec, count, folder.native()));
}

void trace_completion(std::chrono::steady_clock::duration waited, size_t count) {
    static const int fd = trace_fd("MORV_FILES_COMPLETION_TRACE");
    if (fd < 0) {
        return;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    append_line(fd, fmt::format("{}.{:09} {:.6f} {}\n", now.tv_sec, now.tv_nsec,
                                std::chrono::duration<double>(waited).count(), count));
}

} // namespace file_explorer::folder
