#pragma once
// A German window for a test: the window chooses its language once per process, from the
// environment, so a test that checks German texts runs again in a fresh process of this test
// program started as a German window is (LC_ALL=de_DE.UTF-8), whatever the language of the
// process that runs the suite.
#include "i18n/i18n.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace german_process {

// True inside the German process, where the calling test goes on. Elsewhere it runs the
// calling test in a German process, fails when that process fails (with its output), and
// returns false: the caller returns at once.
inline bool in_german_window() {
    if (file_explorer::i18n::current_language().language == "de") {
        return true;
    }
    if (std::getenv("FE_TEST_GERMAN_WINDOW") != nullptr) {
        ADD_FAILURE() << "the process started as a German window chose "
                      << file_explorer::i18n::current_language().to_string();
        return false;
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter =
        std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        return false;
    }
    if (child == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        ::close(fds[0]);
        ::close(fds[1]);
        ::setenv("LC_ALL", "de_DE.UTF-8", 1);
        ::setenv("FE_TEST_GERMAN_WINDOW", "1", 1);
        ::execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string output;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the test as a German window failed:\n"
        << output;
    return false;
}

} // namespace german_process
