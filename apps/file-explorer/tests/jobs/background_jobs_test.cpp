/*
 * Tests BackgroundJobs, which runs each kind of job (share, history change, version preview, merge
 * review and remote DAV) on a worker. The worker stores its outcome in a JobSlot shared with the
 * UI side and then calls a wake callback; the UI side later polls, turning the outcome into an
 * effect such as a status message, clipboard text or a path to re-read. Each kind allows one
 * pending job at a time, and the poll clears that pending mark. Separately, one marked operation
 * (id, kind, deadline) ends when an outcome of its kind arrives or its deadline passes, and its
 * result can be taken once. DeferredThreads replaces real threads so tests choose when workers
 * run; the last test uses real threads.
 */
#include "i18n/i18n.hpp"
#include "identities/identities.hpp"
#include "jobs/background_jobs.hpp"
#include "jobs/job_slot.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace file_explorer;
using file_explorer::identities::IdentityDirectory;
using file_explorer::identities::KeyBytes;
using file_explorer::identities::short_key_text;
using file_explorer::jobs::BackgroundJobs;
using file_explorer::jobs::DavError;
using file_explorer::jobs::FinishedOperation;
using file_explorer::jobs::HistoryChangeOutcome;
using file_explorer::jobs::JobSlot;
using file_explorer::jobs::launch_job;
using file_explorer::jobs::MergeReviewKey;
using file_explorer::jobs::MergeReviewOutcome;
using file_explorer::jobs::OperationId;
using file_explorer::jobs::PreviewOutcome;
using file_explorer::jobs::RemoteDavOutcome;
using file_explorer::jobs::RunningOperationKind;
using file_explorer::jobs::ShareJobEffect;
using file_explorer::jobs::ShareJobKind;
using file_explorer::jobs::ShareJobOutcome;
using file_explorer::jobs::ThreadStarter;
namespace i18n = file_explorer::i18n;

namespace {

// Collects the tasks a job launch hands over, so a test decides when (and in which order)
// each worker body runs, without real threads.
struct DeferredThreads {
    // Tasks kept in launch order, so run(i) runs the worker of the i-th launch.
    std::vector<std::function<void()>> tasks;
    // When set, the starter reports that it could not start a thread and keeps no task.
    bool refuse = false;
    ThreadStarter starter() {
        return [this](std::function<void()> task) {
            if (refuse) {
                return false;
            }
            tasks.push_back(std::move(task));
            return true;
        };
    }
    // The task stays in the list after it runs, so it can be run again; the preview test relies on
    // this to store the same outcome twice.
    void run(size_t index) { tasks.at(index)(); }
    void run_all() {
        for (auto& t : tasks) {
            t();
        }
        tasks.clear();
    }
};

// Only the first and last bytes are set; every other byte is zero.
KeyBytes key_of(uint8_t first, uint8_t last) {
    KeyBytes k{};
    k[0] = first;
    k[31] = last;
    return k;
}

// A schema-1 merge preflight. `safe` decides whether the review offers the apply action.
collab_types::MergePreflightProjectionV1 preflight(bool safe, std::string explanation,
                                                   std::string diff) {
    collab_types::MergePreflightProjectionV1 p;
    p.schema_version = 1;
    p.safe = safe;
    p.explanation = std::move(explanation);
    p.diff_summary = std::move(diff);
    return p;
}

OperationId op_id(uint8_t b) {
    OperationId id{};
    id.fill(b);
    return id;
}

} // namespace

// A copy is a second handle to the same slot, the way a worker holds one. Storing replaces a value
// nobody has taken yet, and take() leaves the slot empty.
TEST(JobSlot, StoreReplacesTakeEmptiesAndCopiesShareTheSlot) {
    JobSlot<int> slot;
    JobSlot<int> worker_handle = slot;
    EXPECT_TRUE(slot.same_slot(worker_handle));
    EXPECT_FALSE(slot.take().has_value());
    worker_handle.store(1);
    worker_handle.store(2); // the untaken 1 is dropped
    EXPECT_TRUE(slot.holds_value());
    EXPECT_EQ(slot.take(), 2);
    EXPECT_FALSE(slot.take().has_value());
    EXPECT_FALSE(slot.same_slot(JobSlot<int>{}));
}

