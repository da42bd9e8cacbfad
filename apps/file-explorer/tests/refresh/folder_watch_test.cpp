// The change notices of the watched folder: real inotify for made, written, renamed and removed
// items and for attributes; notices of a folder watched before are dropped; a burst wakes the
// loop once; a lost queue (overflow) comes through the thread; a cut record ends the parse.
#include "refresh/folder_watch.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/inotify.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace file_explorer::refresh {

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::TempDir;

// Waits (up to 5 s) until the watch reports something; what it reported.
WatchNotice wait_for_notice(FolderWatch& watch) {
    for (int i = 0; i < 500; ++i) {
        const WatchNotice n = watch.take();
        if (n.any()) {
            return n;
        }
        std::this_thread::sleep_for(10ms);
    }
    return {};
}

std::vector<std::byte> record(int wd, uint32_t mask, std::string_view name = {}) {
    inotify_event event{};
    event.wd = wd;
    event.mask = mask;
    event.len = static_cast<uint32_t>(name.empty() ? 0 : 16);
    std::vector<std::byte> out(sizeof event + event.len);
    std::memcpy(out.data(), &event, sizeof event);
    if (!name.empty()) { // an empty name's data() may be null, which memcpy must never get
        std::memcpy(out.data() + sizeof event, name.data(), std::min<size_t>(name.size(), 15));
    }
    return out;
}

TEST(FolderWatch, EveryKindOfChangeOfAnItemIsNoticed) {
    TempDir tmp;
    std::atomic<int> wakes{0};
    auto watch = FolderWatch::create([&] { ++wakes; });
    ASSERT_TRUE(watch) << watch.error();
    ASSERT_TRUE((*watch)->watch(tmp.path()));
    EXPECT_TRUE((*watch)->active());

    const fs::path item = tmp / "item.txt";
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"made",
         [&] {
             test_support::write_file(item, "a");
         }},
        {"written",
         [&] {
             test_support::write_file(item, "longer");
         }},
        {"attribute set",
         [&] {
             if (::setxattr(item.c_str(), "user.morv.sync", "local", 5, 0) != 0) {
                 ::chmod(item.c_str(), 0600); // no user attributes here: metadata then
             }
         }},
        {"renamed",
         [&] {
             fs::rename(item, tmp / "other.txt");
         }},
        {"removed",
         [&] {
             fs::remove(tmp / "other.txt");
         }},
        {"folder made",
         [&] {
             fs::create_directory(tmp / "sub");
         }},
    };
    for (const Case& c : cases) {
        c.change();
        const WatchNotice n = wait_for_notice(**watch);
        EXPECT_TRUE(n.any()) << c.what;
        EXPECT_FALSE(n.overflow()) << c.what;
        EXPECT_FALSE(n.lost()) << c.what;
    }
    EXPECT_GE(wakes.load(), 1);
}

