// The file toolbar: which controls show at which width and in which state, the menu anchors
// its buttons give, and presses and published invocations becoming commands (a disabled
// control and an unknown segment change nothing).
#include "i18n/i18n.hpp"
#include "layout_test_support.hpp"
#include "toolbar/toolbar.hpp"

#include <morv_ui/button.hpp>
#include <morv_ui/toggle_group.hpp>

#include <gtest/gtest.h>

using namespace file_explorer;
using file_explorer::commands::AppCommand;
using file_explorer::commands::CommandQueue;
using file_explorer::toolbar::FileToolbar;
using file_explorer::toolbar::ToolbarState;
using morv_ui::Rect;

namespace {

// Test harness holding a toolbar and the queue it pushes commands into; the queue is declared
// first because members are built in declaration order and the toolbar is built with it.
struct Bar {
    CommandQueue queue;
    FileToolbar toolbar{queue};

    explicit Bar(double width, ToolbarState state = {}) {
        // A state with only flags set still gets a location, so the path bar always has a folder
        // to show.
        if (state.current_folder.empty()) {
            state.current_folder = "/h/a";
        }
        toolbar.set_state(std::move(state));
        // Lays out at the given width straight away, so the control lists already reflect compact
        // or wide mode when a test reads them.
        lay_out(width);
    }
    // Lays out until the toolbar reports no structure change, as the window loop does.
    void lay_out(double width) {
        // Each placement can cross the compact threshold and rebuild the controls;
        // take_structure_dirty reports that once. Looping stops on the first pass without a
        // change; three passes bound it.
        for (int i = 0; i < 3; ++i) {
            chrome_test::place(toolbar, Rect{0, 0, width, 46});
            if (!toolbar.take_structure_dirty()) {
                return;
            }
        }
    }
    // Turns controls into their widget keys in order, with "?" for a control without a key, so
    // whole rows compare against the expected lists.
    std::vector<std::string> ids(const std::vector<morv_ui::WidgetBox>& controls) const {
        std::vector<std::string> out;
        for (const auto& c : controls) {
            out.push_back(c->widget_key().value_or("?"));
        }
        return out;
    }
    std::vector<AppCommand> invoke(const std::string& action, const std::string& payload) {
        // Asked as the root asks it: the toolbar passes the invocation down to its controls.
        morv_ui::ResourceInvocation inv{1, action, payload, {}};
        // The outcome counts as refused only when it was Handled and carries a result with refused
        // set. An invocation nobody handled leaves last_refused false.
        const auto outcome = toolbar.invoke_resource_operation_v2(true, inv);
        last_refused = outcome.kind == morv_ui::InvokeOutcome::Kind::Handled && outcome.result &&
                       outcome.result->refused;
        // The toolbar only queues control invocations; running them is what pushes commands.
        // take_all then drains the queue, so each call returns only the commands from its own
        // invocation.
        while (auto pending = toolbar.take_control_invocation()) {
            pending->run();
        }
        return queue.take_all();
    }
    bool last_refused = false;
};

} // namespace

// 760 is the threshold: at 759 the bar drops Forward and the view-mode toggle. Grid adds the sort
// menu before the view menu, and an archive swaps the view menu for Extract.
TEST(FileToolbar, ControlsByWidthAndState) {
    struct Case {
        double width;
        ToolbarState state;
        std::vector<std::string> leading, trailing;
    };
    ToolbarState grid;
    grid.grid = true;
    ToolbarState archive;
    archive.in_archive = true;
    const std::vector<Case> cases = {
        {759, {}, {"files.back", "files.up"}, {"files.view_menu"}},
        {760,
         {},
         {"files.back", "files.forward", "files.up"},
         {"files.view-mode", "files.view_menu"}},
        {760,
         grid,
         {"files.back", "files.forward", "files.up"},
         {"files.view-mode", "files.sort_menu", "files.view_menu"}},
        {759, grid, {"files.back", "files.up"}, {"files.view_menu"}},
        {760,
         archive,
         {"files.back", "files.forward", "files.up"},
         {"files.view-mode", "files.archive.extract"}},
        {759, archive, {"files.back", "files.up"}, {"files.archive.extract"}},
    };
    for (const auto& c : cases) {
        Bar bar(c.width, c.state);
        // Compact exactly when the width is below 760: 759 is compact, 760 is wide.
        EXPECT_EQ(bar.toolbar.is_compact(), c.width < 760) << c.width;
        EXPECT_EQ(bar.ids(bar.toolbar.leading_controls()), c.leading) << c.width;
        EXPECT_EQ(bar.ids(bar.toolbar.trailing_controls()), c.trailing) << c.width;
    }
    // The extract button loses its text when compact.
    Bar wide(760, archive), narrow(759, archive);
    // Per the table, Extract is the last trailing control in an archive at both widths.
    auto* extract_wide =
        dynamic_cast<morv_ui::Button*>(wide.toolbar.trailing_controls().back().get());
    auto* extract_narrow =
        dynamic_cast<morv_ui::Button*>(narrow.toolbar.trailing_controls().back().get());
    ASSERT_TRUE(extract_wide && extract_narrow);
    // Wide, the text button is at least 104 wide; compact, it shrinks to a 36-wide icon with an
    // empty label.
    EXPECT_GE(extract_wide->widget_bounds().width(), 104);
    EXPECT_EQ(extract_narrow->widget_bounds().width(), 36);
    EXPECT_TRUE(extract_narrow->label().empty());
}

