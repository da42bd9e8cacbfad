// Nothing lands in a trash folder without its record, and no trashed item leaves it except by
// being restored: every route of the window and of other programs into the Trash place (paste,
// a drop on a folder row or on the Up button, new folders and files, renames) is refused, or,
// for a cut or a moved drop, trashes the items with their records so that undo and Restore work.
#include "root_fixture.hpp"

#include "actions/addresses.hpp"
#include "fileops/fileops.hpp"
#include "toolbar/toolbar.hpp"
#include "views/drag_session.hpp"

#include <morv_ui/context.hpp>

#include <nlohmann/json.hpp>

#include <thread>

using namespace root_test;
using namespace file_explorer;
using morv_ui::Event;

namespace {

using Answer = std::expected<bool, std::string>;
const std::string kNoNewItems = "items can only be moved to the Trash, not copied or created there";
const std::string kItemsStay = "items in the Trash can only be taken out by restoring them";
const std::string kNoRenames =
    "items inside a folder in the Trash can't be renamed; move them out first";

std::string json_text(std::string_view text) {
    return nlohmann::json(std::string(text)).dump();
}

// The trashed items the trash knows of (each with its record) among these paths.
size_t restorable(const std::vector<fs::path>& paths) {
    auto entries = fileops::select_trash_items(paths);
    return entries ? entries->size() : 0;
}

// A root over start/ (a.txt, b.txt) whose trash holds old.txt and the folder box, showing the
// Trash place; a template to make new files from.
struct TrashPlace : RootFixture {
    ScopedEnv templates{"XDG_TEMPLATES_DIR", (tmp / "Templates").c_str()};
    TrashPlace() : RootFixture({"a.txt", "b.txt", "old.txt"}) {
        fs::create_directories(start() / "box");
        write_file(tmp / "Templates" / "Note.txt", "note");
        EXPECT_TRUE(fileops::move_to_trash({start() / "old.txt", start() / "box"}));
        widget->run_command(cmd::Navigate{trash()});
    }
    fs::path info() const { return trash().parent_path() / "info"; }
    void send(const Event& e) {
        morv_ui::EventContext ctx;
        widget->handle_event(e, ctx);
    }
    // Drags `path` from where it is listed and releases it at `at`.
    void drag_to(const fs::path& path, morv_ui::Point at) {
        widget->run_command(cmd::ArmDrag{path, 10, 10, fs::is_directory(path)});
        send(Event::pointer_move(50, 50));
        ASSERT_TRUE(widget->pressed_drag_item());
        send(Event::pointer_move(at.x, at.y));
        send(Event::pointer_release(at.x, at.y));
    }
    morv_ui::Point up_button() {
        lay_out();
        const auto up = widget->toolbar().up_button_bounds();
        EXPECT_TRUE(up);
        return up ? morv_ui::Point{(up->left + up->right) / 2, (up->top + up->bottom) / 2}
                  : morv_ui::Point{};
    }
};

TEST(TrashGuard, CopiesNewItemsAndRenamesAreRefusedInTheTrashPlace) {
    const struct {
        const char* what;
        std::function<Answer(TrashPlace&)> run;
        std::string refusal;
        std::string status_id;
    } cases[] = {
        {"a copy pasted",
         [](TrashPlace& f) {
             f.w().run_command(cmd::Navigate{f.start()});
             f.select({"a.txt"});
             f.w().run_command(cmd::Copy{});
             f.w().run_command(cmd::Navigate{f.trash()});
             return f.w().execute(cmd::Paste{});
         },
         kNoNewItems, "files-trash-no-new-items"},
        {"a copy pasted by a program",
         [](TrashPlace& f) {
             f.w().run_command(cmd::Navigate{f.start()});
             f.select({"a.txt"});
             f.w().run_command(cmd::Copy{});
             f.w().run_command(cmd::Navigate{f.trash()});
             return f.w().invoke_action(1, "files.paste", "");
         },
         kNoNewItems, "files-trash-no-new-items"},
        {"a new folder", [](TrashPlace& f) { return f.w().execute(cmd::NewFolder{}); }, kNoNewItems,
         "files-trash-no-new-items"},
        {"a new folder asked by a program",
         [](TrashPlace& f) {
             return f.w().invoke_action(1, "files.new-folder", json_text("Reports"));
         },
         kNoNewItems, "files-trash-no-new-items"},
        {"a new file",
         [](TrashPlace& f) {
             return f.w().execute(cmd::NewFileFromTemplate{f.tmp / "Templates" / "Note.txt"});
         },
         kNoNewItems, "files-trash-no-new-items"},
        {"a new file asked by a program",
         [](TrashPlace& f) {
             return f.w().invoke_action(
                 1, "files.new-from-template",
                 json_text(actions::template_address(f.tmp / "Templates" / "Note.txt")));
         },
         kNoNewItems, "files-trash-no-new-items"},
        {"a trashed item compressed",
         [](TrashPlace& f) {
             f.select({"old.txt"});
             return f.w().execute(cmd::Compress{});
         },
         kNoNewItems, "files-trash-no-new-items"},
        {"a trashed item renamed",
         [](TrashPlace& f) {
             f.select({"old.txt"});
             return f.w().execute(cmd::BeginRename{});
         },
         kItemsStay, "files-trash-items-stay"},
        {"a trashed item renamed by a program",
         [](TrashPlace& f) {
             return f.w().invoke_action(
                 1, "files.rename",
                 nlohmann::json(std::vector<std::string>{
                                    actions::entry_address(f.trash() / "old.txt"), "new.txt"})
                     .dump());
         },
         kItemsStay, "files-trash-items-stay"},
        {"a trashed item cut, to be pasted elsewhere",
         [](TrashPlace& f) {
             f.select({"old.txt"});
             auto answer = f.w().execute(cmd::Cut{});
             EXPECT_TRUE(f.w().resource_state().clipboard_empty);
             return answer;
         },
         kItemsStay, "files-trash-items-stay"},
        {"a trashed item cut by a program",
         [](TrashPlace& f) {
             return f.w().invoke_action(
                 1, "files.entry-command",
                 nlohmann::json(
                     std::vector<std::string>{"cut", actions::entry_address(f.trash() / "old.txt")})
                     .dump());
         },
         kItemsStay, "files-trash-items-stay"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TrashPlace f;
        EXPECT_EQ(c.run(f), Answer(std::unexpected(c.refusal)));
        EXPECT_EQ(f.status(), msg(c.status_id));
        EXPECT_FALSE(f.w().rename_target());
        EXPECT_EQ(disk_names(f.trash()), (std::set<std::string>{"box", "old.txt"}));
        EXPECT_EQ(disk_names(f.info()),
                  (std::set<std::string>{"box.trashinfo", "old.txt.trashinfo"}));
        EXPECT_EQ(disk_names(f.start()), (std::set<std::string>{"a.txt", "b.txt"}));
        EXPECT_EQ(restorable({f.trash() / "old.txt", f.trash() / "box"}), 2u);
    }
}

// Inside a trashed folder the window and other programs meet the same rules: nothing is made
// or renamed there (what it holds may still be taken out), and Move to Trash says the item is
// in the trash already.
TEST(TrashGuard, InsideATrashedFolderTheWindowAndProgramsMeetTheSameRules) {
    const auto inner = [](TrashPlace& f) {
        return f.trash() / "box" / "inner.txt";
    };
    const auto already = [](std::string_view name) {
        return msg("files-trash-already-trashed", {{"name", std::string(name)}});
    };
    const struct {
        const char* what;
        std::function<Answer(TrashPlace&)> run;
        std::string refusal;
        std::string status;
    } cases[] = {
        {"F2 in the window",
         [](TrashPlace& f) {
             f.select({"inner.txt"});
             return f.w().execute(cmd::BeginRename{});
         },
         kNoRenames, msg("files-trash-no-renames")},
        {"a rename asked by a program",
         [&](TrashPlace& f) {
             return f.w().invoke_action(
                 1, "files.rename",
                 nlohmann::json(
                     std::vector<std::string>{actions::entry_address(inner(f)), "new.txt"})
                     .dump());
         },
         kNoRenames, msg("files-trash-no-renames")},
        {"a new folder", [](TrashPlace& f) { return f.w().execute(cmd::NewFolder{}); }, kNoNewItems,
         msg("files-trash-no-new-items")},
        {"a new folder asked by a program",
         [](TrashPlace& f) {
             return f.w().invoke_action(1, "files.new-folder", json_text("Reports"));
         },
         kNoNewItems, msg("files-trash-no-new-items")},
        {"Delete in the window",
         [](TrashPlace& f) {
             f.select({"inner.txt"});
             return f.w().execute(cmd::TrashSelection{});
         },
         already("inner.txt"), msg("files-delete-failed", {{"error", already("inner.txt")}})},
        {"Move to Trash asked by a program",
         [&](TrashPlace& f) {
             return f.w().invoke_action(
                 1, "files.entry-command",
                 nlohmann::json(std::vector<std::string>{"trash", actions::entry_address(inner(f))})
                     .dump());
         },
         already("inner.txt"), msg("files-delete-failed", {{"error", already("inner.txt")}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TrashPlace f;
        write_file(inner(f), "inner");
        f.w().run_command(cmd::Navigate{f.trash() / "box"});
        ASSERT_EQ(f.names(), std::vector<std::string>{"inner.txt"});
        EXPECT_EQ(c.run(f), Answer(std::unexpected(c.refusal)));
        EXPECT_EQ(f.status(), c.status);
        EXPECT_FALSE(f.w().rename_target());
        EXPECT_EQ(disk_names(f.trash() / "box"), std::set<std::string>{"inner.txt"});
        EXPECT_EQ(disk_names(f.trash()), (std::set<std::string>{"box", "old.txt"}));
        EXPECT_EQ(restorable({f.trash() / "old.txt", f.trash() / "box"}), 2u);
    }
    // What a trashed folder holds may still be taken out.
    TrashPlace f;
    write_file(inner(f), "inner");
    f.w().run_command(cmd::Navigate{f.trash() / "box"});
    f.select({"inner.txt"});
    f.w().run_command(cmd::Cut{});
    f.w().run_command(cmd::Navigate{f.start()});
    EXPECT_EQ(f.w().execute(cmd::Paste{}), Answer(true));
    EXPECT_EQ(test_support::read_file(f.start() / "inner.txt"), "inner");
}

TEST(TrashGuard, ACutPastedIntoTheTrashIsTrashedWithItsRecordsAndUndone) {
    for (const bool by_program : {false, true}) {
        SCOPED_TRACE(by_program ? "by a program" : "in the window");
        TrashPlace f;
        f.w().run_command(cmd::Navigate{f.start()});
        f.select({"a.txt", "b.txt"});
        f.w().run_command(cmd::Cut{});
        f.w().run_command(cmd::Navigate{f.trash()});
        EXPECT_EQ(by_program ? f.w().invoke_action(1, "files.paste", "")
                             : f.w().execute(cmd::Paste{}),
                  Answer(true));
        EXPECT_EQ(f.status(), msg("files-moved-to-trash", {{"count", 2}}));
        EXPECT_EQ(restorable({f.trash() / "a.txt", f.trash() / "b.txt"}), 2u);
        EXPECT_TRUE(f.w().clipboard().paths.empty());
        EXPECT_EQ(f.names(), (std::vector<std::string>{"box", "a.txt", "b.txt", "old.txt"}));

        f.w().run_command(cmd::UndoTrash{});
        EXPECT_EQ(f.status(), msg("files-undo-trash-restored", {{"count", 2}}));
        EXPECT_EQ(disk_names(f.start()), (std::set<std::string>{"a.txt", "b.txt"}));
    }
}

TEST(TrashGuard, DropsIntoOrOutOfTheTrash) {
    const morv_ui::Rect kRow{0, 300, 400, 330};
    // A plain item dropped on a row that is the trash itself is trashed with its record.
    {
        TrashPlace f;
        f.w().run_command(cmd::Navigate{f.start()});
        f.lay_out();
        f.w().drag_session().rows().replace({{f.trash(), kRow}});
        f.drag_to(f.start() / "a.txt", {100, 310});
        EXPECT_EQ(f.status(), msg("files-moved-to-trash", {{"count", 1}}));
        EXPECT_EQ(restorable({f.trash() / "a.txt"}), 1u);
        f.w().run_command(cmd::UndoTrash{});
        EXPECT_TRUE(fs::exists(f.start() / "a.txt"));
    }
    // A trashed item dropped on the Up button (the trash folder's root) or on a trashed
    // folder stays in the trash, restorable.
    for (const bool on_up : {true, false}) {
        SCOPED_TRACE(on_up ? "on the Up button" : "on a trashed folder");
        TrashPlace f;
        morv_ui::Point at{100, 310};
        if (on_up) {
            at = f.up_button();
        } else {
            f.lay_out();
            f.w().drag_session().rows().replace({{f.trash() / "box", kRow}});
        }
        f.drag_to(f.trash() / "old.txt", at);
        EXPECT_EQ(f.status(), msg("files-trash-items-stay"));
        EXPECT_EQ(disk_names(f.trash().parent_path()), (std::set<std::string>{"files", "info"}));
        EXPECT_TRUE(fs::is_empty(f.trash() / "box"));
        EXPECT_EQ(restorable({f.trash() / "old.txt"}), 1u);
    }
    // A plain item dropped on a trashed folder, or on the trash folder's own root (its row
    // shown in the data folder), would land there without a record: the user who moved it
    // hears that only Move to Trash puts items in the trash.
    for (const bool on_root : {false, true}) {
        SCOPED_TRACE(on_root ? "on the trash folder's root" : "on a trashed folder");
        TrashPlace f;
        const fs::path target = on_root ? f.trash().parent_path() : f.trash() / "box";
        f.w().run_command(cmd::Navigate{target.parent_path()});
        f.lay_out();
        f.w().drag_session().rows().replace({{target, kRow}});
        f.drag_to(f.start() / "a.txt", {100, 310});
        EXPECT_EQ(f.status(), msg("files-trash-move-inside"));
        EXPECT_TRUE(fs::exists(f.start() / "a.txt"));
        EXPECT_TRUE(fs::is_empty(f.trash() / "box"));
        EXPECT_EQ(disk_names(f.trash().parent_path()), (std::set<std::string>{"files", "info"}));
    }
}

// The window as the program starts it: its own folders from the environment, the listing on
// the worker thread. A cut pasted through the published action is trashed with its record, a
// new folder asked by a program is refused, and a trashed item dropped on Up stays restorable.
TEST(TrashGuard, TheLaunchedWindowKeepsItsTrashRestorable) {
    test_support::TempDir tmp;
    ScopedEnv home{"HOME", tmp.path().c_str()};
    ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").c_str()};
    ScopedEnv config{"XDG_CONFIG_HOME", (tmp / "config").c_str()};
    ScopedEnv roots{"MORV_WORKSPACE_ROOTS", (tmp / "none").c_str()};
    test_support::TestMountTable mounts{tmp / "mounts"};
    write_file(tmp / "docs" / "a.txt", "a");
    write_file(tmp / "docs" / "old.txt", "old");
    ASSERT_TRUE(fileops::move_to_trash({tmp / "docs" / "old.txt"}));
    const fs::path files = tmp / "data" / "Trash" / "files";

    auto widget = FileExplorerWidget::for_launch();
    FileExplorerWidget& w = *widget;
    morv_ui::State state(morv_base::system_clock());
    const auto settle = [&](const fs::path& folder) {
        w.navigate_to(folder);
        for (int i = 0; i < 500 && (w.is_loading() || w.current_folder() != folder); ++i) {
            w.sync(state);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_FALSE(w.is_loading());
    };
    settle(tmp / "docs");
    ASSERT_EQ(w.entries().size(), 1u);
    w.run_command(cmd::Click{0, true, false});
    w.run_command(cmd::Cut{});
    settle(files);
    EXPECT_EQ(w.invoke_action(1, "files.paste", ""), Answer(true));
    EXPECT_EQ(restorable({files / "a.txt"}), 1u);
    EXPECT_EQ(w.invoke_action(1, "files.new-folder", json_text("Reports")),
              Answer(std::unexpected(kNoNewItems)));
    EXPECT_FALSE(fs::exists(files / "Reports"));
}

} // namespace
