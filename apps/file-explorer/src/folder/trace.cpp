#include "folder/trace.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace file_explorer::folder {

namespace {

void append_line(const char* variable, const std::string& line) {
    const char* target = std::getenv(variable);
    if (target == nullptr || target[0] == '\0') {
        return;
    }
    const int fd = ::open(target, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return;
    }
    // One write per line, so a reader never sees half a line.
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

} // namespace

void trace_current_folder(const std::filesystem::path& folder) {
    append_line("MORV_FILES_FOLDER_TRACE", folder.native() + "\n");
}

void trace_listing(const std::filesystem::path& folder, size_t count) {
    if (std::getenv("MORV_FILES_LISTING_TRACE") == nullptr) {
        return;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    append_line("MORV_FILES_LISTING_TRACE",
                fmt::format("{}.{:09} {} {}\n", now.tv_sec, now.tv_nsec, count, folder.native()));
}

} // namespace file_explorer::folder
