// The first page of a PDF, drawn by the helper program in its own process. The helper reads
// the document from its standard input and writes a small header and the RGBA pixels to its
// standard output. This side bounds everything: the wait (a deadline, and the service's stop
// signal), the size of the answer, and the size of the picture it declares. A helper that
// hangs, loops or crashes is killed or reaped and only the fallback icon is lost.
#include <thumbnail/generate.hpp>

#include "scaler.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

extern char** environ;

namespace thumbnail {

namespace {

constexpr char kMagic[4] = {'M', 'T', 'P', 'D'};
constexpr size_t kHeader = 12;

uint32_t read_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

class SpawnActions {
public:
    SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnActions() {
        if (ok_) {
            ::posix_spawn_file_actions_destroy(&actions_);
        }
    }
    posix_spawn_file_actions_t* get() { return ok_ ? &actions_ : nullptr; }

private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

class SpawnAttr {
public:
    SpawnAttr() { ok_ = ::posix_spawnattr_init(&attr_) == 0; }
    ~SpawnAttr() {
        if (ok_) {
            ::posix_spawnattr_destroy(&attr_);
        }
    }
    posix_spawnattr_t* get() { return ok_ ? &attr_ : nullptr; }

private:
    posix_spawnattr_t attr_{};
    bool ok_ = false;
};

// Waits for the child and reports whether it ended normally with status 0.
bool reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

std::expected<RgbaThumb, ThumbError> render_pdf_first_page(int fd, const GenerateContext& ctx) {
    if (ctx.box == 0) {
        return std::unexpected(ThumbError{"no picture size"});
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<uint64_t>(st.st_size) > kMaxPdfBytes) {
        return std::unexpected(ThumbError{"PDF: not a regular file of a bounded size"});
    }
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        return std::unexpected(ThumbError{"PDF: cannot rewind the file"});
    }
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        return std::unexpected(ThumbError{"PDF: no pipe"});
    }
    morv_base::UniqueFd out_read(pipe_fds[0]);
    morv_base::UniqueFd out_write(pipe_fds[1]);

    SpawnActions actions;
    SpawnAttr attr;
    if (actions.get() == nullptr || attr.get() == nullptr) {
        return std::unexpected(ThumbError{"PDF: cannot prepare the helper"});
    }
    ::posix_spawn_file_actions_adddup2(actions.get(), fd, 0);
    ::posix_spawn_file_actions_adddup2(actions.get(), out_write.get(), 1);
    ::posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
    // The helper starts with no blocked signals and default dispositions, whatever the
    // calling thread had.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(attr.get(), &none);
    ::posix_spawnattr_setsigdefault(attr.get(), &all);
    ::posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    const std::string helper = ctx.pdf_helper.native();
    const std::string box = std::to_string(ctx.box);
    char* argv[] = {const_cast<char*>(helper.c_str()), const_cast<char*>(box.c_str()), nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, helper.c_str(), actions.get(), attr.get(), argv, environ) != 0) {
        return std::unexpected(ThumbError{"PDF: the page helper could not start"});
    }
    out_write.reset();

    // The helper draws at most a 4-box square; a larger answer is refused as it arrives.
    const uint64_t max_bytes = kHeader + 16ull * ctx.box * ctx.box * 4;
    std::vector<uint8_t> answer;
    const auto deadline = std::chrono::steady_clock::now() + ctx.pdf_deadline;
    std::string failure;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            failure = "PDF: the page took too long";
            break;
        }
        pollfd fds[2] = {{out_read.get(), POLLIN, 0}, {ctx.stop_fd, POLLIN, 0}};
        const int ready = ::poll(fds, ctx.stop_fd >= 0 ? 2 : 1,
                                 static_cast<int>(std::min<int64_t>(left.count(), 1'000'000)));
        if (ready < 0 && errno != EINTR) {
            failure = "PDF: waiting for the helper failed";
            break;
        }
        if (ready <= 0) {
            continue;
        }
        if (ctx.stop_fd >= 0 && (fds[1].revents & POLLIN)) {
            failure = "PDF: stopped";
            break;
        }
        uint8_t chunk[65536];
        const ssize_t n = ::read(out_read.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break; // end of the answer (or a broken pipe, judged by the exit status)
        }
        if (answer.size() + static_cast<size_t>(n) > max_bytes) {
            failure = "PDF: the helper's answer is too large";
            break;
        }
        answer.insert(answer.end(), chunk, chunk + n);
    }
    if (!failure.empty()) {
        ::kill(pid, SIGKILL);
        reap(pid);
        return std::unexpected(ThumbError{failure});
    }
    if (!reap(pid)) {
        return std::unexpected(ThumbError{"PDF: the page could not be drawn"});
    }
    if (answer.size() < kHeader || std::memcmp(answer.data(), kMagic, 4) != 0) {
        return std::unexpected(ThumbError{"PDF: the helper's answer is malformed"});
    }
    const uint32_t width = read_u32(answer.data() + 4);
    const uint32_t height = read_u32(answer.data() + 8);
    if (width == 0 || height == 0 || width > 4 * ctx.box || height > 4 * ctx.box ||
        answer.size() != kHeader + static_cast<uint64_t>(width) * height * 4) {
        return std::unexpected(ThumbError{"PDF: the helper's answer is malformed"});
    }
    BoxScaler scaler({width, height}, fit_within({width, height}, ctx.box));
    for (uint32_t y = 0; y < height; ++y) {
        scaler.add_row(answer.data() + kHeader + static_cast<size_t>(y) * width * 4);
    }
    return scaler.finish();
}

} // namespace thumbnail