TEST(FolderWatch, ABurstWakesOnceUntilTakenAndAnOldFolderIsForgotten) {
    TempDir tmp;
    fs::create_directories(tmp / "a");
    fs::create_directories(tmp / "b");
    std::atomic<int> wakes{0};
    auto made = FolderWatch::create([&] { ++wakes; });
    ASSERT_TRUE(made) << made.error();
    FolderWatch& watch = **made;
    ASSERT_TRUE(watch.watch(tmp / "a"));
    for (int i = 0; i < 50; ++i) {
        test_support::write_file(tmp / "a" / ("f" + std::to_string(i)), "x");
    }
    // Nothing is taken until the burst has been read: however many reads it took the watch
    // thread, the window was woken once.
    for (int i = 0; i < 500 && wakes.load() == 0; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    std::this_thread::sleep_for(100ms); // the rest of the burst is read meanwhile
    EXPECT_EQ(wakes.load(), 1);
    EXPECT_TRUE(watch.take().any());

    // After moving on to b, changes in a are no business of this window any more.
    ASSERT_TRUE(watch.watch(tmp / "b"));
    test_support::write_file(tmp / "a" / "late", "x");
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(watch.take().any());
    test_support::write_file(tmp / "b" / "new", "x");
    EXPECT_TRUE(wait_for_notice(watch).any());

    // The folder itself going away is reported as lost.
    fs::remove_all(tmp / "b");
    bool lost = false;
    for (int i = 0; i < 5 && !lost; ++i) {
        lost = wait_for_notice(watch).lost();
    }
    EXPECT_TRUE(lost);
    EXPECT_FALSE(watch.watch(tmp / "missing"));
    EXPECT_FALSE(watch.active());
}

// A reload watches the same folder again: the watch is kept and still notices changes; a
// folder replaced at the same path, or one whose notices were lost, is watched anew.
TEST(FolderWatch, WatchingTheSameFolderAgainKeepsItUnlessItWasReplaced) {
    TempDir tmp;
    fs::create_directories(tmp / "a");
    auto made = FolderWatch::create([] {});
    ASSERT_TRUE(made) << made.error();
    FolderWatch& watch = **made;
    ASSERT_TRUE(watch.watch(tmp / "a"));
    test_support::write_file(tmp / "a" / "before", "x");
    ASSERT_TRUE(wait_for_notice(watch).any());
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(watch.watch(tmp / "a"));
    EXPECT_FALSE(watch.take().any()) << "the listing that follows sees what came before";
    test_support::write_file(tmp / "a" / "after", "x");
    EXPECT_TRUE(wait_for_notice(watch).any());

    fs::rename(tmp / "a", tmp / "old");
    fs::create_directories(tmp / "a");
    EXPECT_TRUE(wait_for_notice(watch).lost());
    ASSERT_TRUE(watch.watch(tmp / "a"));
    test_support::write_file(tmp / "old" / "stale", "x");
    test_support::write_file(tmp / "a" / "new", "x");
    const WatchNotice n = wait_for_notice(watch);
    EXPECT_TRUE(n.any());
    EXPECT_FALSE(n.lost()) << "the new folder is the one watched";

    watch.note(WatchNotice{WatchNotice::kOverflow});
    (void)watch.take();
    ASSERT_TRUE(watch.watch(tmp / "a"));
    test_support::write_file(tmp / "a" / "again", "x");
    EXPECT_TRUE(wait_for_notice(watch).any());
}

TEST(FolderWatch, AnOverflowArrivesThroughTheThread) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::atomic<int> wakes{0};
    auto made = FolderWatch::over_descriptor(fds[0], [&] { ++wakes; });
    ASSERT_TRUE(made) << made.error();
    const auto overflow = record(-1, IN_Q_OVERFLOW);
    ASSERT_EQ(::write(fds[1], overflow.data(), overflow.size()),
              static_cast<ssize_t>(overflow.size()));
    const WatchNotice n = wait_for_notice(**made);
    EXPECT_TRUE(n.overflow());
    EXPECT_EQ(wakes.load(), 1);
    ::close(fds[1]);
    made->reset(); // stops and joins the thread
}

TEST(FolderWatch, ParsingTakesTheWatchedFolderAndStopsAtACutRecord) {
    std::vector<std::byte> buffer;
    auto add = [&](const std::vector<std::byte>& r) {
        buffer.insert(buffer.end(), r.begin(), r.end());
    };
    add(record(7, IN_CREATE, "made"));
    EXPECT_EQ(parse_watch_events(buffer, 7).bits, WatchNotice::kChanged);
    EXPECT_EQ(parse_watch_events(buffer, 8).bits, 0);  // another folder's
    EXPECT_EQ(parse_watch_events(buffer, -1).bits, 0); // nothing watched
    add(record(7, IN_IGNORED));
    EXPECT_EQ(parse_watch_events(buffer, 7).bits, WatchNotice::kChanged | WatchNotice::kLost);
    auto overflow = record(-1, IN_Q_OVERFLOW);
    add(overflow);
    EXPECT_TRUE(parse_watch_events(buffer, 8).overflow());
    // A record whose name runs past the end is cut: it and all after it are ignored.
    std::vector<std::byte> cut = record(7, IN_CREATE, "name");
    cut.resize(cut.size() - 4);
    EXPECT_EQ(parse_watch_events(cut, 7).bits, 0);

    // A noted notice wakes only when nothing was pending.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    int wakes = 0;
    auto made = FolderWatch::over_descriptor(fds[0], [&] { ++wakes; });
    ASSERT_TRUE(made);
    (*made)->note(WatchNotice{WatchNotice::kChanged});
    (*made)->note(WatchNotice{WatchNotice::kOverflow});
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ((*made)->take().bits, WatchNotice::kChanged | WatchNotice::kOverflow);
    EXPECT_FALSE((*made)->take().any());
    ::close(fds[1]);
}

