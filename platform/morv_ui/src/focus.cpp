// Keyboard focus across the widget tree: the stops in tree order, Tab steps along them, focus
// requests and giving focus back to widgets made anew by a layout.
#include <morv_ui/focus.hpp>

#include <algorithm>
#include <functional>

namespace morv_ui {

namespace {

// Every widget below `w` (not `w` itself), depth first, each before its children.
void visit_below(Widget& w, const std::function<void(Widget&)>& f) {
    for (Widget* c : w.children_mut()) {
        if (c != nullptr) {
            f(*c);
            visit_below(*c, f);
        }
    }
}

bool is_stop(const Widget& w) {
    return w.is_focusable() && w.is_enabled() && w.widget_key().has_value() &&
           !w.widget_bounds().is_empty();
}

std::optional<size_t> index_of_key(const std::vector<Widget*>& chain, std::string_view key) {
    for (size_t i = 0; i < chain.size(); ++i) {
        if (chain[i]->widget_key() == key) {
            return i;
        }
    }
    return std::nullopt;
}

} // namespace

std::vector<Widget*> focus_chain(Widget& root) {
    std::vector<Widget*> out;
    visit_below(root, [&](Widget& w) {
        if (is_stop(w)) {
            out.push_back(&w);
        }
    });
    return out;
}

Widget* focused_widget(Widget& root) {
    Widget* found = nullptr;
    visit_below(root, [&](Widget& w) {
        if (found == nullptr && w.has_focus()) {
            found = &w;
        }
    });
    return found;
}

bool has_open_overlay_in(const Widget& root) {
    if (root.has_open_overlay()) {
        return true;
    }
    for (const Widget* c : root.children()) {
        if (c != nullptr && has_open_overlay_in(*c)) {
            return true;
        }
    }
    return false;
}

bool is_focus_step(const Event& event) {
    return event.is_key_press(Key::Tab) && !event.modifiers.control && !event.modifiers.super &&
           !event.modifiers.alt;
}

void FocusTracker::focus(Widget& root, std::string_view key) {
    // A field that the window draws over its parts (a name being edited, a search) asks for
    // the keyboard under a key the tree does not carry: it has it already, and the part it
    // belongs to keeps focus.
    bool carried = false;
    visit_below(root, [&](Widget& w) { carried = carried || w.widget_key() == key; });
    if (!carried) {
        return;
    }
    visit_below(root, [&](Widget& w) {
        if (w.widget_key() == key) {
            if (!w.has_focus()) {
                w.set_focus(true);
            }
        } else if (w.has_focus()) {
            w.set_focus(false);
        }
    });
    key_ = std::string(key);
    if (auto at = index_of_key(focus_chain(root), key)) {
        index_ = at;
    }
}

bool FocusTracker::step(Widget& root, bool backward) {
    if (has_open_overlay_in(root)) {
        return false;
    }
    const std::vector<Widget*> chain = focus_chain(root);
    const size_t n = chain.size();
    if (n == 0) {
        return false;
    }
    std::optional<size_t> from;
    for (size_t i = 0; i < n && !from; ++i) {
        if (chain[i]->has_focus()) {
            from = i;
        }
    }
    if (!from && key_) {
        from = index_of_key(chain, *key_);
    }
    size_t to = 0;
    if (from) {
        to = backward ? (*from + n - 1) % n : (*from + 1) % n;
    } else if (index_) {
        // The focused stop left the tree (a button that became disabled, a part no longer
        // shown): Tab goes on with the stop that took its place, Shift+Tab with the one before.
        const size_t at = std::min(*index_, n);
        to = backward ? (at + n - 1) % n : at % n;
    } else {
        to = backward ? n - 1 : 0;
    }
    focus(root, *chain[to]->widget_key());
    index_ = to;
    return true;
}

void FocusTracker::restore(Widget& root) {
    if (!key_ || focused_widget(root) != nullptr) {
        return;
    }
    for (Widget* w : focus_chain(root)) {
        if (w->widget_key() == *key_) {
            w->set_focus(true);
            return;
        }
    }
}

} // namespace morv_ui
