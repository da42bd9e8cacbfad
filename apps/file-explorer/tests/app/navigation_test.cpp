// The window lists its location one way whether it starts, navigates, reloads or refreshes
// on its schedule; and commands that name an entry act on that entry, never on whatever a
// changed listing put at its row.
#include "archive_fixtures.hpp"
#include "desktop/opener.hpp"
#include "menus/open_menus.hpp"
#include "root_fixture.hpp"
#include "toolbar/toolbar.hpp"

#include <morv_ui/context.hpp>

namespace root_test {
namespace {

using namespace std::chrono_literals;
namespace cmd = file_explorer::cmd;

std::vector<std::string> entry_names(const FileExplorerWidget& w) {
    std::vector<std::string> out;
    for (const auto& e : w.entries()) {
        out.push_back(e.name);
    }
    return out;
}

struct OpenerRecorder {
    std::vector<fs::path> opened;
    OpenerRecorder() {
        file_explorer::desktop::set_document_opener([this](const fs::path& p) {
            opened.push_back(p);
            return file_explorer::desktop::DocumentOpenerAnswer::handled();
        });
    }
    ~OpenerRecorder() { file_explorer::desktop::set_document_opener({}); }
};

TEST(RootListing, StartNavigationReloadAndRefreshListAlike) {
    TempDir tmp;
    const fs::path start = tmp / "start";
    write_file(start / "visible.txt", "v");
    write_file(start / ".hidden", "h");
    write_file(start / "B.txt", "b");
    write_file(start / "pack.zip",
               archive_test::raw_zip({{"docs/readme.txt", "r"}, {".secret", "s"}, {"z.txt", "z"}}));
    fs::create_directories(start / "other");
    ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").c_str()};
    ScopedEnv roots{"MORV_WORKSPACE_ROOTS", start.c_str()};
    auto clock = std::make_shared<morv_base::ManualClock>();
    FileExplorerWidget w(tmp / "config", tmp / "home", morv_ui::UserDirs(), clock);
    morv_ui::State state(clock);

    const auto at_start = entry_names(w);
    EXPECT_EQ(at_start, (std::vector<std::string>{"other", "B.txt", "pack.zip", "visible.txt"}));
    w.run_command(cmd::Navigate{start / "other"});
    w.run_command(cmd::GoBack{});
    EXPECT_EQ(entry_names(w), at_start);
    w.run_command(cmd::Refresh{});
    EXPECT_EQ(entry_names(w), at_start);
    clock->advance(40s);
    w.sync(state);
    EXPECT_EQ(entry_names(w), at_start);

    // Inside an archive, the periodic refresh lists the archive too, not the file system.
    w.run_command(cmd::Navigate{start / "pack.zip"});
    const auto in_archive = entry_names(w);
    EXPECT_EQ(in_archive, (std::vector<std::string>{"docs", "z.txt"}));
    EXPECT_FALSE(w.load_error());
    clock->advance(40s);
    w.sync(state);
    EXPECT_EQ(entry_names(w), in_archive);
    EXPECT_FALSE(w.load_error());
    w.run_command(cmd::Refresh{});
    EXPECT_EQ(entry_names(w), in_archive);
}

// Commands made from one listing and run after another: the view's row commands carry the
// path they showed.
TEST(RootCommands, QueuedRowCommandsActOnlyOnTheirEntry) {
    struct Case {
        const char* name;
        file_explorer::commands::AppCommand command;
        bool opens_payload;
    };
    RootFixture f({"a.txt"});
    fs::create_directories(f.start() / "inner");
    write_file(f.start() / "inner" / "payload.sh", "#!/bin/sh\n");
    const fs::path seen = f.start() / "a.txt"; // what the user saw at row 0 of the old listing
    const Case cases[] = {
        {"double-click", cmd::Click{0, false, false, seen}, false},
        {"open", cmd::OpenEntry{0, seen}, false},
        {"fresh double-click", cmd::Click{0, false, false, f.start() / "inner" / "payload.sh"},
         true},
    };
    for (const auto& c : cases) {
        OpenerRecorder recorder;
        f.w().run_command(cmd::Navigate{f.start() / "inner"});
        ASSERT_EQ(f.names(), (std::vector<std::string>{"payload.sh"}));
        f.w().run_command(c.command);
        f.w().run_command(c.command);
        EXPECT_EQ(!recorder.opened.empty(), c.opens_payload) << c.name;
        EXPECT_TRUE(f.w().selection().empty() || c.opens_payload) << c.name;
        f.w().run_command(cmd::GoBack{});
    }
}

TEST(RootCommands, MenuOpenAcrossARelistingOpensTheFocusedEntry) {
    RootFixture f({"m.txt", "n.txt"});
    f.select({"n.txt"});
    const auto items = f.w().context_menu_items();
    const auto open = std::find_if(items.begin(), items.end(), [](const auto& item) {
        return item.label == msg("files-menu-open");
    });
    ASSERT_NE(open, items.end());
    ASSERT_TRUE(open->command);
    // A download lands ahead of the entry while the menu is open.
    write_file(f.start() / "a-download.bin", "x");
    f.w().run_command(cmd::Refresh{});
    OpenerRecorder recorder;
    f.w().run_command(*open->command);
    ASSERT_EQ(recorder.opened.size(), 1u);
    EXPECT_EQ(recorder.opened[0], f.start() / "n.txt");
}

TEST(RootCommands, SortThenTrashTrashesTheChosenFile) {
    RootFixture f({"a-keep.txt", "b-junk.txt"});
    f.select({"a-keep.txt"});
    f.w().run_command(cmd::FlipSortDirection{});
    EXPECT_EQ(f.names(), (std::vector<std::string>{"b-junk.txt", "a-keep.txt"}));
    f.w().run_command(cmd::TrashSelection{});
    EXPECT_TRUE(fs::exists(f.start() / "b-junk.txt"));
    EXPECT_FALSE(fs::exists(f.start() / "a-keep.txt"));
    EXPECT_TRUE(fs::exists(f.trash() / "a-keep.txt"));
}

// A place handed to the window from outside (a received share) may be a single file: the
// window opens its folder with the file selected instead of failing to list a file.
TEST(RootListing, RevealOpensAFilesFolderAndSelectsIt) {
    RootFixture f({"top.txt"});
    write_file(f.start() / "inner" / "a.txt", "a");
    write_file(f.start() / "inner" / "b.txt", "b");
    struct Case {
        const char* name;
        fs::path target;
        fs::path location;
        std::vector<fs::path> selected;
        bool listed;
    };
    const std::vector<Case> cases = {
        {"a file",
         f.start() / "inner" / "b.txt",
         f.start() / "inner",
         {f.start() / "inner" / "b.txt"},
         true},
        {"a folder", f.start() / "inner", f.start() / "inner", {}, true},
        {"a place still missing", f.start() / "mounting", f.start() / "mounting", {}, false},
        {"the root", "/", "/", {}, true},
    };
    for (const auto& c : cases) {
        f.select({"top.txt"});
        f.w().reveal(c.target);
        EXPECT_EQ(f.w().current_folder(), c.location) << c.name;
        EXPECT_EQ(f.w().selected_paths(), c.selected) << c.name;
        EXPECT_EQ(!f.w().load_error().has_value(), c.listed) << c.name;
        f.w().navigate_to(f.start());
    }
}

} // namespace
} // namespace root_test