TEST(LaunchJob, ExceptionsBecomeFailureOutcomesAndTheLoopIsWoken) {
    struct Case {
        const char* name;
        std::function<std::string()> body;
        std::string expected;
    } cases[] = {
        {"value", [] { return std::string("ok"); }, "ok"},
        {"std exception", []() -> std::string { throw std::runtime_error("boom"); },
         "failed: boom"},
        {"other throw", []() -> std::string { throw 42; }, "failed: unknown error"},
    };
    // Each case gets fresh threads and a fresh slot. A thrown std::exception is mapped through its
    // message; any other thrown value is mapped through "unknown error".
    for (auto& c : cases) {
        DeferredThreads threads;
        JobSlot<std::string> slot;
        int wakes = 0;
        EXPECT_TRUE(launch_job<std::string>(
            slot, c.body, [](std::string_view e) { return "failed: " + std::string(e); },
            [&] { ++wakes; }, threads.starter()));
        // Nothing is stored until the deferred worker body runs.
        EXPECT_FALSE(slot.holds_value()) << c.name;
        threads.run_all();
        EXPECT_EQ(slot.take(), c.expected) << c.name;
        // Exactly one wake per launch, whether the body returned a value or threw.
        EXPECT_EQ(wakes, 1) << c.name;
    }
}

// If the thread cannot start, the body never runs, the failure mapper's result is stored at once,
// and launch_job returns false.
TEST(LaunchJob, AThreadThatCannotStartStoresTheFailureAtOnce) {
    DeferredThreads threads;
    threads.refuse = true;
    JobSlot<std::string> slot;
    bool ran = false;
    EXPECT_FALSE(launch_job<std::string>(
        slot,
        [&] {
            ran = true;
            return std::string("ok");
        },
        [](std::string_view e) { return "failed: " + std::string(e); }, {}, threads.starter()));
    EXPECT_FALSE(ran);
    EXPECT_EQ(slot.take(), "failed: cannot start a background thread");
}

// `jobs` is declared after `threads` and `wakes`, so both exist before its initializer captures
// them.
class BackgroundJobsTest : public ::testing::Test {
protected:
    DeferredThreads threads;
    int wakes = 0;
    BackgroundJobs jobs{[this] { ++wakes; }, threads.starter()};
    IdentityDirectory no_people;
};

// Only one share job may be pending at a time. The refusal text depends on the kind asked for: a
// one-use link gets the link-pending message, any other kind the change-pending message.
TEST_F(BackgroundJobsTest, ASecondShareRequestIsRefusedWhileOneIsPending) {
    ASSERT_TRUE(
        jobs.start_share(ShareJobKind::OneUseLink, "/w/a.txt",
                         [] { return ShareJobOutcome{ShareJobOutcome::Link{"https://l/1"}}; })
            .has_value());
    bool second_ran = false;
    auto body = [&] {
        second_ran = true;
        return ShareJobOutcome{ShareJobOutcome::Revoked{true}};
    };
    EXPECT_EQ(jobs.start_share(ShareJobKind::OneUseLink, "/w/b.txt", body).error(),
              i18n::message("files-share-link-pending"));
    for (auto kind : {ShareJobKind::Person, ShareJobKind::Options, ShareJobKind::Revoke}) {
        EXPECT_EQ(jobs.start_share(kind, "/w/b.txt", body).error(),
                  i18n::message("files-share-change-pending"));
    }
    // Neither refused request queued a worker.
    EXPECT_EQ(threads.tasks.size(), 1u);
    EXPECT_EQ(jobs.pending_share_target(), std::filesystem::path("/w/a.txt"));

    // Nothing has been stored yet, so polling returns nothing and the pending mark stays.
    EXPECT_FALSE(jobs.poll_share(no_people).has_value()); // still running
    threads.run_all();
    EXPECT_FALSE(second_ran);
    const auto effect = jobs.poll_share(no_people);
    ASSERT_TRUE(effect.has_value());
    EXPECT_EQ(effect->clipboard_text, "https://l/1");
    EXPECT_EQ(effect->status_message, i18n::message("files-link-copied"));
    EXPECT_EQ(effect->reread_share_of, std::filesystem::path("/w/a.txt"));
    // The poll that applies the outcome clears the pending mark, so the next request is accepted.
    EXPECT_FALSE(jobs.pending_share_target().has_value());
    EXPECT_TRUE(jobs.start_share(ShareJobKind::Revoke, "/w/b.txt", body).has_value());
}

