// Detached program start with a double fork. Everything the children need (argument vector,
// folder, descriptor limit) is prepared before the first fork: between fork and exec only
// async-signal-safe system calls run, since other threads of this process may have held locks
// (the allocator's among them) at the moment of the fork.
#include "desktop/spawn.hpp"

#include <morv_base/path_components.hpp>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace file_explorer::desktop {

namespace {

// Where a start failed, sent from the child through the report pipe with its errno.
enum class Stage : int { Fork = 1, Folder = 2, Exec = 3 };

struct Report {
    int stage = 0;
    int error = 0;
};

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = -1;
    }

private:
    int fd_;
};

bool is_executable_file(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string describe(Stage stage, int error) {
    const std::string reason = std::strerror(error);
    switch (stage) {
    case Stage::Fork:
        return "could not start a process: " + reason;
    case Stage::Folder:
        return "could not enter the folder: " + reason;
    case Stage::Exec:
        return "could not run the program: " + reason;
    }
    return reason;
}

// Child side: write the report (a short write to a pipe is atomic) and end.
[[noreturn]] void fail_in_child(int report_fd, Stage stage, int error) {
    const Report report{static_cast<int>(stage), error};
    ssize_t n;
    do {
        n = ::write(report_fd, &report, sizeof report);
    } while (n < 0 && errno == EINTR);
    ::_exit(127);
}

// The program's process, after the second fork. Only system calls from here on.
[[noreturn]] void run_program(const char* program, char* const* argv, const char* folder,
                              int report_fd, int max_fd) {
    ::setsid(); // its own session: a signal to our process group does not reach it
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int sig = 1; sig < NSIG; ++sig) {
        ::sigaction(sig, &dfl, nullptr); // SIGKILL, SIGSTOP and internal signals refuse
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (folder != nullptr && ::chdir(folder) != 0) {
        fail_in_child(report_fd, Stage::Folder, errno);
    }
    // Descriptors that other code opened without close-on-exec must not leak into the
    // program. The report pipe is close-on-exec already, so marking everything keeps it
    // usable until the exec succeeds.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (int fd = 3; fd < max_fd; ++fd) {
            if (fd != report_fd) {
                ::close(fd);
            }
        }
    }
    ::execve(program, argv, environ);
    fail_in_child(report_fd, Stage::Exec, errno);
}

} // namespace

std::optional<std::filesystem::path> find_program(std::string_view name,
                                                  std::optional<std::string_view> search_path) {
    if (name.empty() || morv_base::has_nul(name)) {
        return std::nullopt;
    }
    if (name.find('/') != std::string_view::npos) {
        const std::filesystem::path direct(name);
        if (direct.is_absolute() && is_executable_file(direct)) {
            return direct;
        }
        return std::nullopt;
    }
    std::string_view entries;
    if (search_path) {
        entries = *search_path;
    } else if (const char* env = std::getenv("PATH")) {
        entries = env;
    } else {
        entries = kDefaultSearchPath;
    }
    while (true) {
        const size_t colon = entries.find(':');
        const std::string_view entry = entries.substr(0, colon);
        if (!entry.empty() && entry.front() == '/' && !morv_base::has_nul(entry)) {
            std::filesystem::path candidate(entry);
            candidate /= std::filesystem::path(name);
            if (is_executable_file(candidate)) {
                return candidate;
            }
        }
        if (colon == std::string_view::npos) {
            return std::nullopt;
        }
        entries.remove_prefix(colon + 1);
    }
}

namespace {

// The waiter: a process of its own session that starts the program as its child, waits for
// it and writes how it ended to the status pipe. Only system calls, as in run_program.
[[noreturn]] void run_waiter(const char* program, char* const* argv, const char* folder,
                             int report_fd, int status_fd, int max_fd) {
    ::setsid();
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr); // nobody reading the status is no reason to die
    const pid_t child = ::fork();
    if (child < 0) {
        fail_in_child(report_fd, Stage::Fork, errno);
    }
    if (child == 0) {
        run_program(program, argv, folder, report_fd, max_fd);
    }
    ::close(report_fd); // the program's exec alone closes the last copy: that is the success
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(child, &status, 0);
    } while (got < 0 && errno == EINTR);
    int code = -1;
    if (got == child) {
        code = WIFEXITED(status) ? WEXITSTATUS(status)
                                 : (WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1);
    }
    if (code >= 0) {
        ssize_t n;
        do {
            n = ::write(status_fd, &code, sizeof code);
        } while (n < 0 && errno == EINTR);
    }
    ::_exit(0);
}

