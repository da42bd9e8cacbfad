// The provided behaviour of the Widget interface: every default is defined in terms of the
// widget's other operations and of three walks over its children (every child, any child,
// first child).
#include <morv_ui/widget.hpp>

#include <algorithm>
#include <charconv>
#include <set>

namespace morv_ui {

// ---- Deadline ---------------------------------------------------------------------------

Deadline Deadline::from_instant(morv_base::MonoInstant t) {
    // Splits the count into whole seconds and nanoseconds in [0, 1e9). Integer division truncates
    // toward zero, so -1500000000 ns gives secs -1 and rem -500000000, which is adjusted to secs
    // -2 and nanos 500000000.
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    int64_t secs = ns / 1'000'000'000;
    int64_t rem = ns % 1'000'000'000;
    if (rem < 0) {
        rem += 1'000'000'000;
        secs -= 1;
    }
    return {secs, static_cast<uint32_t>(rem)};
}

// The inverse of from_instant; duration_cast truncates if the clock's tick is coarser than a
// nanosecond.
morv_base::MonoInstant Deadline::to_instant() const {
    return morv_base::MonoInstant{} +
           std::chrono::duration_cast<morv_base::MonoInstant::duration>(
               std::chrono::seconds(seconds) + std::chrono::nanoseconds(nanos));
}

// ---- Walks ------------------------------------------------------------------------------

void Widget::set_interaction_environment(const InteractionEnvironment& env) {
    // The default passes the environment down to every child; a widget without children ignores
    // it.
    for (Widget* c : children_mut()) {
        c->set_interaction_environment(env);
    }
}

// needs_redraw, is_layout_dirty and layout_needs_measure walk children through this method, while
// the other defaults use children() directly. Overriding it therefore changes only those three.
void Widget::for_each_child(const std::function<void(const Widget&)>& visit) const {
    for (const Widget* c : children()) {
        visit(*c);
    }
}

// The widget's own ids come first, then each child's ids depth-first. The set drops repeats while
// the vector keeps the order of first occurrence.
std::vector<std::string> Widget::resource_operation_handlers() const {
    std::vector<std::string> out;
    std::set<std::string> seen;
    auto add = [&](const std::string& id) {
        if (seen.insert(id).second) {
            out.push_back(id);
        }
    };
    for (const auto& id : handled_action_ids()) {
        add(id);
    }
    for (const Widget* c : children()) {
        for (const auto& id : c->resource_operation_handlers()) {
            add(id);
        }
    }
    return out;
}

// Reports whether target is a direct child or lies somewhere below one, stopping at the first hit.
// The default only searches; it changes nothing on the way.
bool Widget::reveal_descendant(const Widget* target) {
    for (Widget* c : children_mut()) {
        if (c == target || c->reveal_descendant(target)) {
            return true;
        }
    }
    return false;
}

// The hint comes only from this widget's own text and bounds. Children are not consulted, and
// empty text counts as no hint.
std::optional<std::pair<Rect, std::string>> Widget::hint_at(Point p) const {
    const Rect b = widget_bounds();
    if (!b.contains(p)) {
        return std::nullopt;
    }
    auto text = hint_text();
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return std::make_pair(b, *text);
}

namespace {

// Each piece of "n/n/n" must be an unsigned decimal integer; an empty piece fails.
bool parse_key_numbers(std::string_view text) {
    // "12/3" passes, while "12//3", "/3", "3/", "" and "-1" fail. from_chars accepts no sign and
    // must consume the whole piece, and a value beyond uint64 fails with result_out_of_range.
    size_t count = 0;
    size_t start = 0;
    while (true) {
        const size_t slash = text.find('/', start);
        const std::string_view piece = text.substr(
            start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (piece.empty()) {
            return false;
        }
        uint64_t value = 0;
        auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
        if (ec != std::errc{} || ptr != piece.data() + piece.size()) {
            return false;
        }
        ++count;
        if (slash == std::string_view::npos) {
            break;
        }
        start = slash + 1;
    }
    return count >= 1;
}

} // namespace

// Accepts ids shaped like "morv.key-action:<name>:<n/n/...>". For example,
// "morv.key-action:save:1/2" reaches perform_action. The name part is not inspected, but it cannot
// contain a colon because the first colon splits it off. Every other id returns false.
bool Widget::perform_semantic_action(std::string_view id, const SemanticAction& action) {
    constexpr std::string_view kPrefix = "morv.key-action:";
    if (!id.starts_with(kPrefix)) {
        return false;
    }
    const std::string_view rest = id.substr(kPrefix.size());
    const size_t colon = rest.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    if (!parse_key_numbers(rest.substr(colon + 1))) {
        return false;
    }
    return perform_action(action);
}

bool Widget::needs_commit() const {
    for (const Widget* c : children()) {
        if (c->needs_commit()) {
            return true;
        }
    }
    return false;
}

// The first child that yields an invocation wins and later children are not asked, so a call takes
// at most one.
std::optional<ControlInvocation> Widget::take_control_invocation() {
    for (Widget* c : children_mut()) {
        if (auto inv = c->take_control_invocation()) {
            return inv;
        }
    }
    return std::nullopt;
}

// Bindings from this widget's own accessibility tree come first, then each child's in order;
// duplicates are kept.
std::vector<ControlActionBinding> Widget::control_action_bindings() const {
    std::vector<ControlActionBinding> out = semantic_action_bindings(accessibility());
    for (const Widget* c : children()) {
        auto more = c->control_action_bindings();
        out.insert(out.end(), std::make_move_iterator(more.begin()),
                   std::make_move_iterator(more.end()));
    }
    return out;
}

void Widget::refresh_control_action_availability(const ActionAvailability& available) {
    for (Widget* c : children_mut()) {
        c->refresh_control_action_availability(available);
    }
}

void Widget::on_commit() {
    for (Widget* c : children_mut()) {
        c->on_commit();
    }
}

// ---- Resource operations ----------------------------------------------------------------

InvokeAnswer Widget::invoke_resource_operation(bool descend, const ResourceInvocation& inv) {
    // With descend false nothing is searched and the answer is "not matched". Otherwise the first
    // child with a result wins. A child that matched without a result also stops the search, and
    // that is reported as matched.
    if (!descend) {
        return {std::nullopt, false};
    }
    for (Widget* c : children_mut()) {
        InvokeAnswer a = c->invoke_resource_operation(descend, inv);
        if (a.result) {
            return a;
        }
        if (a.matched) {
            return {std::nullopt, true};
        }
    }
    return {std::nullopt, false};
}

// Maps the two-field answer: a result becomes Handled, a match alone becomes
// RecognisedWithoutResult, and anything else becomes NotHandled.
InvokeOutcome Widget::invoke_resource_operation_v2(bool descend, const ResourceInvocation& inv) {
    InvokeAnswer a = invoke_resource_operation(descend, inv);
    if (a.result) {
        return {InvokeOutcome::Kind::Handled, std::move(a.result), {}};
    }
    if (a.matched) {
        return {InvokeOutcome::Kind::RecognisedWithoutResult, std::nullopt, {}};
    }
    return {InvokeOutcome::Kind::NotHandled, std::nullopt, {}};
}

// Children are asked first, and the first answer other than NotSupported wins. After that the
// synchronous path runs with descend true, which walks the children again through
// invoke_resource_operation. A Handled result is reported as FinishedAtOnce.
StartOutcome Widget::start_resource_operation(const OperationId& id,
                                              const ResourceInvocation& inv) {
    for (Widget* c : children_mut()) {
        StartOutcome o = c->start_resource_operation(id, inv);
        if (o.kind != StartOutcome::Kind::NotSupported) {
            return o;
        }
    }
    InvokeOutcome own = invoke_resource_operation_v2(true, inv);
    switch (own.kind) {
    case InvokeOutcome::Kind::Handled:
        return {StartOutcome::Kind::FinishedAtOnce, std::move(own.result), {}};
    case InvokeOutcome::Kind::RecognisedWithoutResult:
        return {StartOutcome::Kind::RecognisedWithoutResult, std::nullopt, {}};
    case InvokeOutcome::Kind::NotHandled:
        break;
    }
    return {StartOutcome::Kind::NotSupported, std::nullopt, {}};
}

StartOutcome Widget::start_resource_operation_with_document(const OperationId& id,
                                                            const ResourceInvocation& inv,
                                                            persist::Document*) {
    // The default ignores the document and behaves exactly like start_resource_operation.
    return start_resource_operation(id, inv);
}

// The first child that reports id finished supplies the result; later children are not polled on
// this call.
std::optional<FinishedOperation> Widget::poll_resource_operation(const OperationId& id) {
    for (Widget* c : children_mut()) {
        if (auto f = c->poll_resource_operation(id)) {
            return f;
        }
    }
    return std::nullopt;
}

// ---- Scheduling and drawing ------------------------------------------------------------

bool Widget::needs_animation_frame() const {
    for (const Widget* c : children()) {
        if (c->needs_animation_frame()) {
            return true;
        }
    }
    return false;
}

// Returns the earliest deadline among the children by Deadline's operator<, or none if no child
// has one.
std::optional<Deadline> Widget::next_wake_deadline() const {
    std::optional<Deadline> best;
    for (const Widget* c : children()) {
        auto d = c->next_wake_deadline();
        if (d && (!best || *d < *best)) {
            best = d;
        }
    }
    return best;
}

// Only the first child's overlay is reported, even if several are open.
std::optional<Rect> Widget::open_overlay_rect() const {
    for (const Widget* c : children()) {
        if (auto r = c->open_overlay_rect()) {
            return r;
        }
    }
    return std::nullopt;
}

// Any child needing a redraw is enough. A widget whose walk visits no child reports true, so a
// leaf that does not override this is redrawn every time. A container whose two children both
// report false reports false.
bool Widget::needs_redraw() const {
    bool visited = false;
    bool any = false;
    for_each_child([&](const Widget& c) {
        visited = true;
        if (!any && c.needs_redraw()) {
            any = true;
        }
    });
    return visited ? any : true;
}

// Adds one rectangle for the whole widget and does not recurse, so a container's damage covers all
// of its children.
void Widget::collect_damage(std::vector<Rect>& damage) const {
    if (needs_redraw()) {
        damage.push_back(widget_bounds());
    }
}

void Widget::mark_drawn() {
    for (Widget* c : children_mut()) {
        c->mark_drawn();
    }
}

void Widget::release_scene_cache() {
    for (Widget* c : children_mut()) {
        c->release_scene_cache();
    }
}

bool Widget::is_layout_dirty() const {
    bool visited = false;
    bool any = false;
    for_each_child([&](const Widget& c) {
        visited = true;
        if (!any && c.is_layout_dirty()) {
            any = true;
        }
    });
    // Same rule as needs_redraw: a childless default counts as dirty.
    return visited ? any : true;
}

bool Widget::layout_needs_measure() const {
    bool visited = false;
    bool any = false;
    for_each_child([&](const Widget& c) {
        visited = true;
        if (!any && c.layout_needs_measure()) {
            any = true;
        }
    });
    // A widget with no children falls back to is_layout_dirty, which is true for a leaf that
    // overrides neither method.
    return visited ? any : is_layout_dirty();
}

// With no clip the widget is visible. Otherwise it is visible only when the intersection has
// non-zero area; a zero width or height hides it.
bool clip_leaves_visible(const std::optional<Rect>& clip, const Rect& bounds) {
    if (!clip) {
        return true;
    }
    const Rect i = intersect(*clip, bounds);
    const double area = (i.right - i.left) * (i.bottom - i.top);
    return area != 0.0;
}

void Widget::draw_with_presence(DrawContext& ctx) {
    if (!clip_leaves_visible(ctx.clip(), widget_bounds())) {
        return;
    }
    // Widgets hidden by the clip skip draw entirely; draw itself is then never called for them.
    draw(ctx);
}

void Widget::draw_overlay(DrawContext& ctx) {
    // Every child draws its overlay, whether or not it has an open one.
    for (Widget* c : children_mut()) {
        c->draw_overlay(ctx);
    }
}

// ---- Free helpers -----------------------------------------------------------------------

namespace {

// Visits nodes in pre-order. A node without an action adds nothing, but its children are still
// visited. A missing key falls back to access_key of the node's id.
void collect_bindings(const AccessNode& node, std::vector<ControlActionBinding>& out) {
    if (node.action) {
        out.push_back({node.key.value_or(access_key(node.id)), node.id, *node.action});
    }
    for (const auto& c : node.children) {
        collect_bindings(c, out);
    }
}

} // namespace

std::vector<ControlActionBinding> semantic_action_bindings(const std::optional<AccessNode>& node) {
    std::vector<ControlActionBinding> out;
    if (node) {
        collect_bindings(*node, out);
    }
    return out;
}

// The widget's own anchors are searched before its children, depth-first, and the first anchor
// with an equal id wins.
std::optional<Rect> find_anchor_by_id(const Widget& widget, std::string_view id) {
    for (const auto& a : widget.element_anchors()) {
        if (a.id == id) {
            return a.rect;
        }
    }
    for (const Widget* c : widget.children()) {
        if (auto r = find_anchor_by_id(*c, id)) {
            return r;
        }
    }
    return std::nullopt;
}

} // namespace morv_ui