// no_people knows no names, so the person in a grant message is shown by short key text. Failures
// give their own text and request no re-read of the share.
TEST_F(BackgroundJobsTest, ShareOutcomesBecomeStatusMessages) {
    const KeyBytes stranger = key_of(0xab, 0xcd);
    struct Case {
        ShareJobOutcome outcome;
        std::string status;
        bool reread;
    } cases[] = {
        {{ShareJobOutcome::Granted{stranger, true}},
         i18n::message_with_args("files-share-created-delivered",
                                 {{"person", short_key_text(stranger)}}),
         true},
        {{ShareJobOutcome::Granted{stranger, false}},
         i18n::message_with_args("files-share-created-pending",
                                 {{"person", short_key_text(stranger)}}),
         true},
        {{ShareJobOutcome::Revoked{true}}, i18n::message("files-access-revoked"), true},
        {{ShareJobOutcome::Revoked{false}}, i18n::message("files-share-inactive"), true},
        {ShareJobOutcome::failure("service gone"), "service gone", false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(
            jobs.start_share(ShareJobKind::Person, "/w/f", [&] { return c.outcome; }).has_value());
        threads.run_all();
        const auto effect = jobs.poll_share(no_people);
        ASSERT_TRUE(effect.has_value());
        EXPECT_EQ(effect->status_message, c.status);
        EXPECT_FALSE(effect->clipboard_text.has_value());
        EXPECT_EQ(effect->reread_share_of.has_value(), c.reread) << c.status;
    }
}

// Both workers throw. The share job wraps the exception text in its runtime-failed message; the
// history change uses the mapper passed to it. Either way the pending mark is cleared.
TEST_F(BackgroundJobsTest, AWorkerThatThrowsClearsItsPendingMark) {
    ASSERT_TRUE(jobs.start_share(ShareJobKind::OneUseLink, "/w/a",
                                 []() -> ShareJobOutcome { throw std::runtime_error("no socket"); })
                    .has_value());
    ASSERT_TRUE(
        jobs.start_history_change(
                "/w/a", "restored", []() -> HistoryChangeOutcome { throw std::bad_alloc(); },
                [](std::string_view e) {
                    return HistoryChangeOutcome::failed("restore failed: " + std::string(e));
                })
            .has_value());
    threads.run_all();
    // One wake from each of the two workers.
    EXPECT_EQ(wakes, 2);

    const auto share = jobs.poll_share(no_people);
    ASSERT_TRUE(share.has_value());
    EXPECT_EQ(share->status_message,
              i18n::message_with_args("files-share-runtime-failed", {{"error", "no socket"}}));
    EXPECT_FALSE(jobs.pending_share_target().has_value());

    const auto history = jobs.poll_history_change();
    ASSERT_TRUE(history.has_value());
    EXPECT_EQ(history->status_message, "restore failed: std::bad_alloc");
    EXPECT_FALSE(jobs.pending_history_target().has_value());
}

// With thread start refused, each job's failure is already in its slot when the call returns, so
// the first poll applies it and neither the share mark nor the remote mark remains.
TEST_F(BackgroundJobsTest, AJobWhoseThreadCannotStartLeavesNoPendingMark) {
    threads.refuse = true;
    ASSERT_TRUE(jobs.start_share(ShareJobKind::OneUseLink, "/w/a",
                                 [] { return ShareJobOutcome{ShareJobOutcome::Link{"x"}}; })
                    .has_value());
    ASSERT_TRUE(jobs.start_remote("acct", [] { return RemoteDavOutcome{}; }).has_value());
    const auto share = jobs.poll_share(no_people);
    ASSERT_TRUE(share.has_value());
    EXPECT_FALSE(share->clipboard_text.has_value());
    EXPECT_FALSE(jobs.pending_share_target().has_value());
    const auto remote = jobs.poll_remote();
    ASSERT_TRUE(remote.has_value());
    // A refused remote start yields a default DavError outcome.
    EXPECT_EQ(remote->outcome.value, (decltype(remote->outcome.value){DavError{}}));
    EXPECT_FALSE(jobs.remote_operation().has_value());
}

// The success message given at start is shown only if the change succeeds. A failure shows the
// outcome's own text and asks for no history re-read.
TEST_F(BackgroundJobsTest, AFailedRestoreHidesItsPreparedSuccessMessage) {
    auto failure = [](std::string_view e) {
        return HistoryChangeOutcome::failed(std::string(e));
    };
    ASSERT_TRUE(jobs.start_history_change(
                        "/w/doc", "Version restored",
                        [] { return HistoryChangeOutcome::failed("read-only file system"); },
                        failure)
                    .has_value());
    EXPECT_EQ(jobs.start_history_change(
                      "/w/doc", "other", [] { return HistoryChangeOutcome{}; }, failure)
                  .error(),
              i18n::message("files-history-change-pending"));
    threads.run_all();
    auto effect = jobs.poll_history_change();
    ASSERT_TRUE(effect.has_value());
    EXPECT_EQ(effect->status_message, "read-only file system");
    EXPECT_FALSE(effect->reread_history_of.has_value());
    // The prepared message does not survive the failed change.
    EXPECT_FALSE(jobs.history_success_message().has_value());

    ASSERT_TRUE(jobs.start_history_change(
                        "/w/doc", "Kept the current version",
                        [] { return HistoryChangeOutcome::success(); }, failure)
                    .has_value());
    threads.run_all();
    effect = jobs.poll_history_change();
    ASSERT_TRUE(effect.has_value());
    EXPECT_EQ(effect->status_message, "Kept the current version");
    EXPECT_EQ(effect->reread_history_of, std::filesystem::path("/w/doc"));

    // With no prepared message, a success falls back to the generic saved message.
    ASSERT_TRUE(
        jobs.start_history_change(
                "/w/doc", std::nullopt, [] { return HistoryChangeOutcome::success(); }, failure)
            .has_value());
    threads.run_all();
    EXPECT_EQ(jobs.poll_history_change()->status_message,
              i18n::message("files-history-change-saved"));
}

// A preview is applied only if its version matches the one passed to poll_preview, which is the
// version currently selected. Any other outcome is dropped from the slot.
TEST_F(BackgroundJobsTest, AStalePreviewIsDroppedAndTheSelectedOneApplied) {
    const std::string v1 = "11111111-1111-4111-8111-111111111111";
    const std::string v2 = "22222222-2222-4222-8222-222222222222";
    jobs.start_preview(v1, [&] { return PreviewOutcome{v1, "old text"}; });
    jobs.start_preview(v2, [&] { return PreviewOutcome{v2, std::nullopt}; });
    threads.run(0);
    // The user has moved on to v2: the v1 preview is dropped.
    EXPECT_FALSE(jobs.poll_preview(v2).has_value());
    threads.run(1);
    EXPECT_FALSE(jobs.poll_preview(std::nullopt).has_value()); // panel closed: dropped too
    // Runs v2's worker again so its outcome is back in the slot after the closed panel dropped it.
    threads.run(1);
    const auto applied = jobs.poll_preview(v2);
    ASSERT_TRUE(applied.has_value());
    EXPECT_EQ(*applied, (PreviewOutcome{v2, std::nullopt}));
}

// A review outcome whose key differs from the pending review is dropped, and the newer review
// stays pending.
TEST_F(BackgroundJobsTest, OnlyTheMergeReviewInFlightIsApplied) {
    MergeReviewKey first{}, second{};
    first.conflict_id[0] = 1;
    second.conflict_id[0] = 2;
    jobs.start_merge_review(first, [&] {
        return MergeReviewOutcome{first, preflight(true, "clean", "+1")};
    });
    jobs.start_merge_review(second, [&] {
        return MergeReviewOutcome{second, preflight(false, "overlap", "+3 -2")};
    });
    threads.run(0);
    EXPECT_FALSE(jobs.poll_merge_review().has_value());
    EXPECT_EQ(jobs.pending_merge_review(), second);
    threads.run(1);
    const auto effect = jobs.poll_merge_review();
    ASSERT_TRUE(effect.has_value());
    EXPECT_EQ(effect->summary, i18n::message("files-merge-review-needs-review"));
    // An unsafe review lists the explanation and the diff summary, ends with the no-apply line,
    // and offers no apply action.
    EXPECT_EQ(effect->lines,
              (std::vector<std::string>{"overlap", "+3 -2",
                                        i18n::message("files-merge-review-no-apply")}));
    EXPECT_FALSE(effect->apply.has_value());
    EXPECT_FALSE(jobs.pending_merge_review().has_value());

    // A safe review offers the apply action; a failed one explains itself.
    jobs.start_merge_review(first, [&] {
        return MergeReviewOutcome{first, preflight(true, "clean", "+1")};
    });
    threads.run_all();
    const auto safe = jobs.poll_merge_review();
    ASSERT_TRUE(safe.has_value());
    EXPECT_EQ(safe->summary, i18n::message("files-merge-review-safe"));
    EXPECT_EQ(safe->lines.back(), i18n::message("files-merge-review-undo"));
    EXPECT_EQ(safe->apply, first);

    // A review whose worker throws shows the unavailable line followed by the no-apply line.
    jobs.start_merge_review(first, []() -> MergeReviewOutcome { throw std::runtime_error("x"); });
    threads.run_all();
    const auto failed = jobs.poll_merge_review();
    ASSERT_TRUE(failed.has_value());
    EXPECT_EQ(failed->lines,
              (std::vector<std::string>{i18n::message("files-merge-review-unavailable"),
                                        i18n::message("files-merge-review-no-apply")}));
}

// The share failure ends the marked ShareLink operation. The finished result can be taken only
// with its own id, and only once.
TEST_F(BackgroundJobsTest, FinishedOperationsCarryTheirNotices) {
    const morv_base::MonoInstant later = morv_base::MonoInstant{} + std::chrono::hours(24);
    jobs.mark_operation_running(op_id(1), RunningOperationKind::ShareLink, later);
    ASSERT_TRUE(jobs.start_share(ShareJobKind::OneUseLink, "/w/a",
                                 [] { return ShareJobOutcome::failure("refused"); })
                    .has_value());
    threads.run_all();
    ASSERT_TRUE(jobs.poll_share(no_people).has_value());
    EXPECT_FALSE(jobs.operation_running());
    EXPECT_FALSE(jobs.take_finished_operation(op_id(2)).has_value()); // other id: kept
    EXPECT_EQ(
        jobs.take_finished_operation(op_id(1)),
        (FinishedOperation{op_id(1), FinishedOperation::Failure{"files.share_failed", "refused"}}));
    EXPECT_FALSE(jobs.take_finished_operation(op_id(1)).has_value());

    jobs.mark_operation_running(op_id(3), RunningOperationKind::RemoteDav, later);
    ASSERT_TRUE(jobs.start_remote(
                        "acct", [] { return RemoteDavOutcome{DavError{DavError::Code::Offline}}; })
                    .has_value());
    // While a remote job is running, a second one is refused with this text.
    EXPECT_EQ(jobs.start_remote("acct", [] { return RemoteDavOutcome{}; }).error(),
              "a remote operation is already running");
    threads.run_all();
    const auto remote = jobs.poll_remote();
    ASSERT_TRUE(remote.has_value());
    EXPECT_EQ(remote->account_id, "acct");
    EXPECT_FALSE(jobs.remote_operation().has_value());
    // The Offline code becomes the offline message in the failure.
    EXPECT_EQ(jobs.take_finished_operation(op_id(3)),
              (FinishedOperation{
                  op_id(3), FinishedOperation::Failure{
                                "files.remote_dav_failed",
                                "The remote file service is unavailable while offline", true}}));
}

// Share and history outcomes do not end a RemoteDav operation, and neither does finishing a
// different kind (NearbySend). Only the remote outcome ends it, and as a success it carries no
// failure.
TEST_F(BackgroundJobsTest, OnlyTheOutcomeOfTheMarkedKindEndsAnOperation) {
    const morv_base::MonoInstant later = morv_base::MonoInstant{} + std::chrono::hours(24);
    jobs.mark_operation_running(op_id(4), RunningOperationKind::RemoteDav, later);
    // A share started by the user and a history change finish meanwhile: the remote operation
    // stays running.
    ASSERT_TRUE(jobs.start_share(ShareJobKind::OneUseLink, "/w/a",
                                 [] { return ShareJobOutcome{ShareJobOutcome::Link{"l"}}; })
                    .has_value());
    ASSERT_TRUE(jobs.start_history_change(
                        "/w/a", std::nullopt, [] { return HistoryChangeOutcome::success(); },
                        [](std::string_view) { return HistoryChangeOutcome{}; })
                    .has_value());
    threads.run_all();
    ASSERT_TRUE(jobs.poll_share(no_people).has_value());
    ASSERT_TRUE(jobs.poll_history_change().has_value());
    EXPECT_TRUE(jobs.operation_running());
    EXPECT_EQ(jobs.running_operation_kind(), RunningOperationKind::RemoteDav);
    EXPECT_FALSE(jobs.take_finished_operation(op_id(4)).has_value());
    jobs.finish_running_operation(RunningOperationKind::NearbySend, std::nullopt);
    EXPECT_TRUE(jobs.operation_running());

    ASSERT_TRUE(
        jobs.start_remote(
                "acct",
                [] { return RemoteDavOutcome{RemoteDavOutcome::Message{"Created remote folder"}}; })
            .has_value());
    threads.run_all();
    ASSERT_TRUE(jobs.poll_remote().has_value());
    EXPECT_EQ(jobs.take_finished_operation(op_id(4)), (FinishedOperation{op_id(4), std::nullopt}));
}

// The deadline is inclusive: at 119 s the operation keeps running, at exactly 120 s it times out.
TEST_F(BackgroundJobsTest, ADeadlineEndsAnOperationWhoseReplyNeverComes) {
    const morv_base::MonoInstant start = morv_base::MonoInstant{} + std::chrono::hours(1);
    jobs.mark_operation_running(op_id(5), RunningOperationKind::NearbySend,
                                start + std::chrono::seconds(120));
    EXPECT_FALSE(jobs.expire_running_operation(start + std::chrono::seconds(119)));
    EXPECT_TRUE(jobs.operation_running());
    EXPECT_TRUE(jobs.expire_running_operation(start + std::chrono::seconds(120)));
    EXPECT_FALSE(jobs.operation_running());
    EXPECT_EQ(jobs.take_finished_operation(op_id(5)),
              (FinishedOperation{
                  op_id(5), FinishedOperation::Failure{"files.operation_timed_out",
                                                       "the operation did not finish in time"}}));
    // The reply that finally comes changes nothing.
    jobs.finish_running_operation(RunningOperationKind::NearbySend, std::nullopt);
    // After the timeout, the late finish records nothing, and a later expiry check finds no
    // operation left to end.
    EXPECT_FALSE(jobs.take_finished_operation(op_id(5)).has_value());
    EXPECT_FALSE(jobs.expire_running_operation(start + std::chrono::hours(5)));
}

// Real threads: the worker stores and wakes from its own thread while the UI thread polls.
// Also run under ThreadSanitizer (a build configured with -DFE_TSAN=ON).
TEST(BackgroundJobsThreads, WorkersHandOutcomesToThePollingThread) {
    std::mutex mutex;
    std::condition_variable woken;
    int wakes = 0;       // not yet consumed by the polling loop
    int total_wakes = 0; // every wake, to know when all workers are done with the callback
    BackgroundJobs jobs([&] {
        std::lock_guard lock(mutex);
        ++wakes;
        ++total_wakes;
        woken.notify_all();
    });
    IdentityDirectory no_people;
    constexpr int kRounds = 50;
    int applied = 0;
    for (int round = 0; round < kRounds; ++round) {
        const std::string url = "https://l/" + std::to_string(round);
        ASSERT_TRUE(jobs.start_share(ShareJobKind::OneUseLink, "/w/a",
                                     [url] { return ShareJobOutcome{ShareJobOutcome::Link{url}}; })
                        .has_value());
        // A preview worker runs beside it and throws, to exercise the failure path on a thread.
        jobs.start_preview("v", []() -> PreviewOutcome { throw std::runtime_error("gone"); });
        std::optional<ShareJobEffect> effect;
        while (!effect) {
            {
                std::unique_lock lock(mutex);
                woken.wait(lock, [&] { return wakes > 0; });
                --wakes;
            }
            // Polling happens outside the mutex, which only guards the wake counters.
            effect = jobs.poll_share(no_people);
        }
        EXPECT_EQ(effect->clipboard_text, url);
        ++applied;
    }
    EXPECT_EQ(applied, kRounds);
    // The slots would outlive `jobs` (each worker holds a handle), but the wake callback
    // refers to this stack frame: wait until every worker has called it.
    std::unique_lock lock(mutex);
    // 2 * kRounds means every worker, share and preview alike, has finished its callback on this
    // frame.
    woken.wait(lock, [&] { return total_wakes == 2 * kRounds; });
    // Previews are never polled, so the slot still holds the last stored failure, which turns into
    // version "v" with no text.
    EXPECT_EQ(jobs.preview_slot().take(), (PreviewOutcome{"v", std::nullopt}));
}
