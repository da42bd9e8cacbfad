// The window's Trash beside the trash folders of other volumes: while a mounted volume never
// answers (a FUSE or network mount whose server is gone) the Trash place is listed on the
// window's listing thread, and Empty Trash counts and empties the home trash, leaving that
// volume out; a volume trash's own folders are never moved to the trash; and a volume's trash
// opened by its path (also through a link or a bind mount) has the Trash place's rules.
#include "private_mounts.hpp"
#include "root_fixture.hpp"
#include "unanswering_volume.hpp"

#include "actions/addresses.hpp"
#include "fileops/fileops.hpp"

#include <morv_ui/context_menu.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <thread>

using namespace root_test;
using namespace file_explorer;
using namespace std::chrono_literals;

TEST(TrashVolumes, TheTrashIsListedCountedAndEmptiedWhileAVolumeDoesNotAnswer) {
    TempDir tmp;
    ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").c_str()};
    ScopedEnv roots{"MORV_WORKSPACE_ROOTS", (tmp / "start").c_str()};
    test_support::TestMountTable mounts{tmp / "mounts"};
    const fs::path dead = tmp / "dead";
    fs::create_directories(dead / (".Trash-" + std::to_string(::getuid())) / "files");
    test_support::UnansweringVolume unanswering(dead);
    mounts.add_volume(dead);
    fs::create_directories(tmp / "start");
    write_file(tmp / "start" / "a.txt", "a");
    ASSERT_TRUE(fileops::move_to_trash({tmp / "start" / "a.txt"}));

    auto clock = std::make_shared<morv_base::ManualClock>();
    FileExplorerWidget w(tmp / "config", tmp / "home", morv_ui::UserDirs(), clock,
                         ListingSetup(ListingThread::Worker));
    morv_ui::State state(clock);
    const fs::path trash = tmp / "data" / "Trash" / "files";
    w.run_command(cmd::Navigate{trash});
    for (int i = 0; i < 500 && (w.is_loading() || w.current_folder() != trash); ++i) {
        w.sync(state);
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(w.is_loading());
    ASSERT_EQ(w.entries().size(), 1u);
    EXPECT_EQ(w.entries()[0].name, "a.txt");

    w.run_command(cmd::ConfirmEmptyTrash{});
    ASSERT_TRUE(w.modal_panel());
    EXPECT_EQ(w.modal_panel()->summary, msg("files-empty-trash-summary", {{"count", 1}}));
    w.run_command(cmd::EmptyTrash{});
    // The window empties the trash off its thread; the outcome arrives at a later sync.
    for (int i = 0; i < 500 && w.trash_work_running(); ++i) {
        w.sync(state);
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_FALSE(w.trash_work_running());
    EXPECT_EQ(w.status_message().value_or(""), msg("files-emptied-trash", {{"count", 1}}));
    EXPECT_TRUE(disk_names(trash).empty());
}

// Delete on a volume trash's own "info" folder (or "files", or a record in "info") in the
// window: refused with the reason, and the trash keeps every record.
TEST(TrashVolumes, MoveToTrashRefusesATrashsOwnFolders) {
    RootFixture f;
    const fs::path volume = f.tmp / "volume";
    const fs::path trash = volume / (".Trash-" + std::to_string(::getuid()));
    fs::create_directories(trash / "files");
    fs::create_directories(trash / "info");
    write_file(trash / "files" / "x.txt", "x");
    write_file(trash / "info" / "x.txt.trashinfo", "[Trash Info]\nPath=x.txt\n");
    f.mounts.add_volume(volume);
    for (const fs::path& part :
         {trash / "info", trash / "files", trash / "info" / "x.txt.trashinfo"}) {
        f.w().run_command(cmd::Navigate{part.parent_path()});
        f.select({part.filename().native()});
        f.w().run_command(cmd::TrashSelection{});
        const std::string reason =
            msg("files-trash-own-part", {{"path", fs::canonical(part).native()}});
        EXPECT_EQ(f.status(), msg("files-delete-failed", {{"error", reason}})) << part;
        EXPECT_TRUE(fs::exists(part)) << part;
    }
}

namespace {

using Answer = std::expected<bool, std::string>;
const std::string kNoNewItems = "items can only be moved to the Trash, not copied or created there";
const std::string kItemsStay = "items in the Trash can only be taken out by restoring them";
const std::string kMoveInside = "items can't be moved into the Trash's folders; use Move to Trash";
const std::string kTrashedAlready =
    "Use the separately confirmed permanent-delete action for items already in Trash";

// How the user got to a volume's trash: typed in the path bar, given on the command line,
// through a link of their own, or through a bind mount of the trash folder elsewhere (which
// looks like the top of a volume of its own).
enum class Route { PathBar, CommandLine, Link, BindMount };

std::string route_name(Route route) {
    return route == Route::PathBar       ? "the path bar"
           : route == Route::CommandLine ? "the command line"
           : route == Route::Link        ? "a link"
                                         : "a bind mount";
}

// The routes that need nothing of the system; a bind mount needs mounts of the test's own.
constexpr Route kPlainRoutes[] = {Route::PathBar, Route::CommandLine, Route::Link};

// A volume's own trash (".Trash-<uid>" on a volume of the mount table) holding v.txt and the
// folder dir with their records, shown by `route`; a.txt in the start folder beside a link to
// the trash's files folder, and a template to make new files from.
struct VolumeTrashShown : RootFixture {
    ScopedEnv templates{"XDG_TEMPLATES_DIR", (tmp / "Templates").c_str()};
    fs::path volume = tmp / "volume";
    fs::path root = volume / (".Trash-" + std::to_string(::getuid()));
    fs::path shown;
    // The trash folder bound elsewhere (the bind mount's route), let go before the folders go.
    struct Bound {
        fs::path at;
        std::string failure = "not bound";
        ~Bound() {
            if (failure.empty()) {
                ::umount2(at.c_str(), MNT_DETACH);
            }
        }
    } bound{tmp / "bound"};

    explicit VolumeTrashShown(Route route) : RootFixture({"a.txt"}) {
        fs::create_directories(files() / "dir");
        fs::create_directories(root / "info");
        write_file(files() / "v.txt", "v");
        write_file(root / "info" / "v.txt.trashinfo",
                   "[Trash Info]\nPath=docs/v.txt\nDeletionDate=2024-01-02T03:04:05\n");
        write_file(root / "info" / "dir.trashinfo",
                   "[Trash Info]\nPath=docs/dir\nDeletionDate=2024-01-02T03:04:05\n");
        mounts.add_volume(volume);
        write_file(tmp / "Templates" / "Note.txt", "note");
        fs::create_directory_symlink(files(), start() / "to-trash");
        shown = route == Route::Link ? start() / "to-trash" : files();
        if (route == Route::BindMount) {
            fs::create_directory(bound.at);
            bound.failure = private_mounts::bind(root, bound.at);
            EXPECT_EQ(bound.failure, "");
            mounts.add_bind(bound.at, volume, "/" + root.filename().native());
            shown = bound.at / "files";
        }
        if (route == Route::CommandLine) {
            widget = std::make_unique<FileExplorerWidget>(
                tmp / "config", tmp / "home", morv_ui::UserDirs(), clock, ListingSetup(), shown);
        } else {
            widget->run_command(cmd::Navigate{shown});
        }
    }
    fs::path files() const { return root / "files"; }
    // The trashed entries whose records the trash still finds.
    size_t restorable() const {
        auto entries = fileops::select_trash_items({files() / "v.txt", files() / "dir"});
        return entries ? entries->size() : 0;
    }
    Answer entry_command(std::string_view word, const fs::path& item) {
        return widget->invoke_action(
            1, "files.entry-command",
            nlohmann::json(
                std::vector<std::string>{std::string(word), actions::entry_address(item)})
                .dump());
    }
};

// A volume's trash opened by its path (from the path bar, the command line, a link or a bind
// mount elsewhere) has the Trash place's rules: nothing is trashed again, pasted, dropped,
// created or renamed inside it, each refusal is told, and every item keeps its record.
void refuses_what_the_trash_refuses(Route route) {
    const struct {
        const char* what;
        std::function<Answer(VolumeTrashShown&)> run;
        std::string refusal;
        const char* status_id; // none: the program alone hears it
    } cases[] = {
        {"Move to Trash asked by a program",
         [](VolumeTrashShown& f) { return f.entry_command("trash", f.shown / "v.txt"); },
         kTrashedAlready, nullptr},
        {"a copy pasted",
         [](VolumeTrashShown& f) {
             f.w().run_command(cmd::Navigate{f.start()});
             f.select({"a.txt"});
             f.w().run_command(cmd::Copy{});
             f.w().run_command(cmd::Navigate{f.shown});
             return f.w().execute(cmd::Paste{});
         },
         kNoNewItems, "files-trash-no-new-items"},
        {"a new folder", [](VolumeTrashShown& f) { return f.w().execute(cmd::NewFolder{}); },
         kNoNewItems, "files-trash-no-new-items"},
        {"a new folder asked by a program",
         [](VolumeTrashShown& f) {
             return f.w().invoke_action(1, "files.new-folder", nlohmann::json("Reports").dump());
         },
         kNoNewItems, "files-trash-no-new-items"},
        {"a new file",
         [](VolumeTrashShown& f) {
             return f.w().execute(cmd::NewFileFromTemplate{f.tmp / "Templates" / "Note.txt"});
         },
         kNoNewItems, "files-trash-no-new-items"},
        {"the new-file menu",
         [](VolumeTrashShown& f) {
             auto answer = f.w().execute(cmd::ShowNewFileMenu{});
             EXPECT_FALSE(f.w().submenu().is_open());
             return answer;
         },
         kNoNewItems, "files-trash-no-new-items"},
        {"a trashed item renamed",
         [](VolumeTrashShown& f) {
             f.select({"v.txt"});
             return f.w().execute(cmd::BeginRename{});
         },
         kItemsStay, "files-trash-items-stay"},
        {"a plain item dropped on a trashed folder",
         [](VolumeTrashShown& f) {
             return f.w().execute(cmd::DropItems{{f.start() / "a.txt"}, f.shown / "dir"});
         },
         kMoveInside, "files-trash-move-inside"},
        {"a trashed item dropped on the trash folder",
         [](VolumeTrashShown& f) {
             return f.w().execute(cmd::DropItems{{f.shown / "v.txt"}, f.root});
         },
         kItemsStay, "files-trash-items-stay"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " through " + route_name(route));
        VolumeTrashShown f(route);
        ASSERT_EQ(f.names(), (std::vector<std::string>{"dir", "v.txt"}));
        EXPECT_EQ(c.run(f), Answer(std::unexpected(c.refusal)));
        if (c.status_id != nullptr) {
            EXPECT_EQ(f.status(), msg(c.status_id));
        }
        EXPECT_FALSE(f.w().rename_target());
        EXPECT_EQ(disk_names(f.files()), (std::set<std::string>{"dir", "v.txt"}));
        EXPECT_TRUE(fs::is_empty(f.files() / "dir"));
        EXPECT_EQ(disk_names(f.root / "info"),
                  (std::set<std::string>{"dir.trashinfo", "v.txt.trashinfo"}));
        EXPECT_EQ(disk_names(f.start()), (std::set<std::string>{"a.txt", "to-trash"}));
        EXPECT_EQ(f.restorable(), 2u);
        EXPECT_EQ(disk_names(f.root), (std::set<std::string>{"files", "info"}));
    }
}

// Shown by its path, a volume's trash lists and acts as the Trash place does: its menus are the
// Trash's (New Folder and New File unavailable, with the reason), Move to Trash asks before
// deleting for good, and Restore puts an item back where its record says.
void acts_as_the_trash(Route route) {
    SCOPED_TRACE(route_name(route));
    VolumeTrashShown f(route);
    f.lay_out(1000); // wide: the app menu repeats none of the toolbar's controls
    f.w().open_context_menu({100, 100});
    EXPECT_EQ(f.w().context_menu().items().size(), 1u);
    EXPECT_EQ(f.w().context_menu().items()[0].label, msg("files-menu-empty-trash"));
    f.w().run_command(cmd::ShowAppMenu{});
    const auto& first = f.w().context_menu().items().at(0);
    EXPECT_EQ(first.label, msg("files-menu-new-folder-not-in-trash"));
    EXPECT_FALSE(first.enabled);
    EXPECT_EQ(f.w().context_menu().items().at(1).label, msg("files-menu-new-file-not-in-trash"));

    f.select({"v.txt"});
    f.w().run_command(cmd::TrashSelection{});
    ASSERT_TRUE(f.w().modal_panel());
    EXPECT_EQ(f.w().modal_panel()->confirm, panels::ConfirmKind::PermanentDelete);
    EXPECT_EQ(disk_names(f.files()), (std::set<std::string>{"dir", "v.txt"}));
    const auto confirm = f.w().confirm_command();
    ASSERT_TRUE(confirm);
    f.w().close_panel();
    f.w().run_command(*confirm);
    EXPECT_EQ(disk_names(f.files()), std::set<std::string>{"dir"});
    EXPECT_EQ(disk_names(f.root / "info"), std::set<std::string>{"dir.trashinfo"});

    f.select({"dir"});
    f.w().run_command(cmd::RestoreFromTrash{});
    EXPECT_TRUE(fs::is_directory(f.volume / "docs" / "dir"));
    EXPECT_TRUE(disk_names(f.files()).empty());
    EXPECT_TRUE(disk_names(f.root / "info").empty());
    EXPECT_TRUE(f.names().empty());
}

} // namespace

TEST(TrashVolumes, AVolumeTrashOpenedByItsPathRefusesWhatTheTrashRefuses) {
    for (const Route route : kPlainRoutes) {
        refuses_what_the_trash_refuses(route);
    }
}

// A bind mount shows the trash folder elsewhere, on what looks like the top of a volume of its
// own: it is the trash all the same (in a child with mounts of its own, whose failures are
// told here).
TEST(TrashVolumes, AVolumeTrashBoundElsewhereRefusesWhatTheTrashRefuses) {
    RUN_WITH_PRIVATE_MOUNTS([]() -> std::string {
        refuses_what_the_trash_refuses(Route::BindMount);
        return ::testing::Test::HasFailure() ? "failed through a bind mount (see above)" : "";
    });
}

TEST(TrashVolumes, AVolumeTrashOpenedByItsPathActsAsTheTrash) {
    for (const Route route : kPlainRoutes) {
        acts_as_the_trash(route);
    }
}

TEST(TrashVolumes, AVolumeTrashBoundElsewhereActsAsTheTrash) {
    RUN_WITH_PRIVATE_MOUNTS([]() -> std::string {
        acts_as_the_trash(Route::BindMount);
        return ::testing::Test::HasFailure() ? "failed through a bind mount (see above)" : "";
    });
}
