#pragma once
// The Widget interface: every element of the window is a Widget. A widget type implements
// the few operations it needs; every other operation has a provided default here, defined in
// terms of the others and of the walks over the widget's children (every child, any child,
// first child). Containers own their children and report them through children() and
// children_mut() in a fixed order.
#include <morv_ui/access.hpp>
#include <morv_ui/context.hpp>
#include <morv_ui/event.hpp>
#include <morv_ui/geometry.hpp>
#include <morv_ui/layout.hpp>

#include <morv_actions/actions.hpp>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morv_ui {

class SearchProvider; // search.hpp
class NearbySendHost; // nearby_host.hpp
namespace persist {
class Document;
}

// An element id with the rectangle where that element is drawn.
struct ElementAnchor {
    std::string id;
    Rect rect;
    bool operator==(const ElementAnchor&) const = default;
};

// A point in time for the wake-up of the window loop: whole seconds and nanoseconds of the
// monotonic clock.
struct Deadline {
    int64_t seconds = 0;
    uint32_t nanos = 0;
    static Deadline from_instant(morv_base::MonoInstant t);
    morv_base::MonoInstant to_instant() const;
    // Seconds compared first, then nanoseconds.
    bool operator<(const Deadline& o) const {
        return seconds != o.seconds ? seconds < o.seconds : nanos < o.nanos;
    }
    bool operator==(const Deadline&) const = default;
};

// Semantic (accessibility) action numbers.
enum class SemanticActionKind : uint32_t {
    Default = 0, // activate
    Focus = 1,
    ShowContextMenu = 2,
    Increment = 3,
    Decrement = 4,
    ScrollIntoView = 5,
    SetValue = 6,
    Expand = 7,
    Collapse = 8,
    Select = 9,
};

// An accessibility action with its two values.
struct SemanticAction {
    uint32_t action = 0;
    uint64_t value_a = 0;
    uint64_t value_b = 0;
    static SemanticAction of(SemanticActionKind k, uint64_t a = 0, uint64_t b = 0) {
        return {static_cast<uint32_t>(k), a, b};
    }
    bool is(SemanticActionKind k) const { return action == static_cast<uint32_t>(k); }
    bool operator==(const SemanticAction&) const = default;
};

// A press of a control (a button press, or an invocation of its "invoke"/"select" action)
// waiting for the toolkit to collect and run it.
struct ControlInvocation {
    std::string control_id;
    std::optional<int64_t> segment; // the chosen segment of a segmented control
    std::shared_ptr<const std::function<void(const ControlInvocation&)>> callback;
    // Runs the control's callback (nothing without one).
    void run() const {
        if (callback && *callback) {
            (*callback)(*this);
        }
    }
};

// An accessibility node's action bound for invocation.
struct ControlActionBinding {
    uint64_t node_key = 0;
    std::string node_id;
    morv_actions::ActionBinding binding;
    bool operator==(const ControlActionBinding&) const = default;
};

// Answers whether a bound action is available now.
using ActionAvailability = std::function<bool(const morv_actions::ActionBinding&)>;

// One invocation of a published action: operation type byte (0, 1 effect, 2 view), target
// action id, JSON payload, and the invoker's context.
struct ResourceInvocation {
    uint8_t operation_type = 1;
    std::string action_id;
    std::string payload;
    morv_actions::ActionContext context;
};

// The result of an invocation that a widget recognised: done (with optional JSON output) or
// refused with a short English sentence.
struct InvokeResult {
    bool refused = false;
    std::string refusal;
    std::optional<std::string> output;
    static InvokeResult done(std::optional<std::string> out = std::nullopt) {
        return {false, {}, std::move(out)};
    }
    static InvokeResult refuse(std::string text) { return {true, std::move(text), std::nullopt}; }
    bool operator==(const InvokeResult&) const = default;
};

// invoke_resource_operation's answer: an optional result and whether the invocation matched.
struct InvokeAnswer {
    std::optional<InvokeResult> result;
    bool matched = false;
    bool operator==(const InvokeAnswer&) const = default;
};

struct InvokeOutcome {
    enum class Kind : uint8_t { Handled, RecognisedWithoutResult, NotHandled };
    Kind kind = Kind::NotHandled;
    std::optional<InvokeResult> result;  // Handled
    std::vector<std::string> candidates; // NotHandled: empty
    bool operator==(const InvokeOutcome&) const = default;
};

