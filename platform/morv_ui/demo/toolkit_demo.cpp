// A small window made of the toolkit's interactive widgets, for the end-to-end test: it runs
// the real window loop and writes what its widgets saw to a report file after every event.
//
//   toolkit_demo REPORT_FILE
//
// Window: a text field, a "Press me" button, a list/grid switch; a secondary press opens a
// context menu; a worker thread wakes the loop once. Exit status 0 when the window closes.
#include <morv_ui/button.hpp>
#include <morv_ui/context_menu.hpp>
#include <morv_ui/desktop.hpp>
#include <morv_ui/launch.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/text_input.hpp>
#include <morv_ui/theme.hpp>
#include <morv_ui/toggle_group.hpp>
#include <morv_ui/user_dirs.hpp>

#include <atomic_file/atomic_file.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace morv_ui;

namespace {

// This flag is written by the detached worker thread and read on the loop thread in sync and
// write_report, so it must be atomic.
std::atomic<bool> g_worker_done{false};

// The control callbacks only append command strings to queue_. drain applies them to presses_ and
// view_ and then rewrites the report, so all state changes happen in one place.
class DemoRoot final : public Widget {
public:
    explicit DemoRoot(std::string report) : report_(std::move(report)) {
        input_ = TextInput::local();
        input_->with_id("demo.input").with_placeholder("Type here");
        button_ = Button::create("demo.press", "Press me");
        button_->on_action([this](const ControlInvocation&) { queue_.push_back("press"); });
        toggle_ = ToggleGroup::create({"List", "Grid"}, 0);
        toggle_->with_key("demo.view").on_action([this](const ControlInvocation& inv) {
            // An invocation without a segment is recorded as "view -1".
            queue_.push_back("view " + std::to_string(inv.segment.value_or(-1)));
        });
        for (const char* label : {"Open", "Rename", "Delete"}) {
            menu_.push(menu_item(label, [] {}));
        }
        menu_.push(MenuItem::separator_item()).push(menu_item("Disabled", [] {}).disabled());
        menu_.push(menu_item(
            "Show hidden", [] {}, 1));
    }

    // Runs the commands that controls pushed (the loop calls it after their invocations).
    void drain() {
        // "press" adds one to the count. Any other command replaces view_, so only the last view
        // change in a batch counts.
        for (const auto& c : queue_) {
            if (c == "press") {
                ++presses_;
            } else {
                view_ = c;
            }
        }
        queue_.clear();
        write_report();
    }

    // The report has seven lines: text, presses, view, menu, keys, worker and size. The size is
    // truncated to whole pixels, e.g. a width of 639.6 is written as 639.
    void write_report() {
        std::string r;
        r += "text=" + input_->text() + "\n";
        r += "presses=" + std::to_string(presses_) + "\n";
        r += "view=" + view_ + "\n";
        r += "menu=" + menu_choice_ + "\n";
        r += "keys=" + keys_ + "\n";
        r += "worker=" + std::string(g_worker_done.load() ? "seen" : "pending") + "\n";
        r += "size=" + std::to_string(static_cast<int>(bounds_.width())) + "x" +
             std::to_string(static_cast<int>(bounds_.height())) + "\n";
        // The file is rewritten only when the text differs from the last one written. This lets
        // drain and apply_layout call this function after every event without writing each time.
        if (r != last_report_) {
            last_report_ = r;
            (void)atomic_file::write(report_, r);
        }
    }

