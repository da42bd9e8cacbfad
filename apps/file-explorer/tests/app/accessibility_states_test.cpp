// The window's accessibility tree in its states: the main region with the folder's state and the
// retry button of a failed listing, and the open panel as a dialog that hides everything else.
#include "app/files_app.hpp"
#include "i18n/i18n.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <morv_ui/access.hpp>

namespace {

namespace fs = std::filesystem;
using namespace file_explorer;
using file_explorer::folder::display_path;
using file_explorer::panels::ConfirmKind;
using file_explorer::panels::HistoryPanelState;
using file_explorer::panels::ModalPanel;
using morv_ui::AccessNode;
using morv_ui::Role;
using morv_ui::SemanticAction;
using morv_ui::SemanticActionKind;
using test_support::ScopedEnv;
using test_support::TempDir;

// Looks up the localized text for a message id through the same i18n call the widget uses, so
// expectations follow whatever locale the catalog is in.
std::string msg(std::string_view id, const i18n::MessageArgs& args = {}) {
    return i18n::message_with_args(id, args);
}

// Builds a bare ModalPanel for the panel tests: with the defaults it has no lines and no
// confirmation button, which yields only a heading and a description in the tree.
ModalPanel panel_of(std::string title, std::string summary, std::vector<std::string> lines = {},
                    std::optional<ConfirmKind> confirm = std::nullopt) {
    ModalPanel panel;
    panel.title = std::move(title);
    panel.summary = std::move(summary);
    panel.lines = std::move(lines);
    panel.confirm = confirm;
    return panel;
}

// Members are built in declaration order, so tmp exists before the two ScopedEnv values point
// XDG_DATA_HOME and MORV_WORKSPACE_ROOTS inside it; widget is declared last, so it is destroyed
// first, while the environment and the temporary folder still exist.
struct Fixture {
    TempDir tmp;
    ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").c_str()};
    ScopedEnv roots{"MORV_WORKSPACE_ROOTS", (tmp / "none").c_str()};
    std::unique_ptr<FileExplorerWidget> widget;