using OperationId = std::array<uint8_t, 16>;

struct StartOutcome {
    enum class Kind : uint8_t {
        NotSupported,   // unhandled
        FinishedAtOnce, // completed during the call, with its result
        RecognisedWithoutResult,
        Started, // runs on; collect with poll_resource_operation
        Refused, // refused with a text
    };
    Kind kind = Kind::NotSupported;
    std::optional<InvokeResult> result;
    std::string refusal;
    bool operator==(const StartOutcome&) const = default;
};

// A finished long-running operation handed back by poll_resource_operation.
struct FinishedOperation {
    OperationId id{};
    InvokeResult result;
};

// folder_resource's answer: a resource or none, with the answered mark.
struct FolderResourceAnswer {
    std::optional<morv_actions::Resource> resource;
    bool answered = true;
};

class Widget {
public:
    Widget() = default;
    Widget(const Widget&) = delete;
    Widget& operator=(const Widget&) = delete;
    virtual ~Widget() = default;

    // --- Host interfaces -------------------------------------------------------------
    virtual NearbySendHost* nearby_send_host() { return nullptr; }
    // The title the window should carry now (asked of the root after every turn); none keeps
    // the title it has.
    virtual std::optional<std::string> window_title() const { return std::nullopt; }
    // Passes the environment to every child.
    virtual void set_interaction_environment(const InteractionEnvironment& env);

    // --- Frame cycle -----------------------------------------------------------------
    virtual void sync(State& state) {}
    virtual bool update(State& state) { return false; }
    // Required: creates the widget's layout node (and its children's) and returns it.
    virtual NodeId build_layout(LayoutTree& tree, const LayoutContext& ctx) = 0;
    // A measured leaf's content size.
    virtual SizeF measure(KnownSize known, AvailableSize available) { return {0, 0}; }
    virtual void adjust_layout_style(NodeStyle& style) {}
    // Required: reads the computed box of `node` (relative to `origin`, the parent's
    // top-left in window coordinates) and lays out the children.
    virtual void apply_layout(const LayoutTree& tree, NodeId node, Point origin) = 0;
    // Required.
    virtual void draw(DrawContext& ctx) = 0;
    // Required. Pointer positions are event.position() (divided by the scale factor).
    virtual void handle_event(const Event& event, EventContext& ctx) = 0;

    // --- Children --------------------------------------------------------------------
    virtual std::vector<const Widget*> children() const { return {}; }
    // Visits children() in order.
    virtual void for_each_child(const std::function<void(const Widget&)>& visit) const;
    virtual std::vector<Widget*> children_mut() { return {}; }

    // --- Identity --------------------------------------------------------------------
    virtual std::vector<std::string> handled_action_ids() const { return {}; }
    // The widget's own handled_action_ids, then every child's handlers; duplicates collapse
    // (first occurrence kept).
    virtual std::vector<std::string> resource_operation_handlers() const;
    virtual std::string_view widget_type_name() const = 0;
    virtual std::optional<std::string> widget_key() const { return std::nullopt; }
    // The widget itself for callers that know its type (dynamic_cast), or none.
    virtual Widget* as_any() { return nullptr; }
    // True when a child is `target` itself or any child reveals it; later children are not
    // asked.
    virtual bool reveal_descendant(const Widget* target);
    virtual std::vector<ElementAnchor> element_anchors() const { return {}; }
    virtual Rect widget_bounds() const = 0;
    virtual std::optional<Rect> child_clip_rect() const { return std::nullopt; }

    // --- Pointer, hints, focus -------------------------------------------------------
    virtual std::optional<uint32_t> cursor_shape(Point p) const { return std::nullopt; }
    virtual std::optional<std::string> hint_text() const { return std::nullopt; }
    // When p lies inside widget_bounds and hint_text is a non-empty text: the bounds and the
    // text.
    virtual std::optional<std::pair<Rect, std::string>> hint_at(Point p) const;
    virtual bool is_focusable() const { return false; }
    virtual void set_focus(bool focused) {}
    virtual bool has_focus() const { return false; }
    virtual bool has_open_overlay() const { return false; }
    // The widgets the keyboard goes through below this one, in order: its children, and the
    // parts it lays out, draws and hands events to itself outside them (a button drawn over
    // an error card).
    virtual std::vector<Widget*> focus_children() { return children_mut(); }
    // Asked of the root when the part with this key is not shown: the key of the part shown in
    // its place, which takes the keyboard while it is away (an error card's button in place of
    // a list that could not be read, and the list again once it is read), or none.
    virtual std::optional<std::string> focus_stand_in(std::string_view key) const {
        return std::nullopt;
    }

