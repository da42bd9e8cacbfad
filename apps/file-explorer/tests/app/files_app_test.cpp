#include "app/files_app.hpp"
#include "app/placeholders.hpp"
#include "i18n/i18n.hpp"
#include "i18n/system_error.hpp"
#include "refresh/folder_watch.hpp"
#include "refresh/live_listing.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include <morv_ui/context_menu.hpp>
#include <morv_ui/layout.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>
#include <morv_ui/user_dirs.hpp>

using namespace file_explorer;
using file_explorer::folder::SortKey;
using file_explorer::refresh::refresh_interval;
using file_explorer::refresh::WatchNotice;
using namespace std::chrono_literals;
using test_support::ScopedEnv;
using test_support::TempDir;
using test_support::write_file;

namespace {

// A root widget over a fresh folder, with a manual clock and its own configuration folder.
struct Fixture {
    TempDir tmp;
    std::shared_ptr<morv_base::ManualClock> clock = std::make_shared<morv_base::ManualClock>();
    std::unique_ptr<ScopedEnv> roots;
    std::unique_ptr<FileExplorerWidget> widget;

    explicit Fixture(std::initializer_list<const char*> files = {}, ListingSetup listing = {}) {
        std::filesystem::create_directories(tmp / "start");
        for (const char* f : files)
            write_file(tmp / "start" / f, "x");
        roots = std::make_unique<ScopedEnv>("MORV_WORKSPACE_ROOTS", (tmp / "start").c_str());
        widget = std::make_unique<FileExplorerWidget>(
            tmp / "config", tmp / "home", morv_ui::UserDirs(), clock, std::move(listing));
    }
    FileExplorerWidget& w() { return *widget; }
    // One layout pass at 800 x 600, as the window loop runs it.
    void layout() {
        morv_ui::LayoutTree tree;
        auto text = morv_ui::TextRenderer::fixed_advance();
        morv_ui::Theme theme = morv_ui::Theme::dark();
        morv_ui::LayoutContext ctx{1.0f, text.get(), &theme};
        auto root = widget->build_layout(tree, ctx);
        ASSERT_TRUE(tree.compute_layout(root, {morv_ui::AvailableSpace::definite(800),
                                               morv_ui::AvailableSpace::definite(600)}));
        widget->apply_layout(tree, root, {0, 0});
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : widget->entries())
            out.push_back(e.name);
        return out;
    }
};

