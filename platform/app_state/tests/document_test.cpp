// The stored actor of the persisted document: kept across opens, and an actor file that is no
// file of ours (a pipe, a link to an endless device) neither hangs the open nor is replaced.
#include <app_state/document.hpp>

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

TEST(AppStateDocument, KeepsItsActorAcrossOpens) {
    test_support::TempDir tmp;
    auto first = app_state::Document::open(tmp / "state");
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(test_support::read_file(tmp / "state" / "actor").size(), 16u);
    auto second = app_state::Document::open(tmp / "state");
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(first->stored_actor(), second->stored_actor());

    // A file of another size is replaced by a new actor.
    test_support::write_file(tmp / "state" / "actor", "short");
    auto third = app_state::Document::open(tmp / "state");
    ASSERT_TRUE(third) << third.error();
    EXPECT_EQ(test_support::read_file(tmp / "state" / "actor").size(), 16u);
}

TEST(AppStateDocument, ActorFileThatIsNoFileGivesAFreshActor) {
    test_support::TempDir tmp;
    const auto folder = tmp / "state";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::mkfifo((folder / "actor").c_str(), 0600), 0);
    auto from_pipe = app_state::Document::open(folder); // no writer: it must not wait for one
    ASSERT_TRUE(from_pipe) << from_pipe.error();
    EXPECT_EQ(from_pipe->actor().size(), 16u);
    struct stat st {};
    ASSERT_EQ(::lstat((folder / "actor").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)); // left as it is

    std::filesystem::remove(folder / "actor");
    std::filesystem::create_symlink("/dev/zero", folder / "actor");
    auto from_zero = app_state::Document::open(folder);
    ASSERT_TRUE(from_zero) << from_zero.error();
    EXPECT_EQ(from_zero->actor().size(), 16u);
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "actor"));

    // A link to a real actor file (a state folder kept elsewhere) is read.
    std::filesystem::remove(folder / "actor");
    test_support::write_file(tmp / "kept-actor", std::string(16, 'a'));
    std::filesystem::create_symlink(tmp / "kept-actor", folder / "actor");
    auto linked = app_state::Document::open(folder);
    ASSERT_TRUE(linked) << linked.error();
    EXPECT_EQ(linked->stored_actor()[0], 'a');
}
