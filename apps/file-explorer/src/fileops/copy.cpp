// The recursive copy through directory handles. Every access to the source is relative to
// an opened parent folder and never follows a symbolic link; only what lstat reports as a
// file or folder is opened, without blocking, and the opened object is checked again, so a
// named pipe, a device or an entry swapped for one cannot stall or redirect the copy.
#include "fileops/copy.hpp"

#include "morv_base/path_components.hpp"

#include <array>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <memory>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <vector>

namespace file_explorer::fileops::detail {

namespace {

constexpr size_t kChunk = size_t{1} << 30;  // per copy_file_range call
constexpr size_t kBuffer = size_t{1} << 20; // read/write fallback

std::error_code type_changed() {
    return make_error_code(CopyErrc::TypeChanged);
}

bool unsupported(int e) {
    return e == EOPNOTSUPP || e == ENOTTY || e == EXDEV || e == EINVAL || e == ENOSYS ||
           e == EBADF || e == ETXTBSY;
}

std::error_code copy_by_buffer(int in, int out) {
    static thread_local std::unique_ptr<char[]> buffer(new char[kBuffer]);
    for (;;) {
        ssize_t got = ::read(in, buffer.get(), kBuffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno_code();
        }
        if (got == 0) {
            return {};
        }
        for (ssize_t done = 0; done < got;) {
            ssize_t put = ::write(out, buffer.get() + done, static_cast<size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno_code();
            }
            done += put;
        }
    }
}

std::error_code copy_contents(int in, int out, const struct stat& st, CopyContext& context) {
    if (context.try_clone && st.st_size > 0) {
        if (::ioctl(out, FICLONE, in) == 0) {
            return {};
        }
        if (unsupported(errno)) {
            context.try_clone = false;
        }
    }
    if (context.try_copy_range) {
        off_t total = 0;
        for (;;) {
            ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
            if (n > 0) {
                total += n;
                continue;
            }
            if (n == 0) {
                return {};
            }
            if (errno == EINTR) {
                continue;
            }
            if (total == 0 && unsupported(errno)) {
                context.try_copy_range = false;
                break;
            }
            return errno_code();
        }
    }
    return copy_by_buffer(in, out);
}

std::error_code copy_symlink(int src_dir, const char* name, const struct stat& st, int dst_dir,
                             const char* dst_name) {
    std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    for (;;) {
        ssize_t n = ::readlinkat(src_dir, name, target.data(), target.size());
        if (n < 0) {
            return errno == EINVAL ? type_changed() : errno_code();
        }
        if (static_cast<size_t>(n) < target.size()) {
            target[static_cast<size_t>(n)] = '\0';
            break;
        }
        target.resize(target.size() * 2);
    }
    if (::symlinkat(target.data(), dst_dir, dst_name) != 0) {
        return errno_code();
    }
    return {};
}

} // namespace

std::error_code list_folder(int dir, std::vector<std::pair<std::string, unsigned char>>& out) {
    int listing_fd = ::dup(dir);
    if (listing_fd < 0) {
        return errno_code();
    }
    DIR* stream = ::fdopendir(listing_fd);
    if (stream == nullptr) {
        auto code = errno_code();
        ::close(listing_fd);
        return code;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> guard(stream, ::closedir);
    errno = 0;
    while (dirent* entry = ::readdir(stream)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            out.emplace_back(entry->d_name, entry->d_type);
        }
        errno = 0;
    }
    return errno != 0 ? errno_code() : std::error_code{};
}

std::error_code copy_entry(int src_dir, const char* name, int dst_dir, const char* dst_name,
                           CopyContext& context, DeferredMode* deferred) {
    struct stat st {};
    if (::fstatat(src_dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno_code();
    }
    if (S_ISLNK(st.st_mode)) {
        return copy_symlink(src_dir, name, st, dst_dir, dst_name);
    }
    // Pipes, sockets and devices are never opened: opening a pipe would wait for a writer.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        return type_changed();
    }
    const bool is_dir = S_ISDIR(st.st_mode);
    int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (is_dir ? O_DIRECTORY : 0);
    Fd in(::openat(src_dir, name, flags));
    if (!in) {
        // The entry became a link or something else between the two looks.
        return (errno == ELOOP || errno == ENOTDIR) ? type_changed() : errno_code();
    }
    struct stat opened {};
    if (::fstat(in.get(), &opened) != 0) {
        return errno_code();
    }
    if ((opened.st_mode & S_IFMT) != (st.st_mode & S_IFMT) || opened.st_ino != st.st_ino ||
        opened.st_dev != st.st_dev) {
        return type_changed();
    }
    const mode_t mode = opened.st_mode & 07777;

    if (!is_dir) {
        Fd out(::openat(dst_dir, dst_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        0666));
        if (!out) {
            return errno_code();
        }
        if (auto code = copy_contents(in.get(), out.get(), opened, context)) {
            return code;
        }
        if (::fchmod(out.get(), mode) != 0) {
            return errno_code();
        }
        if (::close(out.release()) != 0) {
            return errno_code();
        }
        return {};
    }

    if (::mkdirat(dst_dir, dst_name, 0700) != 0) {
        return errno_code();
    }
    Fd out(::openat(dst_dir, dst_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!out) {
        return errno_code();
    }
    std::vector<std::pair<std::string, unsigned char>> entries;
    if (auto code = list_folder(in.get(), entries)) {
        return code;
    }
    for (const auto& entry : entries) {
        if (auto code = copy_entry(in.get(), entry.first.c_str(), out.get(), entry.first.c_str(),
                                   context, nullptr)) {
            return code;
        }
    }
    // A read-only folder gets its mode only once its contents are in; the top folder of a
    // transfer waits until it is in place (a folder without write permission can't be
    // renamed into another folder by its owner).
    if (deferred != nullptr) {
        deferred->fd = std::move(out);
        deferred->mode = mode;
        return {};
    }
    if (::fchmod(out.get(), mode) != 0) {
        return errno_code();
    }
    return {};
}

std::error_code copy_path(const Path& source, const Path& target, CopyContext& context,
                          DeferredMode* deferred) {
    if (morv_base::has_nul(source.native()) || morv_base::has_nul(target.native())) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    Path source_parent = morv_base::parent_path(source);
    if (source_parent.empty()) {
        source_parent = source.is_absolute() ? Path() : Path(".");
    }
    std::string source_name = morv_base::last_component(source.native());
    if (source_parent.empty() || source_name.empty() || source_name == "..") {
        return std::make_error_code(std::errc::invalid_argument);
    }
    Path target_parent = morv_base::parent_path(target);
    if (target_parent.empty()) {
        target_parent = ".";
    }
    std::string target_name = morv_base::last_component(target.native());
    if (target_name.empty()) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    Fd src_dir(::open(source_parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!src_dir) {
        return errno_code();
    }
    Fd dst_dir(::open(target_parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dst_dir) {
        return errno_code();
    }
    return copy_entry(src_dir.get(), source_name.c_str(), dst_dir.get(), target_name.c_str(),
                      context, deferred);
}

std::error_code apply_deferred(DeferredMode& deferred) {
    if (!deferred.fd) {
        return {};
    }
    std::error_code code;
    if (::fchmod(deferred.fd.get(), deferred.mode) != 0) {
        code = errno_code();
    }
    deferred.fd.reset();
    return code;
}

} // namespace file_explorer::fileops::detail

namespace file_explorer::fileops {

using namespace detail;

std::expected<void, std::error_code> copy_into_staging(const Path& source, const Path& target) {
    if (morv_base::parent_path(source).empty() && source.is_absolute()) {
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    CopyContext context;
    if (auto code = copy_path(source, target, context, nullptr)) {
        return std::unexpected(code);
    }
    return {};
}

std::expected<void, std::error_code> copy_tree(int dirfd, std::string_view name, const Path& source,
                                               const Path& target) {
    std::string entry(name);
    Path target_parent = morv_base::parent_path(target);
    std::string target_name = morv_base::last_component(target.native());
    if (morv_base::has_nul(entry) || morv_base::has_nul(target.native()) || target_name.empty()) {
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    }
    Fd dst_dir(::open(target_parent.empty() ? "." : target_parent.c_str(),
                      O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dst_dir) {
        return std::unexpected(errno_code());
    }
    CopyContext context;
    if (auto code = copy_entry(dirfd, entry.c_str(), dst_dir.get(), target_name.c_str(), context,
                               nullptr)) {
        return std::unexpected(code);
    }
    return {};
}

} // namespace file_explorer::fileops
