// The tree copy behind copy_entry. Every access to the source is relative to an opened
// parent folder and never follows a symbolic link; only what lstat reports as a file or
// folder is opened, without blocking, and the opened object is checked again, so a named
// pipe, a device or an entry swapped for one cannot stall or redirect the copy. Folders are
// walked with a stack on the heap, not by recursion, so the depth of a tree cannot exhaust
// the thread's stack.
#include "fileops/copy_walk.hpp"

#include <algorithm>
#include <cstring>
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

// Copies `length` bytes (to the end of the file when negative) from `offset` of `in` to the
// same offset of `out`.
std::error_code copy_range(int in, int out, off_t offset, off_t length, CopyContext& context) {
    off_t in_offset = offset;
    off_t out_offset = offset;
    auto remaining = [&] {
        return length < 0 ? static_cast<off_t>(kChunk) : length - (in_offset - offset);
    };
    if (context.try_copy_range) {
        bool copied_any = false;
        while (remaining() > 0) {
            size_t want = std::min(kChunk, static_cast<size_t>(remaining()));
            ssize_t n = ::copy_file_range(in, &in_offset, out, &out_offset, want, 0);
            if (n > 0) {
                copied_any = true;
                continue;
            }
            if (n == 0) {
                return {};
            }
            if (errno == EINTR) {
                continue;
            }
            if (!copied_any && unsupported(errno)) {
                context.try_copy_range = false;
                break;
            }
            return errno_code();
        }
        if (context.try_copy_range) {
            return {};
        }
    }
    static thread_local std::unique_ptr<char[]> buffer(new char[kBuffer]);
    while (remaining() > 0) {
        size_t want = std::min(kBuffer, static_cast<size_t>(remaining()));
        ssize_t got = ::pread(in, buffer.get(), want, in_offset);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno_code();
        }
        if (got == 0) {
            return {};
        }
        in_offset += got;
        for (ssize_t done = 0; done < got;) {
            ssize_t put =
                ::pwrite(out, buffer.get() + done, static_cast<size_t>(got - done), out_offset);
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno_code();
            }
            done += put;
            out_offset += put;
        }
    }
    return {};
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
    // A link's own time is kept where the file system allows it; nothing depends on it.
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    (void)::utimensat(dst_dir, dst_name, times, AT_SYMLINK_NOFOLLOW);
    return {};
}

// Opens what lstat saw as `st` and checks that the opened object is that same item.
std::error_code open_checked(int src_dir, const char* name, const struct stat& st, Fd& in,
                             struct stat& opened) {
    const bool is_dir = S_ISDIR(st.st_mode);
    int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (is_dir ? O_DIRECTORY : 0);
    in.reset(::openat(src_dir, name, flags));
    if (!in) {
        // The entry became a link or something else between the two looks.
        return (errno == ELOOP || errno == ENOTDIR) ? type_changed() : errno_code();
    }
    if (::fstat(in.get(), &opened) != 0) {
        return errno_code();
    }
    if ((opened.st_mode & S_IFMT) != (st.st_mode & S_IFMT) || opened.st_ino != st.st_ino ||
        opened.st_dev != st.st_dev) {
        return type_changed();
    }
    return {};
}

