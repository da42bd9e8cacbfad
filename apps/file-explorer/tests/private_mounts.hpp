#pragma once
// Mounts for a test, in a child process of its own with a private mount namespace: whatever
// the body mounts is gone with the child, and nothing of the machine's is touched. Needs root
// (or a system that lets this user make the namespace); elsewhere the test is skipped with
// the reason.
#include "child_process.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sched.h>
#include <string>
#include <sys/mount.h>

namespace private_mounts {

inline constexpr std::string_view kSkip = "skip: ";

// Runs `body` in a child in a private mount namespace; its text as in child_process::run, or
// one starting with kSkip when no namespace can be made here.
inline std::string run(const std::function<std::string()>& body) {
    return child_process::run([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0) {
            return std::string(kSkip) +
                   "cannot make a private mount namespace: " + std::strerror(errno);
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            return std::string(kSkip) + "cannot make the mounts private: " + std::strerror(errno);
        }
        return body();
    });
}

// Binds `source` (a folder or a file) onto `target`; an error text on failure.
inline std::string bind(const std::filesystem::path& source, const std::filesystem::path& target) {
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        return "cannot bind " + source.string() + " on " + target.string() + ": " +
               std::strerror(errno);
    }
    return {};
}

// Mounts a small tmpfs on `target`; an error text on failure.
inline std::string tmpfs(const std::filesystem::path& target) {
    if (::mount("private-mounts", target.c_str(), "tmpfs", 0, "size=4m") != 0) {
        return "cannot mount a tmpfs on " + target.string() + ": " + std::strerror(errno);
    }
    return {};
}

} // namespace private_mounts

// Runs the body in a private mount namespace; skips the test where none can be made.
#define RUN_WITH_PRIVATE_MOUNTS(body)                                                              \
    do {                                                                                           \
        const std::string private_mounts_result = private_mounts::run(body);                       \
        if (private_mounts_result.starts_with(private_mounts::kSkip)) {                            \
            GTEST_SKIP() << private_mounts_result;                                                 \
        }                                                                                          \
        EXPECT_EQ(private_mounts_result, "");                                                      \
    } while (false)
