#pragma once
// Runs a piece of a test in a forked child: under resource limits (so an allocation sized from
// hostile input fails there instead of taking the machine), with a deadline (so a hang fails
// the test instead of stalling the suite), or simply in a process that is dead afterwards
// (so its working files count as left by a process that no longer runs).
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace child_process {

struct Limits {
    unsigned deadline_seconds = 60;
    std::optional<rlim_t> address_space; // RLIMIT_AS in bytes
    std::optional<rlim_t> open_files;    // RLIMIT_NOFILE
    std::optional<size_t> stack_bytes;   // run the body on a thread with this stack
};

// What became of the child: the text the body returned ("" for success), or a description of
// how it ended abnormally.
inline std::string run(const std::function<std::string()>& body, const Limits& limits = {}) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return "pipe failed";
    }
    const pid_t child = ::fork();
    if (child < 0) {
        return "fork failed";
    }
    if (child == 0) {
        ::close(fds[0]);
        ::alarm(limits.deadline_seconds);
        if (limits.address_space) {
            struct rlimit r = {*limits.address_space, *limits.address_space};
            ::setrlimit(RLIMIT_AS, &r);
        }
        if (limits.open_files) {
            struct rlimit r = {*limits.open_files, *limits.open_files};
            ::setrlimit(RLIMIT_NOFILE, &r);
        }
        std::string result;
        if (limits.stack_bytes) {
            pthread_attr_t attr;
            pthread_attr_init(&attr);
            pthread_attr_setstacksize(&attr, *limits.stack_bytes);
            struct Call {
                const std::function<std::string()>* body;
                std::string result;
            } call{&body, {}};
            pthread_t thread;
            if (pthread_create(
                    &thread, &attr,
                    [](void* p) -> void* {
                        auto* c = static_cast<Call*>(p);
                        c->result = (*c->body)();
                        return nullptr;
                    },
                    &call) != 0) {
                result = "could not start a thread";
            } else {
                pthread_join(thread, nullptr);
                result = call.result;
            }
        } else {
            result = body();
        }
        (void)!::write(fds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string result;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        result.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) {
        return WTERMSIG(status) == SIGALRM
                   ? "the child was still running after its deadline (a hang)"
                   : "the child died of signal " + std::to_string(WTERMSIG(status)) + " " + result;
    }
    return result;
}

} // namespace child_process
