// The window's accessibility tree as an assistive tool reads it from the root, and the actions
// it can take through the tree: an open panel is the only node, a dialog; the version history
// shows its timeline (the selected version marked) and its buttons, whose labels follow the
// panel; activating them does what pressing them does. Without a panel the main region names
// the folder and its state.
#include "history_fixture.hpp"

#include <sys/xattr.h>

using namespace file_explorer;
using file_explorer::commands::AppCommand;
using file_explorer::panels::ModalPanel;
using namespace history_test;
using morv_ui::AccessNode;
using morv_ui::Role;
using morv_ui::SemanticAction;
using morv_ui::SemanticActionKind;

namespace {

const std::string kOlderItem = "files-history-version:" + kOlder;
const std::string kNewerItem = "files-history-version:" + kNewer;

AccessNode tree(const FileExplorerWidget& w) {
    const std::optional<AccessNode> node = w.accessibility();
    EXPECT_TRUE(node);
    return node.value_or(AccessNode());
}

std::vector<Role> roles(const AccessNode& node) {
    std::vector<Role> out;
    for (const AccessNode& child : node.children) {
        out.push_back(child.role);
    }
    return out;
}

bool activate(FileExplorerWidget& w, const std::string& id,
              SemanticActionKind kind = SemanticActionKind::Default) {
    // The tool acts on nodes it has seen.
    EXPECT_NE(tree(w).find_by_id(id), nullptr) << id;
    return w.perform_semantic_action(id, SemanticAction::of(kind));
}

std::string control_attribute(const fs::path& path) {
    std::string buffer(4096, '\0');
    const ssize_t n =
        ::lgetxattr(path.c_str(), "user.morv.history-control", buffer.data(), buffer.size());
    return n < 0 ? std::string("<none>") : buffer.substr(0, static_cast<size_t>(n));
}

} // namespace

TEST(RootAccessibility, TheHistoryPanelIsADialogWithItsTimelineAndButtons) {
    HistoryRoot r;
    SKIP_WITHOUT_ATTRIBUTES(r);
    r.select("notes.txt");
    r.w().run_command(cmd::ShowHistory{});
    const ModalPanel& panel = *r.w().modal_panel();

    const AccessNode dialog = tree(r.w());
    EXPECT_EQ(dialog.role, Role::Dialog);
    EXPECT_TRUE(dialog.modal);
    EXPECT_TRUE(dialog.focused);
    EXPECT_EQ(dialog.label, panel.title);
    EXPECT_EQ(dialog.description,
              i18n::message_with_args("files-a11y-dialog-close", {{"summary", panel.summary}}));
    EXPECT_EQ(dialog.value,
              panel.lines[0] + ". " + panel.lines[1] + ". " + panel.lines[2]); // conflict, hints
    EXPECT_EQ(
        roles(dialog),
        (std::vector<Role>{Role::Heading, Role::Description, Role::List, Role::Button, Role::Button,
                           Role::Button, Role::StaticText, Role::StaticText, Role::StaticText}));
    const AccessNode& timeline = dialog.children[2];
    EXPECT_EQ(timeline.label, i18n::message("files-history-timeline-a11y"));
    ASSERT_EQ(timeline.children.size(), 2u);
    EXPECT_EQ(timeline.children[0].id, kOlderItem);
    EXPECT_EQ(timeline.children[1].id, kNewerItem);
    EXPECT_EQ(dialog.children[6].label, panel.lines[0]);

    // The selection, the comparison and the current version show in the tree as they do on
    // the screen.
    struct Step {
        AppCommand command;
        std::optional<size_t> selected;
        const char* compare_label;
        const char* restore_label;
    };
    const Step steps[] = {
        {cmd::PreviewVersion{id16(kOlder)}, 0, "files-history-compare",
         "files-history-restore-selected"},
        {cmd::ToggleCompare{}, 0, "files-history-hide-compare", "files-history-restore-selected"},
        {cmd::PreviewVersion{id16(kNewer)}, 1, "files-history-compare",
         "files-history-current-version-label"},
    };
    for (const Step& step : steps) {
        r.w().run_command(step.command);
        const AccessNode now = tree(r.w());
        const AccessNode* items = &now.children[2];
        for (size_t i = 0; i < items->children.size(); ++i) {
            EXPECT_EQ(items->children[i].selected, step.selected == i) << step.restore_label;
        }
        const AccessNode* compare = now.find_by_id("files-history-compare");
        const AccessNode* restore = now.find_by_id("files-history-restore");
        ASSERT_TRUE(compare && restore);
        EXPECT_EQ(compare->label, i18n::message(step.compare_label));
        EXPECT_EQ(restore->label, i18n::message(step.restore_label));
        EXPECT_EQ(now.find_by_id("files-history-show-activity")->label,
                  i18n::message("files-history-show-activity"));
    }
}