TEST(FileToolbar, ATextButtonHoldsItsWholeLabel) {
    // Every character 14 wide: the sort and extract labels are wider than the room a button of
    // the least width (104) leaves them, as the German ones are on screen. While the bar is
    // wide the buttons grow to hold them, so their labels are drawn whole inside them.
    const auto text = morv_ui::TextRenderer::fixed_advance(1.0);
    // Grid and archive together, so the trailing row holds two text buttons: sort and extract.
    ToolbarState state;
    state.current_folder = "/h/a";
    state.grid = true;
    state.in_archive = true;
    CommandQueue queue;
    FileToolbar toolbar(queue);
    toolbar.set_state(state);
    // Same settling loop as Bar::lay_out, but passing the renderer so button widths are measured
    // with it.
    for (int pass = 0; pass < 3; ++pass) {
        chrome_test::place(toolbar, Rect{0, 0, 1200, 46}, text.get());
        if (!toolbar.take_structure_dirty()) {
            break;
        }
    }
    chrome_test::Frame frame;
    frame.text = text;
    const morv_ui::Scene& scene = frame.draw(toolbar);
    size_t checked = 0;
    for (const auto& control : toolbar.trailing_controls()) {
        const auto* button = dynamic_cast<const morv_ui::Button*>(control.get());
        // Skips controls that are not buttons, such as the toggle group, and icon-only buttons
        // without a label.
        if (button == nullptr || button->label().empty()) {
            continue;
        }
        SCOPED_TRACE(button->label());
        const Rect bounds = button->widget_bounds();
        EXPECT_GT(bounds.width(), 104);
        // The drawn run for the label must start at or after the button's left edge and end at or
        // before its right edge.
        const morv_ui::TextRun* run = scene.find_text(button->label());
        ASSERT_NE(run, nullptr);
        EXPECT_GE(run->origin.x, bounds.left);
        EXPECT_LE(run->origin.x + run->measured_width, bounds.right);
        ++checked;
    }
    EXPECT_EQ(checked, 2u); // the sort and the extract button
    // The path bar keeps its room beside them.
    EXPECT_GT(toolbar.path_bar().widget_bounds().width(), 300);
}

// A fresh toolbar is compact before any placement. 759 keeps it compact with no change; 760
// crosses once; 1000 is still wide and crosses nothing.
TEST(FileToolbar, StartsCompactAndReportsOnlyCrossings) {
    CommandQueue queue;
    FileToolbar toolbar(queue);
    ToolbarState state;
    state.current_folder = "/h";
    toolbar.set_state(state);
    EXPECT_TRUE(toolbar.is_compact());
    chrome_test::place(toolbar, Rect{0, 0, 759, 46});
    EXPECT_FALSE(toolbar.take_structure_dirty());
    chrome_test::place(toolbar, Rect{0, 0, 760, 46});
    EXPECT_TRUE(toolbar.take_structure_dirty());
    EXPECT_FALSE(toolbar.take_structure_dirty()); // taken once
    chrome_test::place(toolbar, Rect{0, 0, 1000, 46});
    EXPECT_FALSE(toolbar.take_structure_dirty());
}

// At 900 in list mode the trailing row is view-mode then view_menu. Sort bounds fall back to the
// view-options button, and both menus anchor at its right edge, 2 below its bottom.
TEST(FileToolbar, MenuAnchors) {
    Bar list(900);
    // In list mode there is no sort button: the sort menu opens under the second trailing
    // control, the view-options button.
    const Rect options = list.toolbar.trailing_controls().back()->widget_bounds();
    EXPECT_EQ(list.toolbar.sort_button_bounds(), options);
    EXPECT_EQ(list.toolbar.sort_menu_anchor(), (morv_ui::Point{options.right, options.bottom + 2}));
    EXPECT_EQ(list.toolbar.options_menu_anchor(),
              (morv_ui::Point{options.right, options.bottom + 2}));
    EXPECT_EQ(list.toolbar.up_button_bounds(),
              list.toolbar.leading_controls().back()->widget_bounds());
    // An 8 margin on the right: 900 - 8 gives 892.
    EXPECT_EQ(options.right, 900 - 8);
    EXPECT_EQ(options.height(), 32);

    ToolbarState grid;
    grid.grid = true;
    Bar sorted(900, grid);
    // In grid mode the trailing row is view-mode, sort_menu, view_menu, so index 1 is the sort
    // button.
    EXPECT_EQ(sorted.toolbar.sort_button_bounds(),
              sorted.toolbar.trailing_controls()[1]->widget_bounds());

    ToolbarState archive;
    archive.in_archive = true;
    Bar inside(900, archive);
    // In an archive there is no options button. The anchor falls back to the bar's bottom-right
    // corner, (900, 46), its width and its height.
    EXPECT_FALSE(inside.toolbar.options_button_bounds());
    EXPECT_EQ(inside.toolbar.options_menu_anchor(), (morv_ui::Point{900, 46}));
}

