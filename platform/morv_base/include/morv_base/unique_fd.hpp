#pragma once
// An owned file descriptor, closed when the owner goes away.
#include <cerrno>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace morv_base {

class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.fd_, -1));
        }
        return *this;
    }
    ~UniqueFd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }
    void reset(int fd = -1) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }
    // Closes now and reports the error that a deferred write may surface only at close.
    std::error_code close_checked() {
        const int fd = release();
        if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) {
            return {errno, std::generic_category()};
        }
        return {};
    }

private:
    int fd_ = -1;
};

} // namespace morv_base
