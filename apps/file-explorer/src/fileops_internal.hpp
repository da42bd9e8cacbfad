#pragma once
// Shared pieces of the fileops_*.cpp files: descriptor ownership, error building, logging.
#include "fileops.hpp"

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace file_explorer::fileops::detail {

// An owned file descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.fd_, -1));
        }
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

inline std::error_code errno_code(int e = errno) {
    return {e, std::generic_category()};
}

// The system's own text for an error code ("No such file or directory").
std::string system_text(const std::error_code& code);
// The path as text for messages (invalid UTF-8 replaced).
std::string display(const Path& path);

Error io_error(const std::error_code& code);
Error plain_error(ErrorKind kind, std::string text);
Error message_error(ErrorKind kind, std::string id, MessageArgs args);

// A warning under the file_explorer::fileops target with the message, path and error fields.
void warn(std::string_view message, const Path& path, std::string_view error);

// Removes a tree that this module created (staging, quarantine): folders without write
// permission are made writable first, so a copied read-only folder can be cleaned up.
std::expected<void, std::error_code> remove_own_tree(const Path& path);

// renameat2_noreplace that also moves a folder of ours without write permission into
// another folder (the kernel wants write permission on a folder to re-parent it): the
// permission is added for the rename and taken away again afterwards.
std::expected<void, std::error_code> rename_noreplace_own(const Path& from, const Path& to);

// A fresh hidden working name with a random UUID.
std::string working_name(std::string_view prefix);

} // namespace file_explorer::fileops::detail