    // The first sync after the worker sets the flag writes the report once with worker=seen.
    // worker_seen_ stops later syncs from writing again.
    void sync(State&) override {
        if (g_worker_done.load() && !worker_seen_) {
            worker_seen_ = true;
            write_report();
        }
    }
    // Builds a row that fills the width and is 32 high, with 12 between its children. It holds a
    // field that is always 280 wide, the button and the toggle. The row sits inside a column with
    // 16 padding that fills the window. nodes_ records the three child ids in that order for
    // apply_layout.
    NodeId build_layout(LayoutTree& tree, const LayoutContext& ctx) override {
        NodeStyle row;
        row.direction = FlexDirection::Row;
        row.gap_column = 12;
        row.align_items = Align::Center;
        row.size = {Dimension::percent(1), Dimension::points(32)};
        NodeStyle field;
        field.size = {Dimension::points(280), Dimension::points(32)};
        field.flex_shrink = 0;
        // The text field gets a plain leaf instead of its own layout, and apply_layout places it
        // with move_to.
        const NodeId f = tree.new_leaf(field);
        const NodeId b = button_->build_layout(tree, ctx);
        const NodeId t = toggle_->build_layout(tree, ctx);
        const NodeId r = tree.new_with_children(row, {f, b, t});
        NodeStyle root;
        root.direction = FlexDirection::Column;
        root.size = {Dimension::percent(1), Dimension::percent(1)};
        root.padding = Edges::all(16);
        nodes_ = {f, b, t};
        return tree.new_with_children(root, {r});
    }
    void apply_layout(const LayoutTree& tree, NodeId node, Point origin) override {
        bounds_ = tree.layout(node).rect_at(origin);
        // The root has only the row as its child. Child rects are placed relative to the row's
        // origin, which is found from bounds_.
        const NodeId row = tree.children(node)[0];
        const Point row_origin = tree.layout(row).rect_at(bounds_.origin()).origin();
        input_->move_to(tree.layout(nodes_[0]).rect_at(row_origin));
        button_->apply_layout(tree, nodes_[1], row_origin);
        toggle_->apply_layout(tree, nodes_[2], row_origin);
        // The menu's viewport is kept equal to the window bounds after every layout.
        menu_.set_viewport(bounds_);
        write_report();
    }
    void draw(DrawContext& ctx) override {
        ctx.scene.fill_rect(bounds_, ctx.theme.colors.window_background);
        input_->draw(ctx);
        button_->draw(ctx);
        toggle_->draw(ctx);
        // The y of 64 is below the 16 padding plus the 32-high row, which end at 48.
        ctx.text.draw_text(ctx.scene, "Presses: " + std::to_string(presses_) + "   " + view_,
                           Point{16, 64}, ctx.theme.text_body, ctx.theme.colors.text_secondary);
    }
    void draw_overlay(DrawContext& ctx) override { menu_.draw(ctx); }
    // Every key press is logged before anything else, even while the menu is open. A named key is
    // written as "<n>" with its enum value, a press with Control as "^" followed by the unmodified
    // text, and anything else as the typed text.
    void handle_event(const Event& e, EventContext& ctx) override {
        if (e.kind == EventKind::KeyPress) {
            keys_ += e.key ? "<" + std::to_string(static_cast<int>(*e.key)) + ">"
                           : (e.modifiers.control ? "^" + e.unmodified : e.text);
        }
        // While the menu is open it takes every event, and none reach the children. A primary
        // press closes it and records the item under the pointer if there is one. A key press goes
        // to the menu, and an activated item is recorded.
        if (menu_.is_open()) {
            if (e.is_press(PointerButton::Primary)) {
                auto i = menu_.item_at(e.position());
                menu_.close();
                if (i) {
                    menu_choice_ = menu_.items()[*i].label;
                }
                ctx.handled = true;
            } else if (e.is_key_press()) {
                menu_.handle_event(e, ctx);
                if (auto i = menu_.take_activated()) {
                    menu_choice_ = menu_.items()[*i].label;
                }
            }
            drain();
            return;
        }
        // A secondary press that arrives while no menu is open opens the menu at the pointer and
        // is consumed.
        if (e.is_press(PointerButton::Secondary)) {
            menu_.open_at(e.position());
            ctx.handled = true;
            return;
        }
        // Focus moves to the field on a press inside it and leaves it on a press elsewhere.
        if (e.is_press(PointerButton::Primary) && !input_->widget_bounds().contains(e.position())) {
            input_->set_focus(false);
        }
        // The children get the event in the order input, button, toggle, until one of them marks
        // it handled.
        for (Widget* w : children_mut()) {
            w->handle_event(e, ctx);
            if (ctx.handled) {
                break;
            }
        }
        // Applies any commands that the children's callbacks queued during this event.
        drain();
    }
    std::vector<const Widget*> children() const override {
        return {input_.get(), button_.get(), toggle_.get()};
    }
    std::vector<Widget*> children_mut() override {
        return {input_.get(), button_.get(), toggle_.get()};
    }
    std::string_view widget_type_name() const override { return "DemoRoot"; }
    Rect widget_bounds() const override { return bounds_; }
    std::optional<Deadline> next_wake_deadline() const override { return std::nullopt; }

private:
    std::string report_;
    std::unique_ptr<TextInput> input_;
    std::unique_ptr<Button> button_;
    std::unique_ptr<ToggleGroup> toggle_;
    ContextMenu menu_;
    std::vector<NodeId> nodes_;
    std::vector<std::string> queue_;
    int presses_ = 0;
    // This starts at "view 0" to match the toggle's initial selection of 0.
    std::string view_ = "view 0";
    std::string menu_choice_;
    std::string keys_;
    bool worker_seen_ = false;
    std::string last_report_;
    Rect bounds_;
};

} // namespace

int main(int argc, char** argv) {
    // A missing report path exits with 2. A failure in the window loop exits with 1.
    if (argc < 2) {
        std::fprintf(stderr, "usage: toolkit_demo REPORT_FILE\n");
        return 2;
    }
    const std::string report = argv[1];
    launch::LaunchConfig config;
    config.app_id = "org.morv.toolkit-demo";
    config.default_window_size = [] {
        return launch::WindowSize{640, 240};
    };
    // report is captured by reference, which holds because main's local outlives launch::run. The
    // worker captures nothing: after 300 ms it sets the flag and wakes the loop.
    config.build_root =
        [&](const launch::LaunchRequest&) -> std::expected<WidgetBox, launch::LaunchError> {
        auto root = std::make_unique<DemoRoot>(report);
        // A worker that finishes later and wakes the loop, as background jobs do.
        std::thread([] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            g_worker_done.store(true);
            wake_event_loop();
        }).detach();
        return root;
    };
    // The cast holds because build_root always makes the root a DemoRoot.
    config.after_event = [](Widget& root) {
        static_cast<DemoRoot&>(root).drain();
    };
    auto result = launch::run(std::move(config));
    if (!result) {
        std::fprintf(stderr, "Error: %s\n", result.error().debug_text().c_str());
        return 1;
    }
    return 0;
}