// Syncs until `done` answers true, with the window's clock standing still (so no tick of the
// schedule is due), for at most 5 s of real time.
template <typename Done> bool sync_until(FileExplorerWidget& w, morv_ui::State& state, Done done) {
    for (int i = 0; i < 500; ++i) {
        w.sync(state);
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

} // namespace

TEST(RootWidget, StartsAtTheStartFolderSortedByName) {
    Fixture f({"b.txt", "A.txt", ".hidden"});
    EXPECT_EQ(f.w().current_folder(), f.tmp / "start");
    EXPECT_EQ(f.names(), (std::vector<std::string>{"A.txt", "b.txt"}));
    EXPECT_FALSE(f.w().status_message());
}

TEST(RootWidget, RefreshIntervalGrowsWithTheFolder) {
    struct Case {
        size_t count;
        std::chrono::milliseconds interval;
    } cases[] = {{0, 750ms},      {511, 750ms},     {512, 3000ms},    {4095, 3000ms},
                 {4096, 12000ms}, {19999, 12000ms}, {20000, 30000ms}, {1000000, 30000ms}};
    for (const auto& c : cases)
        EXPECT_EQ(refresh_interval(c.count), c.interval) << c.count;
}

TEST(RootWidget, UnwatchedSyncRelistsOnScheduleAndOnlyMarksChanges) {
    ListingSetup unwatched; // as where the folder can't be watched
    unwatched.watch = false;
    Fixture f({"a.txt"}, unwatched);
    ASSERT_FALSE(f.w().folder_watched());
    morv_ui::State state(f.clock);
    f.layout();
    f.w().take_structure_dirty();
    // Not due yet: a new file is not seen.
    write_file(f.tmp / "start" / "b.txt");
    f.clock->advance(700ms);
    f.w().sync(state);
    EXPECT_EQ(f.w().entries().size(), 1u);
    f.clock->advance(100ms);
    f.w().sync(state);
    EXPECT_EQ(f.w().entries().size(), 2u);
    EXPECT_TRUE(f.w().take_structure_dirty());
    f.layout();
    f.w().take_structure_dirty();
    // An unchanged folder re-listed does not ask for a new layout.
    f.clock->advance(1s);
    f.w().sync(state);
    EXPECT_FALSE(f.w().take_structure_dirty());
    EXPECT_EQ(f.w().next_refresh(), f.clock->now() + 750ms);
}

TEST(RootWidget, AChangeShowsAtOnceAndQuietTicksListNothing) {
    Fixture f({"a.txt"});
    morv_ui::State state(f.clock);
    f.layout();
    f.w().take_structure_dirty();
    ASSERT_TRUE(f.w().folder_watched());
    // Ticks in the first second list nothing more: the folder was just listed.
    const auto listed = f.w().listing_count();
    f.clock->advance(750ms);
    f.w().sync(state);
    f.clock->advance(300ms);
    f.w().sync(state);
    EXPECT_EQ(f.w().listing_count(), listed);
    EXPECT_FALSE(f.w().take_structure_dirty());

    // A file made on disk shows without any tick.
    write_file(f.tmp / "start" / "b.txt", "x");
    EXPECT_TRUE(sync_until(f.w(), state, [&] { return f.w().entries().size() == 2; }));
    EXPECT_TRUE(f.w().take_structure_dirty());
    EXPECT_EQ(f.names(), (std::vector<std::string>{"a.txt", "b.txt"}));

    // Once its notices are taken, ticks list nothing until the next change.
    std::this_thread::sleep_for(100ms);
    f.w().sync(state);
    f.w().take_structure_dirty();
    const auto after = f.w().listing_count();
    for (int i = 0; i < 3; ++i) {
        f.clock->advance(1s);
        f.w().sync(state);
    }
    EXPECT_EQ(f.w().listing_count(), after);
    EXPECT_FALSE(f.w().take_structure_dirty());
    std::filesystem::remove(f.tmp / "start" / "a.txt");
    EXPECT_TRUE(sync_until(f.w(), state, [&] { return f.w().entries().size() == 1; }));
}

TEST(RootWidget, LostNoticesListAtOnceThenTheScheduleTakesOver) {
    Fixture f({"a.txt"});
    morv_ui::State state(f.clock);
    ASSERT_TRUE(f.w().folder_watched());
    const auto listed = f.w().listing_count();
    // The kernel's queue overflowed: changes may have been lost.
    f.w().live_listing().watch()->note(WatchNotice{WatchNotice::kOverflow});
    f.w().sync(state);
    EXPECT_EQ(f.w().listing_count(), listed + 1); // at once, without a tick
    EXPECT_FALSE(f.w().folder_watched());
    // From now on this folder is listed on the schedule, changed or not.
    f.clock->advance(750ms);
    f.w().sync(state);
    EXPECT_EQ(f.w().listing_count(), listed + 2);
    // Loading the folder again watches it again.
    f.w().reload();
    EXPECT_TRUE(f.w().folder_watched());
}

TEST(RootWidget, NamedChangesAreReadAloneKeepingTheSelectionAndLostOnesListAll) {
    Fixture f({"b.txt", "d.txt"});
    morv_ui::State state(f.clock);
    ASSERT_TRUE(f.w().folder_watched());
    f.w().run_command(cmd::Click{1}); // d.txt
    const auto listed = f.w().listing_count();
    const auto start = f.tmp / "start";
    write_file(start / "a.txt", "x"); // sorts before the selected entry
    write_file(start / ".hidden", "x");
    std::filesystem::rename(start / "b.txt", start / "c.txt");
    const std::vector<std::string> expected{"a.txt", "c.txt", "d.txt"};
    ASSERT_TRUE(sync_until(f.w(), state, [&] { return f.names() == expected; }));
    EXPECT_EQ(f.w().listing_count(), listed); // the folder itself was not listed again
    EXPECT_EQ(f.w().selection().selected(), std::vector<size_t>{2});
    EXPECT_EQ(f.w().selection().cursor(), std::optional<size_t>(2));

    // Notices lost: the whole folder is listed, and shows what no notice named.
    write_file(start / "e.txt", "x");
    f.w().live_listing().watch()->note(WatchNotice{WatchNotice::kOverflow});
    ASSERT_TRUE(sync_until(f.w(), state, [&] { return f.w().entries().size() == 4; }));
    EXPECT_EQ(f.w().listing_count(), listed + 1);
    EXPECT_FALSE(f.w().folder_watched());
    EXPECT_EQ(f.names(), (std::vector<std::string>{"a.txt", "c.txt", "d.txt", "e.txt"}));
    EXPECT_EQ(f.w().selection().selected(), std::vector<size_t>{2});
}

// A file written to many times (a download, a log) is read again once for all its writes, a
// moment after the first, and shows its last size; an item made meanwhile shows at once.
TEST(RootWidget, WritesToAnItemAreGatheredIntoOnePatchWhileANewItemShowsAtOnce) {
    Fixture f({"log.txt"});
    morv_ui::State state(f.clock);
    ASSERT_TRUE(f.w().folder_watched());
    auto shown_size = [&](std::string_view name) -> std::optional<uint64_t> {
        for (const auto& e : f.w().entries()) {
            if (e.name == name) {
                return e.size;
            }
        }
        return std::nullopt;
    };
    ASSERT_EQ(shown_size("log.txt"), 1u);
    const auto patches = f.w().live_listing().patch_count();
    const auto listings = f.w().listing_count();
    {
        const int fd = ::open((f.tmp / "start" / "log.txt").c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        for (int i = 0; i < 50; ++i) {
            ASSERT_EQ(::write(fd, "y", 1), 1);
        }
        ::close(fd);
    }
    // The notices of all the writes reach the watch; the window takes them and reads nothing yet.
    std::this_thread::sleep_for(100ms);
    f.w().sync(state);
    EXPECT_EQ(shown_size("log.txt"), 1u);
    EXPECT_EQ(f.w().live_listing().patch_count(), patches);

    // A new item is not gathered: it shows at once, and carries the writes read with it.
    write_file(f.tmp / "start" / "made.txt", "x");
    ASSERT_TRUE(sync_until(f.w(), state, [&] { return shown_size("made.txt").has_value(); }));
    EXPECT_EQ(f.w().live_listing().patch_count(), patches + 1);
    EXPECT_EQ(shown_size("log.txt"), 51u);

    // Writes alone: one patch for all of them, with the last size.
    {
        const int fd = ::open((f.tmp / "start" / "log.txt").c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        for (int i = 0; i < 50; ++i) {
            ASSERT_EQ(::write(fd, "z", 1), 1);
        }
        ::close(fd);
    }
    ASSERT_TRUE(sync_until(f.w(), state, [&] { return shown_size("log.txt") == 101u; }));
    EXPECT_EQ(f.w().live_listing().patch_count(), patches + 2);
    EXPECT_EQ(f.w().listing_count(), listings); // the folder itself was not listed again
}

// A door the listing thread waits at until the test opens it; it notes when it is reached.
class Gate {
public:
    void pass() {
        std::unique_lock lock(mutex_);
        reached_ = true;
        cv_.notify_all();
        cv_.wait(lock, [&] { return open_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        cv_.notify_all();
    }
    bool wait_reached() {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, 5s, [&] { return reached_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool reached_ = false, open_ = false;
};

TEST(RootWidget, AListingOfAFolderLeftMeanwhileIsNeverShown) {
    Gate gate_a, gate_b;
    // Listed on a thread of its own, as the window does.
    ListingSetup gated(ListingThread::Worker);
    gated.lister = [&](const std::filesystem::path& p) {
        if (p.filename() == "a") {
            gate_a.pass();
        } else if (p.filename() == "b") {
            gate_b.pass();
        }
        return list_folder_or_archive(p);
    };
    Fixture f({}, std::move(gated));
    for (const char* name : {"a/only-in-a", "b/first", "b/second"}) {
        write_file(f.tmp / name, "x");
    }
    morv_ui::State state(f.clock);
    f.w().navigate_to(f.tmp / "a");
    ASSERT_TRUE(gate_a.wait_reached());
    EXPECT_TRUE(f.w().is_loading()); // the placeholder shows while the folder is listed
    EXPECT_TRUE(f.w().entries().empty());
    f.w().navigate_to(f.tmp / "b");
    // a's listing ends after the window moved on to b: it is taken and dropped.
    gate_a.open();
    ASSERT_TRUE(gate_b.wait_reached());
    f.w().sync(state);
    EXPECT_EQ(f.w().current_folder(), f.tmp / "b");
    EXPECT_TRUE(f.w().is_loading());
    EXPECT_TRUE(f.w().entries().empty());
    gate_b.open();
    EXPECT_TRUE(sync_until(f.w(), state, [&] { return !f.w().is_loading(); }));
    EXPECT_EQ(f.names(), (std::vector<std::string>{"first", "second"}));
}

// A folder asked for on the command line is the only folder listed: the start folder is not
// listed first.
TEST(RootWidget, AFolderAskedForAtTheStartIsTheOnlyOneListed) {
    TempDir tmp;
    write_file(tmp / "start" / "a.txt", "x");
    write_file(tmp / "asked" / "b.txt", "x");
    ScopedEnv roots("MORV_WORKSPACE_ROOTS", (tmp / "start").c_str());
    std::vector<std::filesystem::path> listed;
    ListingSetup counted;
    counted.lister = [&](const std::filesystem::path& p) {
        listed.push_back(p);
        return list_folder_or_archive(p);
    };
    FileExplorerWidget w(tmp / "config", tmp / "home", morv_ui::UserDirs(),
                         std::make_shared<morv_base::ManualClock>(), std::move(counted),
                         tmp / "asked");
    EXPECT_EQ(w.current_folder(), tmp / "asked");
    EXPECT_EQ(listed, std::vector<std::filesystem::path>{tmp / "asked"});
    ASSERT_EQ(w.entries().size(), 1u);
    EXPECT_EQ(w.entries()[0].name, "b.txt");
    EXPECT_TRUE(w.back_history().empty());
}

TEST(RootWidget, RefreshDuringRenameDoesNotRelist) {
    Fixture f({"a.txt"});
    morv_ui::State state(f.clock);
    f.w().run_command(cmd::ContextSelect{0});
    f.w().run_command(cmd::BeginRename{});
    ASSERT_EQ(f.w().rename_target(), std::optional<size_t>(0));
    write_file(f.tmp / "start" / "0-first.txt");
    f.clock->advance(1s);
    const auto before = f.w().next_refresh();
    f.w().sync(state);
    EXPECT_EQ(f.w().entries().size(), 1u);
    EXPECT_GT(f.w().next_refresh(), before); // the schedule still moves on
    // Leaving the folder ends the rename, so it can never apply to another entry.
    f.w().run_command(cmd::Refresh{});
    EXPECT_FALSE(f.w().rename_target());
    EXPECT_EQ(f.w().entries().size(), 2u);
}

TEST(RootWidget, TakeStructureDirtyClearsEverySource) {
    Fixture f;
    morv_ui::LayoutTree tree;
    auto text = morv_ui::TextRenderer::fixed_advance();
    morv_ui::Theme theme = morv_ui::Theme::dark();
    morv_ui::LayoutContext ctx{1.0f, text.get(), &theme};
    f.w().build_layout(tree, ctx);
    f.w().mark_structure_dirty();
    EXPECT_TRUE(f.w().take_structure_dirty());
    EXPECT_FALSE(f.w().take_structure_dirty());
}

TEST(RootWidget, HistoryBackTwiceThenNavigate) {
    Fixture f;
    for (const char* d : {"A", "B", "C", "D"})
        std::filesystem::create_directories(f.tmp / d);
    f.w().navigate_to(f.tmp / "A");
    f.w().navigate_to(f.tmp / "B");
    f.w().navigate_to(f.tmp / "C");
    f.w().run_command(cmd::GoBack{});
    f.w().run_command(cmd::GoBack{});
    EXPECT_EQ(f.w().current_folder(), f.tmp / "A");
    f.w().run_command(cmd::Navigate{f.tmp / "D"});
    EXPECT_EQ(f.w().back_history(),
              (std::vector<std::filesystem::path>{f.tmp / "start", f.tmp / "A"}));
    EXPECT_TRUE(f.w().forward_history().empty());
    // Navigating to the current folder only reloads it.
    f.w().run_command(cmd::Navigate{f.tmp / "D"});
    EXPECT_EQ(f.w().back_history().size(), 2u);
    f.w().run_command(cmd::GoBack{});
    f.w().run_command(cmd::GoForward{});
    EXPECT_EQ(f.w().current_folder(), f.tmp / "D");
}

TEST(RootWidget, MissingFolderGivesTheLoadError) {
    Fixture f;
    f.w().navigate_to(f.tmp / "missing");
    EXPECT_TRUE(f.w().entries().empty());
    ASSERT_TRUE(f.w().load_error());
    // The system's reason reaches the user inside the message.
    EXPECT_NE(f.w().load_error()->find(i18n::system_error_text(ENOENT)), std::string::npos);
    EXPECT_EQ(f.w().current_folder(), f.tmp / "missing");
}

TEST(RootWidget, ClicksSelectAndDoubleClicksOpen) {
    Fixture f;
    for (const char* d : {"a", "b", "c"})
        std::filesystem::create_directories(f.tmp / "start" / d);
    f.w().reload();
    f.w().set_multi_click_interval(400ms);
    // Two quick clicks on 1 open it.
    f.w().run_command(cmd::Click{1});
    EXPECT_TRUE(f.w().selection().is_selected(1));
    f.clock->advance(100ms);
    f.w().run_command(cmd::Click{1});
    EXPECT_EQ(f.w().current_folder(), f.tmp / "start" / "b");

    f.w().go_back();
    // A click on 0 then on 1 selects 1 and opens nothing; a slow second click only selects.
    f.w().run_command(cmd::Click{0});
    f.clock->advance(50ms);
    f.w().run_command(cmd::Click{1});
    EXPECT_EQ(f.w().current_folder(), f.tmp / "start");
    EXPECT_EQ(f.w().selection().selected(), std::vector<size_t>{1});
    f.clock->advance(400ms);
    f.w().run_command(cmd::Click{1});
    EXPECT_EQ(f.w().current_folder(), f.tmp / "start");
    // Toggle and extend clicks only change the selection.
    f.w().run_command(cmd::Click{2, true, false});
    EXPECT_EQ(f.w().selection().selected(), (std::vector<size_t>{1, 2}));
    f.w().run_command(cmd::Click{2, true, false});
    EXPECT_EQ(f.w().current_folder(), f.tmp / "start");
}

TEST(RootWidget, SortByColumnTable) {
    Fixture f({"a", "b"});
    struct Step {
        uint8_t column;
        bool result;
        uint8_t sort_column;
        bool descending;
    } steps[] = {
        {2, true, 1, false}, // size, ascending
        {2, true, 1, true},  // same column flips
        {3, true, 2, true},  // another column keeps the direction
        {1, true, 0, true},  {1, true, 0, false}, {0, false, 0, false}, {4, false, 0, false},
    };
    for (const auto& s : steps) {
        EXPECT_EQ(f.w().run_command(cmd::SortByColumn{s.column}), s.result) << int(s.column);
        EXPECT_EQ(f.w().sort_column(), s.sort_column) << int(s.column);
        EXPECT_EQ(f.w().descending(), s.descending) << int(s.column);
    }
}

TEST(RootWidget, ToggleHiddenListsDotFilesAtOnce) {
    Fixture f({".profile", "visible"});
    EXPECT_EQ(f.names(), std::vector<std::string>{"visible"});
    f.w().run_command(cmd::ToggleHidden{});
    EXPECT_EQ(f.names(), (std::vector<std::string>{".profile", "visible"}));
}

TEST(RootWidget, ZoomIsClampedAndSaved) {
    Fixture f;
    for (int i = 0; i < 10; ++i)
        f.w().run_command(cmd::ZoomIn{});
    EXPECT_EQ(f.w().zoom_step(), 6);
    EXPECT_EQ(test_support::read_file(f.tmp / "config" / "zoom"), "6");
    std::filesystem::remove(f.tmp / "config" / "zoom");
    f.w().run_command(cmd::ZoomIn{}); // already at 6: the file is not rewritten
    EXPECT_FALSE(std::filesystem::exists(f.tmp / "config" / "zoom"));
    f.w().run_command(cmd::ZoomOut{});
    EXPECT_EQ(test_support::read_file(f.tmp / "config" / "zoom"), "5");
}

TEST(RootWidget, ZoomFileParsing) {
    TempDir tmp;
    struct Case {
        const char* text;
        int32_t step;
    } cases[] = {{"+3", 3},   {"-9", -2}, {"12", 6},  {"3.5", 0}, {"99999999999", 0},
                 {" 4\n", 4}, {"", 0},    {"+-1", 0}, {"-1", -1}};
    for (const auto& c : cases) {
        write_file(tmp / "zoom", c.text);
        EXPECT_EQ(load_zoom(tmp.path()), c.step) << c.text;
    }
    EXPECT_EQ(load_zoom(tmp / "missing"), 0);
    save_zoom(tmp.path(), 7);
    EXPECT_EQ(test_support::read_file(tmp / "zoom"), "6");
    save_zoom(tmp.path(), -1);
    EXPECT_EQ(test_support::read_file(tmp / "zoom"), "-1");
}

// A zoom file someone replaced with a pipe or a link to an endless device: the start goes on
// at once with the default step and says why in one line; a link to a real file is read.
TEST(RootWidget, ZoomFileThatIsNoFileGivesTheDefault) {
    TempDir tmp;
    std::vector<std::string> lines;
    morv_ui::diag::set_sink(
        [](std::string_view line, void* out) {
            static_cast<std::vector<std::string>*>(out)->emplace_back(line);
        },
        &lines);
    write_file(tmp / "real-zoom", "3");
    std::filesystem::create_symlink(tmp / "real-zoom", tmp / "zoom");
    EXPECT_EQ(load_zoom(tmp.path()), 3);
    EXPECT_TRUE(lines.empty());

    std::filesystem::remove(tmp / "zoom");
    ASSERT_EQ(::mkfifo((tmp / "zoom").c_str(), 0600), 0);
    EXPECT_EQ(load_zoom(tmp.path()), 0); // no writer: it must not wait for one
    save_zoom(tmp.path(), 2);            // nor is the pipe replaced by a file
    struct stat st {};
    ASSERT_EQ(::lstat((tmp / "zoom").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    std::filesystem::remove(tmp / "zoom");
    std::filesystem::create_symlink("/dev/zero", tmp / "zoom");
    EXPECT_EQ(load_zoom(tmp.path()), 0);
    morv_ui::diag::set_sink(nullptr, nullptr);
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_NE(line.find("zoom not read"), std::string::npos) << line;
        EXPECT_NE(line.find("not a regular file"), std::string::npos) << line;
    }
}

TEST(RootWidget, StatusMessageKeeps512Characters) {
    Fixture f;
    std::string long_text;
    for (int i = 0; i < 600; ++i)
        long_text += "\xC3\xA4"; // two bytes, one character
    f.w().take_structure_dirty();
    f.w().set_status_message(long_text);
    EXPECT_EQ(f.w().status_message()->size(), 1024u);
    EXPECT_TRUE(f.w().take_structure_dirty());
}

TEST(RootWidget, DrainRunsInPushOrderAndLaterPushesWait) {
    Fixture f;
    std::filesystem::create_directories(f.tmp / "A");
    EXPECT_FALSE(f.w().drain_commands());
    f.w().command_queue().push(cmd::Navigate{f.tmp / "A"});
    f.w().command_queue().push(cmd::GoBack{});
    EXPECT_TRUE(f.w().drain_commands());
    EXPECT_EQ(f.w().current_folder(), f.tmp / "start");
    EXPECT_EQ(f.w().forward_history(), std::vector<std::filesystem::path>{f.tmp / "A"});
}

TEST(RootWidget, ShortcutsPanelHidesChildren) {
    Fixture f;
    EXPECT_EQ(f.w().children().size(), 4u); // toolbar, shell, context menu, submenu
    EXPECT_FALSE(f.w().is_focusable());
    f.w().run_command(cmd::ShowShortcuts{});
    ASSERT_TRUE(f.w().modal_panel());
    EXPECT_EQ(f.w().modal_panel()->lines.size(), 13u);
    EXPECT_EQ(f.w().modal_panel()->lines[10], i18n::message("files-shortcuts-search"));
    EXPECT_EQ(f.w().modal_panel()->lines[11], i18n::message("files-shortcuts-focus"));
    EXPECT_TRUE(f.w().children().empty());
    EXPECT_TRUE(f.w().is_focusable());
    EXPECT_FALSE(f.w().take_control_invocation());
}

TEST(Placeholders, TextsShortenPathsAndErrors) {
    EXPECT_EQ(shorten_front(std::string(36, 'a'), 36), std::string(36, 'a'));
    EXPECT_EQ(shorten_front(std::string(37, 'a'), 36), "\xE2\x80\xA6" + std::string(35, 'a'));
    auto loading = placeholder_texts("/x", true, std::string("stale: error"));
    ASSERT_TRUE(loading);
    EXPECT_FALSE(loading->error); // a running listing hides a stored error
    EXPECT_FALSE(placeholder_texts("/x", false, std::nullopt));
    auto with_error = [](std::string reason) {
        return placeholder_texts("/x", false, "prefix: " + reason)->detail;
    };
    const std::string r26(26, 'r'), r27(27, 'r');
    EXPECT_NE(with_error(r26).find(r26), std::string::npos);
    EXPECT_NE(with_error(r27).find(std::string(25, 'r') + "\xE2\x80\xA6"), std::string::npos);
    EXPECT_EQ(with_error(r27).find(std::string(26, 'r')), std::string::npos);
    EXPECT_EQ(with_error(r26).find("prefix"), std::string::npos);
}

TEST(RootWidget, LayoutFillsTheWindow) {
    Fixture f;
    f.w().take_structure_dirty();
    morv_ui::LayoutTree tree;
    auto text = morv_ui::TextRenderer::fixed_advance();
    morv_ui::Theme theme = morv_ui::Theme::dark();
    morv_ui::Scene scene;
    morv_ui::LayoutContext lctx{1.0f, text.get(), &theme};
    auto root = f.w().build_layout(tree, lctx);
    ASSERT_TRUE(tree.compute_layout(
        root, {morv_ui::AvailableSpace::definite(800), morv_ui::AvailableSpace::definite(600)}));
    f.w().apply_layout(tree, root, {0, 0});
    EXPECT_EQ(f.w().widget_bounds().width(), 800);
    EXPECT_EQ(f.w().content_rect().bottom, 600);
}

TEST(RootWidget, SortMenuMarksTheCurrentKeyAndDirection) {
    Fixture f({"a"});
    f.layout();
    f.w().run_command(cmd::SetSortKey{SortKey::Size});
    f.w().run_command(cmd::ShowSortMenu{});
    const auto& menu = f.w().context_menu();
    ASSERT_TRUE(menu.is_open());
    ASSERT_EQ(menu.items().size(), 7u);
    std::vector<std::optional<bool>> checks;
    for (const auto& item : menu.items())
        checks.push_back(item.separator ? std::nullopt : item.checked());
    EXPECT_EQ(checks, (std::vector<std::optional<bool>>{false, true, false, false, std::nullopt,
                                                        true, false}));
    // Choosing "descending" pushes its command; the next drain runs it.
    const_cast<morv_ui::ContextMenu&>(menu).activate(6);
    EXPECT_TRUE(f.w().drain_commands());
    EXPECT_TRUE(f.w().descending());
    EXPECT_EQ(f.w().sort_column(), 1);
}

TEST(RootWidget, RelistingKeepsSelectionAnchoredOnTheFocusAndForgetsTheLastClick) {
    Fixture f;
    for (const char* d : {"b", "c", "d"})
        std::filesystem::create_directories(f.tmp / "start" / d);
    f.w().reload();
    f.w().set_multi_click_interval(400ms);
    morv_ui::State state(f.clock);
    f.w().run_command(cmd::Click{2});
    f.w().run_command(cmd::Click{0, false, true}); // b..d, cursor on b
    // A new entry sorts first: every index moves by one.
    std::filesystem::create_directories(f.tmp / "start" / "a");
    ASSERT_TRUE(sync_until(f.w(), state, [&] { return f.w().entries().size() == 4; }));
    EXPECT_EQ(f.w().selection().selected(), (std::vector<size_t>{1, 2, 3}));
    EXPECT_EQ(f.w().selection().cursor(), std::optional<size_t>(1));
    // The extend anchor stays on its own entry (d), which moved down one row too.
    EXPECT_EQ(f.w().selection().anchor(), std::optional<size_t>(3));

    // A click just before a re-listing and one just after on the same index are two entries.
    f.w().run_command(cmd::Click{1});
    std::filesystem::create_directories(f.tmp / "start" / "0");
    ASSERT_TRUE(sync_until(f.w(), state, [&] { return f.w().entries().size() == 5; }));
    f.w().set_multi_click_interval(10s);
    f.w().run_command(cmd::Click{1});
    EXPECT_EQ(f.w().current_folder(), f.tmp / "start");
}

TEST(RootWidget, OutOfRangeClicksChangeNothing) {
    Fixture f({"a", "b"});
    f.w().run_command(cmd::Click{0});
    EXPECT_FALSE(f.w().run_command(cmd::Click{7}));
    EXPECT_FALSE(f.w().run_command(cmd::Click{7, true, false}));
    EXPECT_FALSE(f.w().run_command(cmd::ContextSelect{9}));
    EXPECT_EQ(f.w().selection().selected(), std::vector<size_t>{0});
}
