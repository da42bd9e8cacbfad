/*
 * Checks the start-up helpers through their results: option lookup over argument lists, reading a
 * share link from a descriptor (size bound, trimming, text check and timeout), choosing an actor
 * name, and making a launch path absolute. Share-link input goes through a real pipe written by a
 * second thread, so the reader gets the data in whatever pieces the kernel hands over.
 */
#include "desktop/startup.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace file_explorer::startup;

namespace {

std::vector<std::string> args(std::initializer_list<const char*> list) {
    return std::vector<std::string>(list.begin(), list.end());
}

// Feeds `bytes` through a pipe and reads the link from its other end.
std::expected<std::string, std::string> link_from(const std::string& bytes) {
    ::signal(SIGPIPE, SIG_IGN); // the reader stops early on oversized input
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    // Writing from another thread keeps a large input from blocking on a full pipe before anyone
    // reads it; a failed write, such as one after the reader closed its end, ends the loop.
    std::thread writer([&] {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(fds[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        ::close(fds[1]);
    });
    auto result = read_share_link(fds[0]);
    ::close(fds[0]);
    // Joined after the read end is closed, so a writer still waiting on a full pipe gets an error
    // and finishes.
    writer.join();
    return result;
}

} // namespace

TEST(OptionLookup, FirstOccurrenceWinsAndNothingIsConsumed) {
    struct Case {
        std::vector<std::string> args;
        const char* option;
        std::optional<std::string> value;
    } cases[] = {
        {args({"--shots"}), "--shots", std::nullopt},
        {args({"--shots="}), "--shots", ""},
        {args({"--size", "800x600", "--size", "640x480"}), "--size", "800x600"},
        {args({"--size=640x480", "--size", "800x600"}), "--size", "640x480"},
        {args({"--path", "--size", "800x600"}), "--path", "--size"},
        {args({"--path", "--size", "800x600"}), "--size", "800x600"},
        {args({"--sizes=1"}), "--size", std::nullopt},
        {args({"x", "--scenario", "trash"}), "--scenario", "trash"},
    };
    // Only the first occurrence counts; "--shots=" gives an empty value rather than none, a
    // following option name is taken as the value, and "--sizes=1" does not match "--size".
    for (const auto& c : cases) {
        EXPECT_EQ(option_value(c.args, c.option), c.value) << c.option;
    }
    EXPECT_TRUE(has_flag(args({"a", "--open-share-stdin"}), "--open-share-stdin"));
    // has_flag matches whole arguments only, so one with "=1" attached does not count.
    EXPECT_FALSE(has_flag(args({"--open-share-stdin=1"}), "--open-share-stdin"));
}

TEST(ShareLink, BoundsTrimmingAndText) {
    // 16384 bytes pass and 16385 fail, so the bound is exactly 16384; trailing CR and LF are
    // stripped while spaces stay.
    EXPECT_EQ(link_from(std::string(16384, 'a')).value(), std::string(16384, 'a'));
    EXPECT_EQ(link_from(std::string(16385, 'a')).error(), "files-received-link-too-large");
    EXPECT_EQ(link_from(std::string(100000, 'a')).error(), "files-received-link-too-large");
    EXPECT_EQ(link_from("morv://share/x\r\n\r\n").value(), "morv://share/x");
    EXPECT_EQ(link_from("\r\n\n").error(), "files-received-link-empty");
    EXPECT_EQ(link_from("").error(), "files-received-link-empty");
    EXPECT_EQ(link_from(" link \n").value(), " link ");
    EXPECT_EQ(link_from("bad\xff").error(), "files-received-link-invalid-text");
    EXPECT_EQ(read_share_link(-1).error(), "files-received-link-read-failed");
}

TEST(ShareLink, AnInputThatNeverEndsGivesUpInsteadOfHoldingStartUp) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    // Part of a link, and a writer that keeps the pipe open.
    ASSERT_EQ(::write(fds[1], "morv://sh", 9), 9);
    // This test still holds the write end, so the fragment never ends and only the 100 ms limit
    // stops the read.
    EXPECT_EQ(read_share_link(fds[0], std::chrono::milliseconds(100)).error(),
              "files-received-link-timeout");
    ::close(fds[0]);
    ::close(fds[1]);

    // A writer that pauses but finishes within the wait is read whole.
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    std::thread writer([&] {
        (void)!::write(fds[1], "morv://sh", 9);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        (void)!::write(fds[1], "are/x\n", 6);
        ::close(fds[1]);
    });
    EXPECT_EQ(read_share_link(fds[0], std::chrono::seconds(10)).value(), "morv://share/x");
    writer.join();
    ::close(fds[0]);
}

TEST(ActorName, EnvironmentThenStoredActor) {
    const std::string stored = "0123456789abcdef0123456789abcdef";
    EXPECT_EQ(choose_actor_name("org.example.app", "u42", stored), "org.example.app");
    EXPECT_EQ(choose_actor_name("", "u42", stored), "files-u42");
    // An empty user id, or an environment name that is not valid text, falls back to files- plus
    // the first 12 characters of the stored actor.
    EXPECT_EQ(choose_actor_name(std::nullopt, "", stored), "files-0123456789ab");
    EXPECT_EQ(choose_actor_name("\xff", std::nullopt, stored), "files-0123456789ab");
}

TEST(LaunchPath, MadeAbsoluteAsText) {
    EXPECT_EQ(absolute_launch_path("/etc/../x").value(), std::filesystem::path("/etc/../x"));
    EXPECT_EQ(absolute_launch_path("docs").value(), std::filesystem::current_path() / "docs");
    EXPECT_EQ(absolute_launch_path("").error(), "cannot make an empty path absolute");
}