std::error_code copy_file(int src_dir, const char* name, const struct stat& st, int dst_dir,
                          const char* dst_name, CopyContext& context) {
    Fd in;
    struct stat opened {};
    if (auto code = open_checked(src_dir, name, st, in, opened)) {
        return code;
    }
    Fd out(::openat(dst_dir, dst_name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!out) {
        return errno_code();
    }
    if (auto code = copy_file_data(in.get(), out.get(), opened, context)) {
        return code;
    }
    if (::fchmod(out.get(), opened.st_mode & 07777) != 0) {
        return errno_code();
    }
    const struct timespec times[2] = {opened.st_atim, opened.st_mtim};
    if (::futimens(out.get(), times) != 0) {
        return errno_code();
    }
    return out.close_checked();
}

// A folder being copied: both handles, its entries, and what it gets once they are in.
struct Frame {
    Fd src;
    Fd dst;
    std::vector<std::pair<std::string, unsigned char>> entries;
    size_t next = 0;
    mode_t mode = 0;
    struct timespec times[2] = {};
};

std::error_code enter_folder(int src_dir, const char* name, const struct stat& st, int dst_dir,
                             const char* dst_name, Frame& frame) {
    struct stat opened {};
    if (auto code = open_checked(src_dir, name, st, frame.src, opened)) {
        return code;
    }
    // Owner-only until its contents are in; its own mode comes last.
    if (::mkdirat(dst_dir, dst_name, 0700) != 0) {
        return errno_code();
    }
    frame.dst.reset(::openat(dst_dir, dst_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!frame.dst) {
        return errno_code();
    }
    frame.mode = opened.st_mode & 07777;
    frame.times[0] = opened.st_atim;
    frame.times[1] = opened.st_mtim;
    return list_folder(frame.src.get(), frame.entries);
}

// The folder's contents are in: its time, then its mode (a read-only folder is read-only
// only now). The top folder of a transfer hands its mode back instead: a folder without write
// permission can't be renamed into another folder by its owner.
std::error_code finish_folder(Frame& frame, DeferredMode* deferred) {
    if (::futimens(frame.dst.get(), frame.times) != 0) {
        return errno_code();
    }
    if (deferred != nullptr) {
        deferred->fd = std::move(frame.dst);
        deferred->mode = frame.mode;
        return {};
    }
    if (::fchmod(frame.dst.get(), frame.mode) != 0) {
        return errno_code();
    }
    return {};
}

} // namespace

std::error_code copy_file_data(int in, int out, const struct stat& st, CopyContext& context) {
    if (context.try_clone && st.st_size > 0) {
        if (::ioctl(out, FICLONE, in) == 0) {
            return {};
        }
        if (unsupported(errno)) {
            context.try_clone = false;
        }
    }
    // A file with all its blocks allocated is one data range; only a sparse one is walked.
    const bool sparse = st.st_size > 0 && st.st_blocks * 512 < st.st_size;
    if (!sparse) {
        return copy_range(in, out, 0, -1, context);
    }
    off_t offset = 0;
    off_t end = 0;
    for (;;) {
        off_t data = ::lseek(in, offset, SEEK_DATA);
        if (data < 0) {
            if (errno == ENXIO) {
                break; // only a hole from here to the end
            }
            if (errno != EINVAL && errno != EOPNOTSUPP) {
                return errno_code();
            }
            // No way to find the holes here: copy the rest as it reads.
            if (auto code = copy_range(in, out, offset, -1, context)) {
                return code;
            }
            end = std::max(end, ::lseek(out, 0, SEEK_END));
            break;
        }
        off_t hole = ::lseek(in, data, SEEK_HOLE);
        if (hole < 0) {
            return errno_code();
        }
        if (auto code = copy_range(in, out, data, hole - data, context)) {
            return code;
        }
        end = hole;
        offset = hole;
    }
    // A trailing hole is made by the size alone.
    if (::ftruncate(out, std::max<off_t>(st.st_size, end)) != 0) {
        return errno_code();
    }
    return {};
}

std::error_code copy_walk(int src_dir, const char* name, int dst_dir, const char* dst_name,
                          CopyContext& context, DeferredMode* deferred) {
    struct stat st {};
    if (::fstatat(src_dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno_code();
    }
    if (S_ISLNK(st.st_mode)) {
        return copy_symlink(src_dir, name, st, dst_dir, dst_name);
    }
    if (S_ISREG(st.st_mode)) {
        return copy_file(src_dir, name, st, dst_dir, dst_name, context);
    }
    // Pipes, sockets and devices are never opened: opening a pipe would wait for a writer.
    if (!S_ISDIR(st.st_mode)) {
        return type_changed();
    }
    std::vector<Frame> stack(1);
    if (auto code = enter_folder(src_dir, name, st, dst_dir, dst_name, stack.back())) {
        return code;
    }
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.entries.size()) {
            if (auto code = finish_folder(frame, stack.size() == 1 ? deferred : nullptr)) {
                return code;
            }
            stack.pop_back();
            continue;
        }
        const std::string child = std::move(frame.entries[frame.next++].first);
        struct stat entry {};
        if (::fstatat(frame.src.get(), child.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
            return errno_code();
        }
        std::error_code code;
        if (S_ISLNK(entry.st_mode)) {
            code =
                copy_symlink(frame.src.get(), child.c_str(), entry, frame.dst.get(), child.c_str());
        } else if (S_ISREG(entry.st_mode)) {
            code = copy_file(frame.src.get(), child.c_str(), entry, frame.dst.get(), child.c_str(),
                             context);
        } else if (S_ISDIR(entry.st_mode)) {
            Frame next;
            code = enter_folder(frame.src.get(), child.c_str(), entry, frame.dst.get(),
                                child.c_str(), next);
            if (!code) {
                stack.push_back(std::move(next)); // `frame` is not used past this point
            }
        } else {
            code = type_changed();
        }
        if (code) {
            return code;
        }
    }
    return {};
}

} // namespace file_explorer::fileops::detail