TEST(FileToolbar, ButtonsFollowTheStateAndPushTheirCommands) {
    ToolbarState state;
    state.can_go_back = false;
    state.can_go_forward = true;
    state.has_parent = true;
    Bar bar(900, state);
    // Leading index 0 is Back and index 1 is Forward, following can_go_back and can_go_forward.
    EXPECT_FALSE(bar.toolbar.leading_controls()[0]->is_enabled()); // Back, empty history
    EXPECT_TRUE(bar.toolbar.leading_controls()[1]->is_enabled());

    const std::string invoke = morv_ui::Button::kInvokeActionId;
    // A button invocation's payload is the control key as a JSON string.
    EXPECT_EQ(bar.invoke(invoke, "\"files.up\""), (std::vector<AppCommand>{cmd::GoUp{}}));
    EXPECT_EQ(bar.invoke(invoke, "\"files.forward\""), (std::vector<AppCommand>{cmd::GoForward{}}));
    EXPECT_EQ(bar.invoke(invoke, "\"files.view_menu\""),
              (std::vector<AppCommand>{cmd::ShowAppMenu{}}));
    // Back is disabled, so no command is pushed, and the outcome reports a refusal.
    EXPECT_TRUE(bar.invoke(invoke, "\"files.back\"").empty());
    EXPECT_TRUE(bar.last_refused); // disabled: refused, not silently taken

    const std::string select = morv_ui::ToggleGroup::kSelectActionId;
    // A toggle selection names the control and an index: 1 sets the grid, 0 the list.
    EXPECT_EQ(bar.invoke(select, R"({"control":"files.view-mode","index":1})"),
              (std::vector<AppCommand>{cmd::SetViewMode{true}}));
    EXPECT_EQ(bar.invoke(select, R"({"control":"files.view-mode","index":0})"),
              (std::vector<AppCommand>{cmd::SetViewMode{false}}));
    // An index past the two segments, a negative index and a missing index are each refused and
    // push nothing.
    for (const char* payload :
         {R"({"control":"files.view-mode","index":2})",
          R"({"control":"files.view-mode","index":-1})", R"({"control":"files.view-mode"})"}) {
        EXPECT_TRUE(bar.invoke(select, payload).empty()) << payload;
        EXPECT_TRUE(bar.last_refused) << payload;
    }

    // A click on Up presses it too.
    const Rect up = *bar.toolbar.up_button_bounds();
    // Press and release 5 inside the Up button's top-left corner. The click also only queues an
    // invocation, run the same way as in invoke.
    chrome_test::send(bar.toolbar, morv_ui::Event::pointer_press(up.left + 5, up.top + 5));
    chrome_test::send(bar.toolbar, morv_ui::Event::pointer_release(up.left + 5, up.top + 5));
    while (auto pending = bar.toolbar.take_control_invocation()) {
        pending->run();
    }
    EXPECT_EQ(bar.queue.take_all(), (std::vector<AppCommand>{cmd::GoUp{}}));
}

// Up is published as a control resource under its key. Its hint and its accessibility label are
// both the files-up message, and the bar lists both action ids among its handlers.
TEST(FileToolbar, ButtonsAreNamedAndPublishedAsControls) {
    Bar bar(900);
    auto* up = dynamic_cast<morv_ui::Button*>(bar.toolbar.leading_controls().back().get());
    ASSERT_NE(up, nullptr);
    ASSERT_TRUE(up->resource());
    EXPECT_EQ(up->resource()->address, "morv.control:files.up");
    EXPECT_EQ(up->hint_text(), std::optional<std::string>(i18n::message("files-up")));
    EXPECT_EQ(up->accessibility()->label, std::optional<std::string>(i18n::message("files-up")));
    std::vector<std::string> handlers = bar.toolbar.resource_operation_handlers();
    EXPECT_NE(std::find(handlers.begin(), handlers.end(), morv_ui::Button::kInvokeActionId),
              handlers.end());
    EXPECT_NE(std::find(handlers.begin(), handlers.end(), morv_ui::ToggleGroup::kSelectActionId),
              handlers.end());
}

// With home at /h, the location /h/a opens in the editor as "~/a". Escape is consumed by the field
// and ends editing.
TEST(FileToolbar, EditingThePathStartsFromTheLocationInTildeForm) {
    ToolbarState state;
    state.current_folder = "/h/a";
    state.home = std::filesystem::path("/h");
    Bar bar(900, state);
    EXPECT_TRUE(bar.toolbar.begin_path_editing());
    EXPECT_TRUE(bar.toolbar.path_bar().is_editing());
    EXPECT_EQ(bar.toolbar.path_bar().autocomplete().text(), "~/a");
    // Keys reach the field first.
    EXPECT_TRUE(chrome_test::send(bar.toolbar, morv_ui::Event::key_press(morv_ui::Key::Escape)));
    EXPECT_FALSE(bar.toolbar.path_bar().is_editing());
}
