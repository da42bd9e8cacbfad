/*
 * Tests that the file explorer's share jobs allow only one pending request for a target: a second
 * request is refused while a worker runs, and the mark clears once poll_jobs applies the outcome.
 * The Root fixture builds a widget over a temporary directory, and each test polls until a status
 * message appears.
 */
#include "app/files_app.hpp"
#include "i18n/i18n.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <morv_ui/desktop.hpp>

#include <latch>
#include <thread>

using namespace file_explorer;
using file_explorer::jobs::ShareJobKind;
using file_explorer::jobs::ShareJobOutcome;
using test_support::ScopedEnv;
using test_support::TempDir;

namespace {

struct Root {
    TempDir tmp;
    // Members initialise in declaration order, so both environment variables are set before w is
    // constructed.
    ScopedEnv roots{"MORV_WORKSPACE_ROOTS", tmp.path().c_str()};
    ScopedEnv identities{"MORV_TRUSTED_IDENTITIES", (tmp / "none.json").c_str()};
    FileExplorerWidget w{tmp / "config", tmp / "home", morv_ui::UserDirs()};

    // Polls like the window does until the job's outcome has been applied.
    void poll_until_status() {
        // Caps the wait at 2000 polls with 1 ms sleeps, so a stuck job ends the loop instead of
        // hanging the test.
        for (int i = 0; i < 2000 && !w.status_message(); ++i) {
            w.poll_jobs();
            if (!w.status_message())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

} // namespace

TEST(RootJobs, ShareLinkIsCopiedAndASecondRequestWaits) {
    Root r;
    // Keeps the first worker blocked, so the second request arrives while the first is still
    // pending.
    std::latch release(1);
    ASSERT_TRUE(r.w.jobs().start_share(ShareJobKind::OneUseLink, r.tmp / "doc", [&] {
        release.wait();
        return ShareJobOutcome{ShareJobOutcome::Link{"https://share.example/one"}};
    }));
    auto second = r.w.jobs().start_share(ShareJobKind::Person, r.tmp / "doc",
                                         [] { return ShareJobOutcome::failure("x"); });
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), i18n::message("files-share-change-pending"));
    release.count_down();
    r.poll_until_status();
    EXPECT_EQ(r.w.status_message(), i18n::message("files-link-copied"));
    EXPECT_EQ(morv_ui::text_selection::clipboard_text(), "https://share.example/one");
    // The pending mark is gone: the next request is accepted.
    EXPECT_TRUE(r.w.jobs().start_share(ShareJobKind::OneUseLink, r.tmp / "doc",
                                       [] { return ShareJobOutcome::failure("later"); }));
}

TEST(RootJobs, AThrowingWorkerStillClearsItsPendingMark) {
    Root r;
    ASSERT_TRUE(
        r.w.jobs().start_share(ShareJobKind::OneUseLink, r.tmp / "doc",
                               []() -> ShareJobOutcome { throw std::runtime_error("boom"); }));
    r.poll_until_status();
    ASSERT_TRUE(r.w.status_message());
    EXPECT_FALSE(r.w.jobs().pending_share_target());
}