// Starts the program detached; with a status pipe, a waiter stands between.
std::expected<void, std::string> spawn_with(const SpawnRequest& request, int status_fd) {
    if (!request.program.is_absolute()) {
        return std::unexpected("the program path is not absolute");
    }
    if (request.arguments.empty()) {
        return std::unexpected("the argument vector is empty");
    }
    if (morv_base::has_nul(request.program.native()) ||
        (request.folder && morv_base::has_nul(request.folder->native()))) {
        return std::unexpected("a path holds a NUL byte");
    }
    std::vector<char*> argv;
    argv.reserve(request.arguments.size() + 1);
    for (const std::string& arg : request.arguments) {
        if (morv_base::has_nul(arg)) {
            return std::unexpected("an argument holds a NUL byte");
        }
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    const char* program = request.program.c_str();
    const char* folder = request.folder ? request.folder->c_str() : nullptr;

    // Fallback for kernels without close_range: close every descriptor below the limit.
    int max_fd = 1024;
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        max_fd = static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 16));
    }

    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        return std::unexpected(describe(Stage::Fork, errno));
    }
    Fd report_read(fds[0]);
    Fd report_write(fds[1]);

    const pid_t middle = ::fork();
    if (middle < 0) {
        return std::unexpected(describe(Stage::Fork, errno));
    }
    if (middle == 0) {
        const pid_t child = ::fork();
        if (child < 0) {
            fail_in_child(report_write.get(), Stage::Fork, errno);
        }
        if (child > 0) {
            ::_exit(0); // the program (or its waiter) is handed to the system's reaper
        }
        if (status_fd >= 0) {
            run_waiter(program, argv.data(), folder, report_write.get(), status_fd, max_fd);
        }
        run_program(program, argv.data(), folder, report_write.get(), max_fd);
    }
    report_write.reset();
    // Only this one process is waited for: other children (and whoever waits for them) are
    // not touched.
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    // End of file means the program's exec succeeded (the pipe closed on exec).
    Report report;
    ssize_t got;
    do {
        got = ::read(report_read.get(), &report, sizeof report);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof report)) {
        return std::unexpected(describe(static_cast<Stage>(report.stage), report.error));
    }
    return {};
}

} // namespace

std::expected<void, std::string> spawn_detached(const SpawnRequest& request) {
    return spawn_with(request, -1);
}

ExitReport::~ExitReport() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::optional<int> ExitReport::wait() {
    if (fd_ < 0) {
        return std::nullopt;
    }
    int code = 0;
    ssize_t got;
    do {
        got = ::read(fd_, &code, sizeof code);
    } while (got < 0 && errno == EINTR);
    ::close(fd_);
    fd_ = -1;
    if (got != static_cast<ssize_t>(sizeof code)) {
        return std::nullopt;
    }
    return code;
}

std::expected<ExitReport, std::string> spawn_watched(const SpawnRequest& request) {
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0) {
        return std::unexpected(describe(Stage::Fork, errno));
    }
    ExitReport report(fds[0]);
    Fd status_write(fds[1]);
    if (auto started = spawn_with(request, status_write.get()); !started) {
        return std::unexpected(started.error());
    }
    return report;
}

std::expected<void, std::string> spawn_in_folder(std::string_view program,
                                                 const std::filesystem::path& folder) {
    auto resolved = find_program(program);
    if (!resolved) {
        return std::unexpected("program not found: " + std::string(program));
    }
    if (folder.empty()) {
        return std::unexpected("no folder to start in");
    }
    std::error_code ec;
    std::filesystem::path where =
        folder.is_absolute() ? folder : std::filesystem::absolute(folder, ec);
    if (ec) {
        return std::unexpected(ec.message());
    }
    return spawn_detached({*resolved, {std::string(program)}, std::move(where)});
}

} // namespace file_explorer::desktop
