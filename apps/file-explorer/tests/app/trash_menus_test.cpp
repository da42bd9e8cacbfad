// What the window offers inside a trash folder is what works there: for each kind of trash folder
// (the Trash place, a volume's trash opened by its path or through a bind mount, a trashed
// folder, another user's trash) and each item of its menus, the item shows available exactly
// when its command runs, and unavailable, with the reason, when the command is refused; the
// published action of the same item is available exactly when invoking it over the bus is
// handled. A plain folder is the yardstick: there everything runs.
#include "archive_fixtures.hpp"
#include "private_mounts.hpp"
#include "root_fixture.hpp"

#include "actions/addresses.hpp"
#include "fileops/fileops.hpp"
#include "toolbar/toolbar.hpp"
#include "views/drag_session.hpp"

#include <morv_actions/actions.hpp>
#include <morv_ui/context.hpp>
#include <morv_ui/context_menu.hpp>

#include <functional>
#include <sys/mount.h>

using namespace root_test;
using namespace file_explorer;
using morv_ui::Event;

namespace {

using Answer = std::expected<bool, std::string>;

// Where the window is.
enum class Kind : uint8_t {
    Plain,         // a folder outside every trash
    TrashPlace,    // the user's home trash
    VolumeTrash,   // the user's trash of a volume, opened by its path
    TrashedFolder, // a folder in the home trash, opened
    OthersTrash,   // the "files" folder of another user's trash on a volume
    BoundTrash,    // the user's trash of a volume, bound elsewhere and opened there
};
constexpr Kind kPlainKinds[] = {Kind::Plain, Kind::TrashPlace, Kind::VolumeTrash,
                                Kind::TrashedFolder, Kind::OthersTrash};

std::string kind_name(Kind kind) {
    switch (kind) {
    case Kind::Plain:
        return "a plain folder";
    case Kind::TrashPlace:
        return "the Trash place";
    case Kind::VolumeTrash:
        return "a volume's trash opened by its path";
    case Kind::TrashedFolder:
        return "a trashed folder";
    case Kind::OthersTrash:
        return "another user's trash";
    case Kind::BoundTrash:
        return "a volume's trash bound elsewhere";
    }
    return "?";
}

// What the clipboard holds when the menu opens: nothing, or a copy or a cut of a file outside.
enum class Clip : uint8_t { None, Copy, Cut };

// The window over a folder of `kind` that holds a.txt, the archive b.zip and the folder dir
// (each with its record where it is trashed), with a template to make new files from and the
// clipboard as asked, laid out wide.
struct Shown : RootFixture {
    ScopedEnv templates{"XDG_TEMPLATES_DIR", (tmp / "Templates").c_str()};
    fs::path volume = tmp / "volume";
    fs::path folder;
    struct Bound {
        fs::path at;
        std::string failure = "not bound";
        ~Bound() {
            if (failure.empty()) {
                ::umount2(at.c_str(), MNT_DETACH);
            }
        }
    } bound{tmp / "bound"};

