#include "folder/trace.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace file_explorer {

void trace_current_folder(const std::filesystem::path& folder) {
    const char* target = std::getenv("MORV_FILES_FOLDER_TRACE");
    if (target == nullptr || target[0] == '\0') {
        return;
    }
    const int fd = ::open(target, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return;
    }
    // One write per line, so a reader never sees half a line.
    const std::string line = folder.native() + "\n";
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

} // namespace file_explorer