TEST(FolderWatch, NoticesNameTheirItemsEachOnceUpToALimit) {
    std::vector<std::byte> buffer;
    auto add = [&](const std::vector<std::byte>& r) {
        buffer.insert(buffer.end(), r.begin(), r.end());
    };
    add(record(7, IN_MOVED_FROM, "old"));
    add(record(7, IN_MOVED_TO, "new"));
    add(record(7, IN_MODIFY, "new"));
    add(record(8, IN_CREATE, "elsewhere"));
    WatchNotice n = parse_watch_events(buffer, 7);
    EXPECT_EQ(n.bits, WatchNotice::kChanged);
    EXPECT_EQ(n.names, (std::vector<std::string>{"old", "new"}));
    EXPECT_FALSE(n.needs_full_listing());

    // A change of the folder itself names nothing: the whole folder is listed.
    add(record(7, IN_ATTRIB));
    n = parse_watch_events(buffer, 7);
    EXPECT_TRUE(n.needs_full_listing());
    EXPECT_TRUE(n.names.empty());

    // Notices taken together keep their names apart and distinct, and give up past the limit.
    WatchNotice merged;
    merged.merge(parse_watch_events(record(7, IN_CREATE, "a"), 7));
    merged.merge(parse_watch_events(record(7, IN_DELETE, "a"), 7));
    merged.merge(parse_watch_events(record(7, IN_CREATE, "b"), 7));
    EXPECT_EQ(merged.names, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(merged.needs_full_listing());
    for (size_t i = 0; i < WatchNotice::kMaxNames; ++i) {
        merged.add_name("item-" + std::to_string(i));
    }
    EXPECT_TRUE(merged.needs_full_listing());
    EXPECT_TRUE(merged.names.empty());
    merged.merge(parse_watch_events(record(7, IN_CREATE, "c"), 7));
    EXPECT_TRUE(merged.names.empty());
    WatchNotice lost;
    lost.add_name("x");
    lost.merge(WatchNotice{WatchNotice::kOverflow});
    EXPECT_TRUE(lost.needs_full_listing());
    EXPECT_TRUE(lost.names.empty());
}

// Writes to an item (a log, a download) are told apart from the changes that make, remove,
// rename or re-attribute one: the window gathers them, and while it holds some, more writes
// wake nothing; any other change still wakes it.
TEST(FolderWatch, WritesAreNamedApartAndWakeNothingWhileHeld) {
    std::vector<std::byte> buffer;
    auto add = [&](const std::vector<std::byte>& r) {
        buffer.insert(buffer.end(), r.begin(), r.end());
    };
    add(record(7, IN_MODIFY, "log"));
    add(record(7, IN_CLOSE_WRITE, "log"));
    add(record(7, IN_MODIFY, "download"));
    WatchNotice n = parse_watch_events(buffer, 7);
    EXPECT_TRUE(n.only_modified());
    EXPECT_TRUE(n.names.empty());
    EXPECT_EQ(n.modified, (std::vector<std::string>{"log", "download"}));
    // A written item that also changed otherwise is read at once, its writes with it.
    n.merge(parse_watch_events(record(7, IN_ATTRIB, "log"), 7));
    EXPECT_EQ(n.names, std::vector<std::string>{"log"});
    EXPECT_EQ(n.modified, std::vector<std::string>{"download"});
    EXPECT_FALSE(n.only_modified());
    n.merge(parse_watch_events(record(7, IN_MODIFY, "log"), 7));
    EXPECT_EQ(n.modified, std::vector<std::string>{"download"});

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    int wakes = 0;
    auto made = FolderWatch::over_descriptor(fds[0], [&] { ++wakes; });
    ASSERT_TRUE(made);
    FolderWatch& watch = **made;
    auto written = [] {
        WatchNotice w;
        w.add_modified("log");
        return w;
    };
    watch.note(written());
    EXPECT_EQ(wakes, 1);
    (void)watch.take();
    watch.hold_modified(true);
    watch.note(written());
    EXPECT_EQ(wakes, 1);
    watch.note(parse_watch_events(record(7, IN_CREATE, "new"), 7));
    EXPECT_EQ(wakes, 2);
    const WatchNotice taken = watch.take();
    EXPECT_EQ(taken.names, std::vector<std::string>{"new"});
    EXPECT_EQ(taken.modified, std::vector<std::string>{"log"});
    watch.hold_modified(false);
    watch.note(written());
    EXPECT_EQ(wakes, 3);

    // Writes noted while held, and not taken before the hold ends, wake the loop as it ends:
    // else no later write would wake it either, as they wait behind these.
    (void)watch.take();
    watch.hold_modified(true);
    watch.note(written());
    EXPECT_EQ(wakes, 3);
    watch.hold_modified(false);
    EXPECT_EQ(wakes, 4);
    EXPECT_EQ(watch.take().modified, std::vector<std::string>{"log"});
    watch.note(written());
    EXPECT_EQ(wakes, 5);
    (void)watch.take();
    watch.hold_modified(true);
    watch.hold_modified(false); // nothing noted meanwhile
    EXPECT_EQ(wakes, 5);
    ::close(fds[1]);
}

// While the caller holds writes with a pace, the watch thread leaves them unread until the pace
// is due: a file written again and again wakes neither the thread nor the caller, an item made
// meanwhile still comes at once, the writes come at the paced read, and the last write still
// comes after the caller stops holding them.
TEST(FolderWatch, HeldWritesWaitForTheirPaceAndOtherChangesComeAtOnce) {
    TempDir tmp;
    std::atomic<int> wakes{0};
    auto made = FolderWatch::create([&] { ++wakes; });
    ASSERT_TRUE(made) << made.error();
    FolderWatch& watch = **made;
    ASSERT_TRUE(watch.watch(tmp.path()));
    const int log = ::open((tmp / "log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    ASSERT_GE(log, 0);
    auto write_lines = [&](int count) {
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(::write(log, "a line\n", 7), 7);
        }
    };
    EXPECT_EQ(wait_for_notice(watch).names, std::vector<std::string>{"log"});
    write_lines(1);
    EXPECT_EQ(wait_for_notice(watch).modified, std::vector<std::string>{"log"});

    // Holds the writes with a pace, once the thread has taken it up.
    auto hold = [&](std::chrono::milliseconds pace) {
        const uint64_t before = watch.thread_wakeups();
        watch.hold_modified(true, pace);
        for (int i = 0; i < 500 && watch.thread_wakeups() == before; ++i) {
            std::this_thread::sleep_for(10ms);
        }
    };
    // The caller holds the writes, with a pace longer than this test.
    hold(std::chrono::hours(1));
    const uint64_t thread_wakeups = watch.thread_wakeups();
    const int caller_wakes = wakes.load();
    write_lines(200);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(watch.thread_wakeups(), thread_wakeups) << "a held write woke the watch thread";
    EXPECT_EQ(wakes.load(), caller_wakes);
    EXPECT_FALSE(watch.take().any());

    test_support::write_file(tmp / "new");
    const WatchNotice made_meanwhile = wait_for_notice(watch);
    EXPECT_NE(std::find(made_meanwhile.names.begin(), made_meanwhile.names.end(), "new"),
              made_meanwhile.names.end());
    EXPECT_EQ(wakes.load(), caller_wakes + 1);

    // A shorter pace: the writes held so far (the new item's own too) come at its read, still
    // without waking the caller.
    hold(100ms);
    const std::vector<std::string> paced = wait_for_notice(watch).modified;
    EXPECT_NE(std::find(paced.begin(), paced.end(), "log"), paced.end());
    EXPECT_EQ(wakes.load(), caller_wakes + 1);

    // The last writes come once the caller stops holding them.
    hold(std::chrono::hours(1));
    write_lines(20);
    watch.hold_modified(false);
    EXPECT_EQ(wait_for_notice(watch).modified, std::vector<std::string>{"log"});
    EXPECT_EQ(wakes.load(), caller_wakes + 2);
    ::close(log);
}

// Lost notices on the queue of writes still come while writes are held: at the paced read.
TEST(FolderWatch, AnOverflowOfTheWritesQueueArrivesWhileWritesAreHeld) {
    int changes[2], writes[2];
    ASSERT_EQ(::pipe(changes), 0);
    ASSERT_EQ(::pipe(writes), 0);
    std::atomic<int> wakes{0};
    auto made = FolderWatch::over_descriptors(changes[0], writes[0], [&] { ++wakes; });
    ASSERT_TRUE(made) << made.error();
    (*made)->hold_modified(true, 100ms);
    const auto overflow = record(-1, IN_Q_OVERFLOW);
    ASSERT_EQ(::write(writes[1], overflow.data(), overflow.size()),
              static_cast<ssize_t>(overflow.size()));
    EXPECT_TRUE(wait_for_notice(**made).overflow());
    EXPECT_EQ(wakes.load(), 1);
    ::close(changes[1]);
    ::close(writes[1]);
    made->reset(); // stops and joins the thread
}

} // namespace
} // namespace file_explorer::refresh