    // --- Accessibility and actions ---------------------------------------------------
    virtual std::optional<AccessNode> accessibility() const { return std::nullopt; }
    virtual bool perform_action(const SemanticAction& action) { return false; }
    // "morv.key-action:" + "<name>:<n>/<n>/..." calls perform_action; see widget.cpp.
    virtual bool perform_semantic_action(std::string_view id, const SemanticAction& action);
    virtual bool is_enabled() const { return true; }
    virtual bool needs_commit() const;
    virtual std::optional<ControlInvocation> take_control_invocation();
    // semantic_action_bindings of the own accessibility node, then every child's.
    virtual std::vector<ControlActionBinding> control_action_bindings() const;
    virtual void refresh_control_action_availability(const ActionAvailability& available);
    virtual void on_commit();
    virtual std::optional<std::string> presence_key() const { return std::nullopt; }
    virtual bool needs_idle_sync() const { return false; }
    virtual std::optional<PermissionScope> permission_scope() const { return std::nullopt; }

    // --- Published resources ---------------------------------------------------------
    virtual std::vector<morv_actions::Resource>
    resources(const morv_actions::ActionContext& ctx) const {
        return {};
    }
    virtual std::optional<FolderResourceAnswer> folder_resource(uint64_t request_a,
                                                                uint64_t request_b) const {
        return std::nullopt;
    }
    virtual std::optional<morv_actions::Resource>
    resource_for(const morv_actions::ActionContext& ctx, std::string_view address) const {
        return std::nullopt;
    }
    virtual std::vector<std::shared_ptr<SearchProvider>> search_providers() const { return {}; }
    // Resource dispatch: (none, not matched) when descend is false; else the first child with
    // a result gives it; a child answering (none, matched) stops with (none, matched). This is
    // the one entry point a widget overrides to answer invocations itself: the container walk
    // asks each child through it, so a control answering anywhere else would never be reached.
    virtual InvokeAnswer invoke_resource_operation(bool descend, const ResourceInvocation& inv);
    // The same answer as an outcome; not overridable, so it can never disagree with the walk.
    InvokeOutcome invoke_resource_operation_v2(bool descend, const ResourceInvocation& inv);
    virtual StartOutcome start_resource_operation(const OperationId& id,
                                                  const ResourceInvocation& inv);
    virtual StartOutcome start_resource_operation_with_document(const OperationId& id,
                                                                const ResourceInvocation& inv,
                                                                persist::Document* document);
    virtual std::optional<FinishedOperation> poll_resource_operation(const OperationId& id);

    // --- Loop scheduling -------------------------------------------------------------
    virtual bool wants_pointer_capture() const { return false; }
    virtual bool needs_animation_frame() const;
    // The earliest child deadline (ties keep the first found).
    virtual std::optional<Deadline> next_wake_deadline() const;
    virtual std::optional<Rect> open_overlay_rect() const;
    virtual bool take_structure_dirty() { return false; }
    // Without children true; else any child.
    virtual bool needs_redraw() const;
    // Adds widget_bounds when needs_redraw.
    virtual void collect_damage(std::vector<Rect>& damage) const;
    virtual void mark_drawn();
    virtual void release_scene_cache();
    // Without children true; else any child.
    virtual bool is_layout_dirty() const;
    // Without children is_layout_dirty; else any child.
    virtual bool layout_needs_measure() const;
    // draw, skipped when the presence clip leaves nothing of widget_bounds visible.
    virtual void draw_with_presence(DrawContext& ctx);
    virtual void draw_overlay(DrawContext& ctx);
};

using WidgetBox = std::unique_ptr<Widget>;

// Whether a widget with these bounds is drawn under the clip (see draw_with_presence).
bool clip_leaves_visible(const std::optional<Rect>& clip, const Rect& bounds);

// The (key, binding) of every node of the tree (this node first, depth first) that carries an
// action binding.
std::vector<ControlActionBinding> semantic_action_bindings(const std::optional<AccessNode>& node);

// The rectangle of the first anchor with exactly this id: the widget's own anchors first,
// then each child subtree in order.
std::optional<Rect> find_anchor_by_id(const Widget& widget, std::string_view id);

} // namespace morv_ui
