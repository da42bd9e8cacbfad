#pragma once
// Keyboard focus across the widget tree. Widgets say whether they can take focus; the toolkit
// moves it between them: Tab and Shift+Tab go along the focus stops when no widget took the key,
// a widget's focus request moves focus to it, and a widget that its owner builds anew at every
// layout gets focus back by its key. The stops are the widgets that are focusable, enabled,
// keyed and laid out with an area, in tree order (each widget before its children, children in
// their order): the order in which the window reads them. While an overlay is open (a menu, a
// modal panel, a list of suggestions) Tab does not leave it for the widgets beneath.
#include <morv_ui/event.hpp>
#include <morv_ui/widget.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morv_ui {

// The focus stops below `root` (the root itself is never one), in order.
std::vector<Widget*> focus_chain(Widget& root);
// The first widget below `root` (depth first) that has focus, or none.
Widget* focused_widget(Widget& root);
// Whether any widget of the tree, the root included, has an overlay open.
bool has_open_overlay_in(const Widget& root);
// Tab or Shift+Tab without Control, Super or Alt: a step along the focus stops.
bool is_focus_step(const Event& event);

class FocusTracker {
public:
    // Gives focus to the widget with this key and takes it from every other widget below the
    // root, and remembers the key. A key that no widget of the tree carries (a field drawn over
    // the parts, which holds the keyboard itself) changes nothing.
    void focus(Widget& root, std::string_view key);
    // One step to the next stop (the previous one with `backward`), wrapping at either end.
    // It starts from the stop that has focus, else from the remembered one, else from where the
    // remembered one was when it left the tree; with none of these, from before the first (after
    // the last) stop. False, with focus left alone, when an overlay is open or there is no stop.
    bool step(Widget& root, bool backward);
    // After a layout made widgets anew: when no widget has focus, the stop with the remembered
    // key gets it back.
    void restore(Widget& root);
    const std::optional<std::string>& key() const { return key_; }

private:
    std::optional<std::string> key_;
    // The remembered stop's place in the chain when it was focused.
    std::optional<size_t> index_;
};

} // namespace morv_ui