    Shown(Kind kind, Clip clip) {
        write_file(tmp / "Templates" / "Note.txt", "note");
        write_file(tmp / "src" / "s.txt", "s");
        switch (kind) {
        case Kind::Plain:
            make_items(start());
            folder = start();
            break;
        case Kind::TrashPlace:
            make_items(start());
            EXPECT_TRUE(
                fileops::move_to_trash({start() / "a.txt", start() / "b.zip", start() / "dir"}));
            folder = trash();
            break;
        case Kind::TrashedFolder:
            make_items(start() / "box");
            EXPECT_TRUE(fileops::move_to_trash({start() / "box"}));
            folder = trash() / "box";
            break;
        case Kind::VolumeTrash:
        case Kind::OthersTrash:
        case Kind::BoundTrash: {
            const uid_t uid = kind == Kind::OthersTrash ? ::getuid() + 1 : ::getuid();
            const fs::path root = volume / (".Trash-" + std::to_string(uid));
            make_items(root / "files");
            for (const char* name : {"a.txt", "b.zip", "dir"}) {
                write_file(root / "info" / (std::string(name) + ".trashinfo"),
                           std::string("[Trash Info]\nPath=docs/") + name +
                               "\nDeletionDate=2024-01-02T03:04:05\n");
            }
            mounts.add_volume(volume);
            folder = root / "files";
            if (kind == Kind::BoundTrash) {
                fs::create_directory(bound.at);
                bound.failure = private_mounts::bind(root, bound.at);
                EXPECT_EQ(bound.failure, "");
                mounts.add_bind(bound.at, volume, "/" + root.filename().native());
                folder = bound.at / "files";
            }
            break;
        }
        }
        if (clip != Clip::None) {
            w().run_command(cmd::Navigate{tmp / "src"});
            select({"s.txt"});
            w().run_command(clip == Clip::Cut ? commands::AppCommand(cmd::Cut{})
                                              : commands::AppCommand(cmd::Copy{}));
        }
        w().run_command(cmd::Navigate{folder});
        EXPECT_EQ(names(), (std::vector<std::string>{"dir", "a.txt", "b.zip"}));
        lay_out(1000);
    }
    static void make_items(const fs::path& where) {
        write_file(where / "a.txt", "a");
        write_file(where / "b.zip", archive_test::raw_zip({{"inner.txt", "inner"}}));
        fs::create_directories(where / "dir");
    }
    // The state of the item labelled `shown` (when it runs) or `refused` (when it is shown
    // unavailable) in the open menu.
    enum class State : uint8_t { Enabled, Disabled, Absent };
    State menu_state(const char* shown, const char* refused) const {
        for (const morv_ui::MenuItem& item : widget->context_menu().items()) {
            if (item.label == msg(shown)) {
                return item.enabled ? State::Enabled : State::Disabled;
            }
            if (refused != nullptr && item.label == msg(refused)) {
                return item.enabled ? State::Enabled : State::Disabled;
            }
        }
        return State::Absent;
    }
    // The published action `name` of the resource at `address` among the window's resources.
    std::optional<morv_actions::ActionSpec> published(const std::string& address,
                                                      const std::string& name) const {
        const auto tree = widget->resources(morv_actions::ActionContext{});
        std::function<std::optional<morv_actions::ActionSpec>(const morv_actions::Resource&)> find =
            [&](const morv_actions::Resource& r) -> std::optional<morv_actions::ActionSpec> {
            if (r.address == address) {
                if (const auto* spec = r.find_action(name)) {
                    return *spec;
                }
                return std::nullopt;
            }
            for (const auto& child : r.children) {
                if (auto found = find(child)) {
                    return found;
                }
            }
            return std::nullopt;
        };
        for (const auto& r : tree) {
            if (auto found = find(r)) {
                return found;
            }
        }
        return std::nullopt;
    }
};

// Which menu shows an item, and which resource publishes it.
enum class Menu : uint8_t { Context, App };
enum class Resource : uint8_t { Folder, Entry, Template };

// One item of the menus: its label when it runs and when it is refused, where it shows, what is
// selected for it, the command it runs, its published action, and per kind of folder (in the
// order of Kind) what happens: 'E' shown available and it runs, 'D' shown unavailable and it is
// refused, 'A' not in the menu (another item does it there) and it runs, 'R' not in the menu
// and it is refused, '-' neither offered nor published there.
struct Item {
    const char* what;
    const char* shown;
    const char* refused;
    Menu menu;
    const char* selected; // none: the folder's background
    Clip clip;
    std::function<commands::AppCommand(Shown&)> command;
    Resource resource;
    const char* action;
    const char* typed; // the text an action with an input is given
    std::string_view expected;
};

commands::AppCommand open_dir(Shown& f) {
    return cmd::OpenEntry{f.index_of("dir"), f.folder / "dir"};
}

const Item kItems[] = {
    {"Open", "files-menu-open", nullptr, Menu::Context, "dir", Clip::None, open_dir,
     Resource::Entry, "open", nullptr, "EEEEEE"},
    {"Rename", "files-menu-rename", "files-menu-rename-not-in-trash", Menu::Context, "a.txt",
     Clip::None, [](Shown&) { return cmd::BeginRename{}; }, Resource::Entry, "rename",
     "renamed.txt", "ERRDDR"},
    {"Cut", "files-menu-cut", "files-menu-cut-not-in-trash", Menu::Context, "a.txt", Clip::None,
     [](Shown&) { return cmd::Cut{}; }, Resource::Entry, "cut", nullptr, "ERREDR"},
    {"Copy", "files-menu-copy", nullptr, Menu::Context, "a.txt", Clip::None,
     [](Shown&) { return cmd::Copy{}; }, Resource::Entry, "copy", nullptr, "EAAEEA"},
    {"Compress", "files-archive-compress", "files-archive-compress-not-in-trash", Menu::Context,
     "a.txt", Clip::None, [](Shown&) { return cmd::Compress{}; }, Resource::Entry, "compress",
     nullptr, "ERRDDR"},
    {"Extract Here", "files-archive-extract-here", "files-archive-extract-here-not-in-trash",
     Menu::Context, "b.zip", Clip::None, [](Shown&) { return cmd::ExtractSelected{}; },
     Resource::Entry, "extract", nullptr, "ERRDDR"},
    {"Move to Trash", "files-menu-move-trash", "files-menu-move-trash-not-in-trash", Menu::Context,
     "a.txt", Clip::None, [](Shown&) { return cmd::TrashSelection{}; }, Resource::Entry, "trash",
     nullptr, "EAADDA"},
    {"Delete Permanently", "files-menu-delete-permanently", nullptr, Menu::Context, "a.txt",
     Clip::None, [](Shown& f) { return cmd::DeletePermanently{{f.folder / "a.txt"}}; },
     Resource::Entry, "delete-permanently", nullptr, "-EE--E"},
    {"Restore", "files-menu-restore", nullptr, Menu::Context, "a.txt", Clip::None,
     [](Shown&) { return cmd::RestoreFromTrash{}; }, Resource::Entry, "restore", nullptr, "-EE--E"},
    {"Paste a copy", "files-menu-paste", "files-menu-paste-not-in-trash", Menu::Context, nullptr,
     Clip::Copy, [](Shown&) { return cmd::Paste{}; }, Resource::Folder, "paste", nullptr, "ERRDDR"},
    {"Paste a cut (trashed in a trash's files folder)", "files-menu-paste",
     "files-menu-paste-not-in-trash", Menu::Context, nullptr, Clip::Cut,
     [](Shown&) { return cmd::Paste{}; }, Resource::Folder, "paste", nullptr, "EAADEA"},
    {"New Folder", "files-menu-new-folder", "files-menu-new-folder-not-in-trash", Menu::App,
     nullptr, Clip::None, [](Shown&) { return cmd::NewFolder{}; }, Resource::Folder, "new-folder",
     "Reports", "EDDDDD"},
    {"New File", "files-menu-new-file", "files-menu-new-file-not-in-trash", Menu::App, nullptr,
     Clip::None,
     [](Shown& f) { return cmd::NewFileFromTemplate{f.tmp / "Templates" / "Note.txt"}; },
     Resource::Template, "create", nullptr, "EDDDDD"},
};

// Runs a published action as another program would: encoded by its spec, then invoked.
Answer invoke(Shown& f, const morv_actions::ActionSpec& spec, const char* typed) {
    auto encoded = typed != nullptr
                       ? spec.encode(morv_actions::ActionArgs{}.set("value", std::string(typed)))
                       : spec.encode({});
    if (!encoded) {
        ADD_FAILURE() << "cannot encode " << spec.name << ": " << encoded.error();
        return false;
    }
    return f.w().invoke_action(static_cast<uint8_t>(encoded->operation_type), encoded->action_id,
                               encoded->payload);
}

std::string address_of(Shown& f, const Item& item) {
    switch (item.resource) {
    case Resource::Folder:
        return actions::folder_address(f.folder);
    case Resource::Entry:
        return actions::entry_address(f.folder / item.selected);
    case Resource::Template:
        return actions::template_address(f.tmp / "Templates" / "Note.txt");
    }
    return {};
}

void item_matches_its_command(Kind kind, const Item& item) {
    const char expected = item.expected.at(static_cast<size_t>(kind));
    SCOPED_TRACE(std::string(item.what) + " in " + kind_name(kind) + ", expected " + expected);
    if (expected == '-') {
        return;
    }
    // The window: the menu as it opens, then the item's command.
    {
        Shown f(kind, item.clip);
        if (item.selected != nullptr) {
            f.select({item.selected});
        }
        if (item.menu == Menu::Context) {
            f.w().open_context_menu({100, 100});
        } else {
            f.w().run_command(cmd::ShowAppMenu{});
        }
        ASSERT_TRUE(f.w().context_menu().is_open());
        const Shown::State state = f.menu_state(item.shown, item.refused);
        morv_ui::EventContext ctx;
        f.w().handle_event(Event::key_press(morv_ui::Key::Escape), ctx);
        ASSERT_FALSE(f.w().context_menu().is_open());
        const Answer ran = f.w().execute(item.command(f));
        const bool runs = ran.has_value();
        EXPECT_EQ(runs, expected == 'E' || expected == 'A') << (ran ? "ran" : ran.error());
        switch (expected) {
        case 'E':
            EXPECT_EQ(state, Shown::State::Enabled);
            break;
        case 'D':
            EXPECT_EQ(state, Shown::State::Disabled);
            break;
        default:
            EXPECT_EQ(state, Shown::State::Absent);
            break;
        }
    }
    // Another program: the published action's availability, then the action invoked.
    {
        Shown f(kind, item.clip);
        const auto spec = f.published(address_of(f, item), item.action);
        if (!spec) {
            // Only where the menu offers no working item (the Trash publishes no templates).
            EXPECT_NE(expected, 'E') << "offered in the menu, not published";
            return;
        }
        const auto& unavailable = spec->unavailability();
        const Answer answer = invoke(f, *spec, item.typed);
        EXPECT_NE(answer, Answer(false)) << "a published action is not handled";
        EXPECT_EQ(answer.has_value(), !unavailable.has_value())
            << (answer ? "handled" : answer.error()) << " / "
            << (unavailable ? unavailable->message : "available");
        if (unavailable) {
            EXPECT_EQ(unavailable->code, "in_trash");
        }
    }
}

} // namespace