    // Writes files f0 to f(files-1) into start; create_directories afterwards makes sure start
    // exists even when files is 0, so navigate_to lands on an empty folder rather than a load
    // error.
    explicit Fixture(int files = 0) {
        for (int i = 0; i < files; ++i) {
            test_support::write_file(tmp / "start" / ("f" + std::to_string(i)), "x");
        }
        fs::create_directories(tmp / "start");
        widget =
            std::make_unique<FileExplorerWidget>(tmp / "config", tmp / "home", morv_ui::UserDirs());
        widget->navigate_to(tmp / "start");
    }
    FileExplorerWidget& w() { return *widget; }
    // Fails the test when the widget gives no tree, but still returns a default AccessNode so the
    // following checks fail instead of throwing from value().
    AccessNode tree() const {
        auto node = widget->accessibility();
        EXPECT_TRUE(node.has_value());
        return node.value_or(AccessNode());
    }
    // Renders a path against the same tmp/home the widget was built with, so the expected
    // description matches the widget's own display form.
    std::string shown(const fs::path& p) const { return display_path(p, tmp / "home"); }
};

TEST(RootAccessibilityStates, MainRegionNamesTheFolderAndCarriesItsState) {
    Fixture f(5);
    // Two clicks on five files, the second with its first flag set, leave two entries selected,
    // which is the count 2 checked in the region's value below.
    f.w().run_command(cmd::Click{1, false, false});
    f.w().run_command(cmd::Click{3, true, false});
    const AccessNode region = f.tree();
    EXPECT_EQ(region.role, Role::Region);
    EXPECT_EQ(region.label, msg("files-a11y-activity"));
    EXPECT_EQ(region.description,
              msg("files-a11y-current-folder", {{"path", f.shown(f.tmp / "start")}}));
    // The selection message nests the item-count text as its base argument, here five items with
    // two selected.
    EXPECT_EQ(region.value, msg("files-selected-count",
                                {{"base", msg("files-item-count", {{"count", 5}})}, {"count", 2}}));
    EXPECT_FALSE(region.state_flag);
    EXPECT_TRUE(region.children.empty());
}

TEST(RootAccessibilityStates, EmptyFoldersSayWhichEmptyTheyAre) {
    Fixture f;
    EXPECT_EQ(f.tree().value, msg("files-empty-folder"));
    EXPECT_TRUE(f.tree().children.empty());
    // Trash/files under the XDG_DATA_HOME the fixture set is the folder the widget treats as the
    // trash, so its empty state uses the trash wording rather than the plain empty-folder text.
    f.w().navigate_to(f.tmp / "data" / "Trash" / "files");
    EXPECT_TRUE(f.w().in_trash_folder());
    EXPECT_EQ(f.tree().value, msg("files-empty-trash"));
}

TEST(RootAccessibilityStates, ALoadErrorOffersTheRetryButtonWhichRefreshes) {
    Fixture f;
    // later is not created yet, so listing it fails and the region carries the error; the folder
    // is created only just before the retry.
    const fs::path later = f.tmp / "later";
    f.w().navigate_to(later);
    ASSERT_TRUE(f.w().load_error());
    const AccessNode region = f.tree();
    EXPECT_EQ(region.value, msg("files-a11y-load-error", {{"error", *f.w().load_error()}}));
    EXPECT_TRUE(region.state_flag);
    ASSERT_EQ(region.children.size(), 1u);
    const AccessNode& placeholder = region.children[0];
    EXPECT_EQ(placeholder.role, Role::Region);
    EXPECT_TRUE(placeholder.state_flag);
    EXPECT_EQ(placeholder.label, msg("files-load-error-title"));
    ASSERT_EQ(placeholder.children.size(), 1u);
    const AccessNode& retry = placeholder.children[0];
    EXPECT_EQ(retry.role, Role::Button);
    EXPECT_EQ(retry.id, "files-retry-folder");
    EXPECT_EQ(retry.key, morv_ui::access_key("files-retry-folder"));
    EXPECT_EQ(retry.label, msg("files-try-again"));

    // Creating the folder before the retry is what lets the Default action on the retry button
    // reload without an error, clearing state_flag and the placeholder child.
    fs::create_directories(later);
    EXPECT_TRUE(f.w().perform_semantic_action(
        "files-retry-folder", morv_ui::SemanticAction::of(morv_ui::SemanticActionKind::Default)));
    EXPECT_FALSE(f.w().load_error());
    EXPECT_TRUE(f.tree().children.empty());
    EXPECT_FALSE(f.tree().state_flag);
}

TEST(RootAccessibilityStates, AnOpenPanelIsTheOnlyNodeAsADialog) {
    // Each case gives a panel and the roles its dialog children must have, in order: heading,
    // description, one StaticText per line, then a Button only when a confirmation is set.
    const struct {
        const char* what;
        ModalPanel panel;
        std::vector<Role> children;
    } cases[] = {
        {"title and summary only",
         panel_of("Title", "Summary"),
         {Role::Heading, Role::Description}},
        {"lines and a confirmation",
         panel_of("Delete", "Two items", {"a.txt", "b.txt"}, ConfirmKind::PermanentDelete),
         {Role::Heading, Role::Description, Role::StaticText, Role::StaticText, Role::Button}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh fixture per case keeps the panel of one case from still being open in the next.
        Fixture f(2);
        f.w().open_panel(c.panel);
        // Focus is given to the widget so the dialog node reports focused.
        f.w().set_focus(true);
        const AccessNode dialog = f.tree();
        EXPECT_EQ(dialog.role, Role::Dialog);
        EXPECT_EQ(dialog.label, c.panel.title);
        EXPECT_EQ(dialog.description,
                  msg("files-a11y-dialog-close", {{"summary", c.panel.summary}}));
        EXPECT_TRUE(dialog.focused);
        std::vector<Role> roles;
        for (const auto& child : dialog.children) {
            roles.push_back(child.role);
        }
        EXPECT_EQ(roles, c.children);
        EXPECT_EQ(dialog.children[0].label, c.panel.title);
        EXPECT_EQ(dialog.children[1].label, c.panel.summary);
        if (!c.panel.lines.empty()) {
            // The dialog's value joins the panel lines with ". ", giving "a.txt. b.txt" for the
            // two lines here.
            EXPECT_EQ(dialog.value, "a.txt. b.txt");
            EXPECT_EQ(dialog.children[2].label, "a.txt");
            // PermanentDelete puts the confirmation button last, labelled with the confirm text
            // and described with the loss warning.
            EXPECT_EQ(dialog.children.back().label, msg("files-permanent-delete-confirm"));
            EXPECT_EQ(dialog.children.back().description, msg("files-permanent-delete-loss"));
        }
    }
}

TEST(RootAccessibilityStates, AHistoryPanelListsItsVersionsAndItsButtons) {
    const struct {
        const char* what;
        std::optional<size_t> selected;
        bool compare;
        const char* compare_label;
        const char* restore_label;
    } cases[] = {
        {"the older version picked", 0, false, "files-history-compare",
         "files-history-restore-selected"},
        {"the current version compared", 1, true, "files-history-hide-compare",
         "files-history-current-version-label"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f(1);
        HistoryPanelState history;
        history.path = f.tmp / "start" / "f0";
        // Two versions with versions[1] as the only head, so index 1 is the current version and
        // index 0 the older one; selecting the current one turns the restore label into the
        // current-version label.
        history.versions.resize(2);
        history.versions[0].id = "0b4c7e1a-3f5d-4e2a-9c1b-7d8e9f0a1b2c";
        history.versions[1].id = "1b4c7e1a-3f5d-4e2a-9c1b-7d8e9f0a1b2c";
        history.heads = {history.versions[1].id};
        history.selected = c.selected;
        history.compare = c.compare;
        ModalPanel panel = panel_of("History", "f0");
        panel.history = history;
        f.w().open_panel(panel);
        const AccessNode dialog = f.tree();
        std::vector<Role> roles;
        for (const auto& child : dialog.children) {
            roles.push_back(child.role);
        }
        ASSERT_EQ(roles, (std::vector<Role>{Role::Heading, Role::Description, Role::List,
                                            Role::Button, Role::Button, Role::Button}));
        const AccessNode& timeline = dialog.children[2];
        EXPECT_EQ(timeline.label, msg("files-history-timeline-a11y"));
        ASSERT_EQ(timeline.children.size(), 2u);
        EXPECT_EQ(timeline.children[1].id, "files-history-version:" + history.versions[1].id);
        // Comparing the optional with 1u is false for nullopt and for 0, so only the second case
        // expects the item to be selected.
        EXPECT_EQ(timeline.children[1].selected, c.selected == 1u);
        EXPECT_EQ(dialog.children[3].id, "files-history-show-activity");
        EXPECT_EQ(dialog.children[3].label, msg("files-history-show-activity"));
        EXPECT_EQ(dialog.children[4].id, "files-history-compare");
        EXPECT_EQ(dialog.children[4].label, msg(c.compare_label));
        EXPECT_EQ(dialog.children[5].id, "files-history-restore");
        EXPECT_EQ(dialog.children[5].label, msg(c.restore_label));
    }
}

} // namespace

namespace {

TEST(RootAccessibilityStates, HistoryNodesRunTheirCommands) {
    Fixture f(1);
    const auto activate = SemanticAction::of(SemanticActionKind::Default);
    const std::string older = "0b4c7e1a-3f5d-4e2a-9c1b-7d8e9f0a1b2c";
    const std::string current = "1b4c7e1a-3f5d-4e2a-9c1b-7d8e9f0a1b2c";
    // Rebuilds and opens the same two-version panel with the given selection, which lets the test
    // reset the panel state partway through.
    auto open = [&](std::optional<size_t> selected) {
        HistoryPanelState history;
        history.path = f.tmp / "start" / "f0";
        history.versions.resize(2);
        history.versions[0].id = older;
        history.versions[1].id = current;
        history.heads = {current};
        history.selected = selected;
        ModalPanel panel = panel_of("History", "f0");
        panel.history = history;
        f.w().open_panel(panel);
    };
    // Reads the history from the open panel on every call, because the semantic actions change the
    // panel's state in place.
    auto history = [&] {
        return f.w().modal_panel()->history;
    };

    // Opened with nothing selected, so compare and restore have no version to act on and return
    // false.
    open(std::nullopt);
    // A key whose suffix is not a version id, and actions other than activate, focus and
    // select, do nothing; the buttons need a selected version.
    EXPECT_FALSE(f.w().perform_semantic_action("files-history-version:nope", activate));
    EXPECT_FALSE(f.w().perform_semantic_action("files-history-version:" + current,
                                               SemanticAction::of(SemanticActionKind::Expand)));
    EXPECT_FALSE(f.w().perform_semantic_action("files-history-compare", activate));
    EXPECT_EQ(history()->selected, std::nullopt);

    // Selecting the current version through its node previews it (nothing to load).
    EXPECT_TRUE(f.w().perform_semantic_action("files-history-version:" + current,
                                              SemanticAction::of(SemanticActionKind::Select)));
    // Selecting through the version node stores index 1, the current version, after which compare
    // can be toggled.
    EXPECT_EQ(history()->selected, std::optional<size_t>(1));
    EXPECT_TRUE(f.w().perform_semantic_action("files-history-compare", activate));
    EXPECT_TRUE(history()->compare);
    // The current version is not restored over itself.
    EXPECT_FALSE(f.w().perform_semantic_action("files-history-restore", activate));

    // Reopening with the older version selected lets restore be accepted; the status text then
    // asks for a file with history instead of reporting a restore.
    open(0);
    EXPECT_TRUE(f.w().perform_semantic_action("files-history-restore", activate));
    EXPECT_EQ(f.w().status_message(), msg("files-select-file-with-history"));
    EXPECT_TRUE(f.w().perform_semantic_action("files-history-show-activity", activate));
    // Show activity closes the panel and leaves an activity request in its place.
    EXPECT_FALSE(f.w().modal_panel()); // the activity takes over from the panel
    ASSERT_TRUE(f.w().activity_request());
}

} // namespace
