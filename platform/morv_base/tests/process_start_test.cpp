// Whether the creator of a working item still runs: by pid and start time, so that a later
// process given the same pid does not keep a dead creator's items alive.
#include <morv_base/process_start.hpp>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

TEST(ProcessStart, AProcessRunsOnlyUnderItsOwnStartTime) {
    const uint64_t start = morv_base::own_start_time();
    ASSERT_NE(start, 0u);
    EXPECT_TRUE(morv_base::process_running(::getpid(), start));
    EXPECT_TRUE(morv_base::process_running(::getpid(), 0)); // start not known
    EXPECT_FALSE(morv_base::process_running(::getpid(), start + 1));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_FALSE(morv_base::process_running(child, 0));
}
