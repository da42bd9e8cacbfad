#pragma once
// Small fixtures shared by the file operation tests: private temporary folders, file
// helpers, a private tmpfs mount, and running a check as an unprivileged user.
#include "fileops/fileops.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <grp.h>
#include <optional>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fileops_test {

namespace fs = std::filesystem;
using file_explorer::fileops::Path;

inline void make_tree_writable(const Path& path) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path, ec))) {
        ::chmod(path.c_str(), 0700);
        for (auto it = fs::directory_iterator(path, ec); !ec && it != fs::directory_iterator();
             it.increment(ec)) {
            make_tree_writable(it->path());
        }
    }
}

// A fresh folder under TMPDIR (or /tmp), removed with everything in it.
class TempDir {
public:
    explicit TempDir(const char* base = nullptr) {
        std::string root = base ? base : (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp");
        std::string pattern = root + "/fileops-test.XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed: " << std::strerror(errno);
        }
        path_ = buffer.data();
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        make_tree_writable(path_);
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const Path& path() const { return path_; }
    Path operator/(const std::string& name) const { return path_ / name; }

private:
    Path path_;
};

inline void write_file(const Path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary);
    out << content;
}

inline std::string read_file(const Path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

inline bool exists_no_follow(const Path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

inline mode_t mode_of(const Path& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

inline std::vector<std::string> names_in(const Path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::vector<std::string> visible_names_in(const Path& folder) {
    std::vector<std::string> out;
    for (auto& name : names_in(folder)) {
        if (name.empty() || name[0] != '.') {
            out.push_back(name);
        }
    }
    return out;
}

// Every path below a folder with its kind and content, for comparing trees.
inline std::string tree_listing(const Path& root) {
    std::vector<std::string> lines;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        auto rel = fs::relative(it->path(), root).string();
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        std::string line = rel + " mode=" + std::to_string(st.st_mode);
        if (S_ISREG(st.st_mode)) {
            line += " data=" + read_file(it->path());
        } else if (S_ISLNK(st.st_mode)) {
            line += " link=" + fs::read_symlink(it->path(), ec).string();
        }
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (auto& line : lines) {
        out += line + "\n";
    }
    return out;
}

// Mounts a private tmpfs on a fresh folder (root only, in a private mount namespace).
// Returns the mount point or a reason why it is impossible here. `options` sets its size.
class TmpfsMount {
public:
    explicit TmpfsMount(const char* options = "size=512m") {
        if (::geteuid() != 0) {
            reason_ = "needs root to mount tmpfs";
            return;
        }
        if (!namespace_ready()) {
            reason_ = "cannot create a private mount namespace";
            return;
        }
        if (::mount("fileops-test", dir_.path().c_str(), "tmpfs", 0, options) != 0) {
            reason_ = std::string("cannot mount tmpfs: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~TmpfsMount() {
        if (mounted_) {
            make_tree_writable(dir_.path());
            ::umount2(dir_.path().c_str(), MNT_DETACH);
        }
    }
    bool ok() const { return mounted_; }
    const std::string& reason() const { return reason_; }
    const Path& path() const { return dir_.path(); }

private:
    static bool namespace_ready() {
        static int state = -1;
        if (state < 0) {
            state = ::unshare(CLONE_NEWNS) == 0 &&
                            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                        ? 1
                        : 0;
        }
        return state == 1;
    }
    TempDir dir_;
    bool mounted_ = false;
    std::string reason_;
};

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

// Runs a check as an unprivileged user: as root in a forked child that drops to nobody,
// otherwise in this process. The check returns an empty text on success, else what failed.
// `owned` is handed to nobody first so the child can work in it.
inline std::string run_unprivileged(const Path& owned, const std::function<std::string()>& check) {
    if (::geteuid() != 0) {
        return check();
    }
    ::chown(owned.c_str(), kNobody, kNogroup);
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) {
        return "pipe failed";
    }
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        std::string failure;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNogroup) != 0 || ::setuid(kNobody) != 0) {
            failure = "could not drop privileges";
        } else {
            failure = check();
        }
        (void)!::write(pipe_fds[1], failure.data(), failure.size());
        ::_exit(failure.empty() ? 0 : 1);
    }
    ::close(pipe_fds[1]);
    std::string failure;
    char buffer[512];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
        failure.append(buffer, static_cast<size_t>(n));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status)) {
        return "unprivileged child did not exit normally: " + failure;
    }
    if (WEXITSTATUS(status) != 0 && failure.empty()) {
        return "unprivileged child failed";
    }
    // The tree goes back to root so the fixture can remove it.
    return failure;
}

} // namespace fileops_test