namespace root_test {
namespace {

// A path typed in the folder shown is completed from the listing on screen, not by reading the
// folder again: a file removed from disk since is offered and one made since is not, until the
// window lists the folder again. Another folder typed is read.
TEST(RootPathBar, TheFolderShownIsCompletedFromItsListing) {
    RootFixture f({"alpha.txt", "alps.txt", "beta.txt"});
    fs::create_directories(f.start() / "inner");
    write_file(f.start() / "inner" / "alpine.txt");
    f.w().run_command(cmd::Refresh{});
    f.lay_out();
    // Primary+L, then the path typed over the location it selects.
    auto offers = [&](const fs::path& typed) {
        f.w().run_command(cmd::EditPath{});
        morv_ui::EventContext ctx;
        f.w().handle_event(morv_ui::Event::text_press(typed.native()), ctx);
        std::vector<std::string> out;
        for (const auto& s : f.w().toolbar().path_bar().autocomplete().suggestions()) {
            out.push_back(s.value);
        }
        return out;
    };
    fs::remove(f.start() / "alps.txt");
    write_file(f.start() / "alpaca.txt");
    const std::vector<std::string> listed = {(f.start() / "alpha.txt").native(),
                                             (f.start() / "alps.txt").native()};
    EXPECT_EQ(offers(f.start() / "al"), listed);
    EXPECT_EQ(offers(f.start() / "inner" / "al"),
              std::vector<std::string>{(f.start() / "inner" / "alpine.txt").native()});

    f.w().run_command(cmd::Refresh{});
    const std::vector<std::string> relisted = {(f.start() / "alpaca.txt").native(),
                                               (f.start() / "alpha.txt").native()};
    EXPECT_EQ(offers(f.start() / "alp"), relisted);
}

TEST(RootTitle, TheWindowIsTitledWithTheFolderShownAndFollowsNavigation) {
    RootFixture f;
    fs::create_directories(f.start() / "Documents" / "Reports");
    auto title = [](std::string folder) {
        return std::optional<std::string>(msg("files-window-title", {{"folder", folder}}));
    };
    f.w().navigate_to(f.start() / "Documents");
    EXPECT_EQ(f.w().window_title(), title("Documents"));
    f.w().run_command(cmd::Navigate{f.start() / "Documents" / "Reports"});
    EXPECT_EQ(f.w().window_title(), title("Reports"));
    f.w().go_up();
    EXPECT_EQ(f.w().window_title(), title("Documents"));
    // The file system's root has no name of its own: the path stands for it.
    f.w().navigate_to("/");
    EXPECT_EQ(f.w().window_title(), title("/"));
    // Never the application id.
    EXPECT_EQ(f.w().window_title()->find("io.morv"), std::string::npos);
}

} // namespace
} // namespace root_test