TEST(TrashMenus, EachItemIsOfferedExactlyWhereItsCommandRuns) {
    for (const Kind kind : kPlainKinds) {
        for (const Item& item : kItems) {
            item_matches_its_command(kind, item);
        }
    }
}

// Through a bind mount (in a child with mounts of its own, whose failures are told here).
TEST(TrashMenus, EachItemIsOfferedExactlyWhereItsCommandRunsInABoundTrash) {
    RUN_WITH_PRIVATE_MOUNTS([]() -> std::string {
        for (const Item& item : kItems) {
            item_matches_its_command(Kind::BoundTrash, item);
        }
        return ::testing::Test::HasFailure() ? "failed through a bind mount (see above)" : "";
    });
}

namespace {

// A drag of a.txt over the row of dir in the folder shown: the row shows as the drop target
// exactly when dropping there moves the item.
void drop_target_matches_the_drop(Kind kind) {
    SCOPED_TRACE(kind_name(kind));
    bool hovered = false;
    {
        Shown f(kind, Clip::None);
        f.w().run_command(cmd::ArmDrag{f.folder / "a.txt", 10, 10, false});
        morv_ui::EventContext ctx;
        f.w().handle_event(Event::pointer_move(50, 50), ctx);
        ASSERT_TRUE(f.w().pressed_drag_item());
        f.w().drag_session().rows().replace({{f.folder / "dir", morv_ui::Rect{0, 300, 400, 330}}});
        f.w().handle_event(Event::pointer_move(100, 310), ctx);
        hovered = f.w().hovered_drop_target() == std::optional<fs::path>(f.folder / "dir");
        f.w().handle_event(Event::key_press(morv_ui::Key::Escape), ctx);
    }
    Shown f(kind, Clip::None);
    const Answer dropped = f.w().execute(cmd::DropItems{{f.folder / "a.txt"}, f.folder / "dir"});
    EXPECT_EQ(hovered, dropped.has_value()) << (dropped ? "dropped" : dropped.error());
    EXPECT_EQ(fs::exists(f.folder / "dir" / "a.txt"), dropped.has_value());
    EXPECT_EQ(kind == Kind::Plain, dropped.has_value());
}

} // namespace

TEST(TrashMenus, AFolderShowsAsADropTargetExactlyWhereADropMovesThere) {
    for (const Kind kind : kPlainKinds) {
        drop_target_matches_the_drop(kind);
    }
}

TEST(TrashMenus, AFolderShowsAsADropTargetExactlyWhereADropMovesThereInABoundTrash) {
    RUN_WITH_PRIVATE_MOUNTS([]() -> std::string {
        drop_target_matches_the_drop(Kind::BoundTrash);
        return ::testing::Test::HasFailure() ? "failed through a bind mount (see above)" : "";
    });
}