TEST(RootAccessibility, TheTreeActsOnTheHistoryPanel) {
    HistoryRoot r;
    SKIP_WITHOUT_ATTRIBUTES(r);
    r.select("notes.txt");
    r.w().run_command(cmd::ShowHistory{});
    const auto select = SemanticActionKind::Select;

    // Nothing selected yet: the buttons have no version to act on.
    for (const char* id : {"files-history-compare", "files-history-restore"}) {
        EXPECT_FALSE(activate(r.w(), id)) << id;
    }
    EXPECT_FALSE(r.history().compare);
    // A version item: activating, focusing or selecting picks it; other actions and ids that
    // are not versions do nothing.
    EXPECT_FALSE(activate(r.w(), kNewerItem, SemanticActionKind::Expand));
    EXPECT_FALSE(r.history().selected);
    EXPECT_FALSE(r.w().perform_semantic_action("files-history-version:not-a-uuid",
                                               SemanticAction::of(select)));
    EXPECT_TRUE(activate(r.w(), kNewerItem, select));
    EXPECT_EQ(r.history().selected, 1u);
    EXPECT_TRUE(activate(r.w(), kOlderItem));
    EXPECT_EQ(r.history().selected, 0u);

    EXPECT_TRUE(activate(r.w(), "files-history-compare"));
    EXPECT_TRUE(r.history().compare);
    // Only the default action presses a button.
    EXPECT_FALSE(activate(r.w(), "files-history-compare", SemanticActionKind::Focus));
    EXPECT_TRUE(r.history().compare);

    EXPECT_TRUE(activate(r.w(), "files-history-restore"));
    r.finish_jobs();
    EXPECT_EQ(control_attribute(r.file()),
              R"({"schema_version":1,"operation":{"operation":"restore","version_id":")" + kOlder +
                  R"("}})");
    // The current version is not restored over itself.
    EXPECT_TRUE(activate(r.w(), kNewerItem));
    EXPECT_FALSE(activate(r.w(), "files-history-restore"));
    EXPECT_FALSE(r.w().jobs().pending_history_target());

    EXPECT_TRUE(activate(r.w(), "files-history-show-activity"));
    EXPECT_FALSE(r.w().modal_panel());
    ASSERT_TRUE(r.w().activity_request());
    EXPECT_EQ(r.w().activity_request()->version_id, id16(kNewer));
    // With the panel gone its buttons are gone too.
    EXPECT_FALSE(r.w().perform_semantic_action("files-history-compare",
                                               SemanticAction::of(SemanticActionKind::Default)));
}

TEST(RootAccessibility, PanelsWithoutHistory) {
    HistoryRoot r;
    // A panel of only a title and a summary.
    ModalPanel bare;
    bare.title = "Properties";
    bare.summary = "notes.txt";
    r.w().open_panel(bare);
    EXPECT_EQ(roles(tree(r.w())), (std::vector<Role>{Role::Heading, Role::Description}));

    // A confirmation: its lines, then its button with what it costs.
    r.w().close_panel();
    r.select("plain.txt");
    r.w().run_command(cmd::TrashSelection{});
    r.w().navigate_to(r.tmp / "data" / "Trash" / "files");
    r.w().run_command(cmd::ConfirmEmptyTrash{});
    ASSERT_TRUE(r.w().modal_panel());
    const AccessNode dialog = tree(r.w());
    ASSERT_FALSE(dialog.children.empty());
    const AccessNode& confirm = dialog.children.back();
    EXPECT_EQ(confirm.role, Role::Button);
    EXPECT_EQ(confirm.label, i18n::message("files-empty-trash-confirm"));
    EXPECT_EQ(confirm.description, i18n::message("files-permanent-delete-loss"));
    EXPECT_EQ(dialog.children.size(), 2 + r.w().modal_panel()->lines.size() + 1);
}

TEST(RootAccessibility, TheMainRegionNamesTheFolderAndItsState) {
    HistoryRoot r;
    AccessNode region = tree(r.w());
    EXPECT_EQ(region.role, Role::Region);
    EXPECT_EQ(region.label, i18n::message("files-a11y-activity"));
    EXPECT_EQ(region.value, r.w().status_text());
    EXPECT_FALSE(region.state_flag);
    EXPECT_TRUE(region.children.empty());

    // A folder that can't be listed: the error, and a way to try again.
    r.w().navigate_to(r.tmp / "gone");
    ASSERT_TRUE(r.w().load_error());
    region = tree(r.w());
    EXPECT_TRUE(region.state_flag);
    EXPECT_EQ(region.value,
              i18n::message_with_args("files-a11y-load-error", {{"error", *r.w().load_error()}}));
    ASSERT_EQ(region.children.size(), 1u);
    const AccessNode* retry = region.find_by_id("files-retry-folder");
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->label, i18n::message("files-try-again"));
    fs::create_directories(r.tmp / "gone");
    EXPECT_TRUE(activate(r.w(), "files-retry-folder"));
    EXPECT_FALSE(r.w().load_error());
    EXPECT_EQ(tree(r.w()).value, i18n::message("files-empty-folder"));
}
