// The shortcut table and its lookup.
#include "commands/keymap.hpp"

#include <vector>

namespace file_explorer::commands::keymap {

namespace {

using morv_ui::Key;
using enum Need;
using cmd::CursorStep;

bool ascii_iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    };
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

bool satisfies(Need need, bool value) {
    return need == Any || (need == Held) == value;
}

// A text row: held with Control or Super unless said otherwise.
Binding typed(std::string_view text, AppCommand command, Need shift = Any) {
    return Binding{.text = text, .primary = Held, .shift = shift, .command = std::move(command)};
}

Binding pressed(Key key, AppCommand command) {
    return Binding{.key = key, .command = std::move(command)};
}

// A cursor key: Shift extends the selection, so each step is two rows.
void add_step(std::vector<Binding>& rows, Key key, CursorStep step, Need grid) {
    for (const bool extend : {false, true}) {
        rows.push_back(Binding{.key = key,
                               .shift = extend ? Held : Free,
                               .grid = grid,
                               .entries = Held,
                               .command = cmd::MoveCursor{step, extend}});
    }
}

std::vector<Binding> build_bindings() {
    std::vector<Binding> rows;
    // Typed keys, tried in this order.
    rows.push_back(typed("l", cmd::EditPath{}));
    rows.push_back(
        Binding{.text = "?", .match = TextMatch::TypedOnly, .command = cmd::ShowShortcuts{}});
    rows.push_back(typed("f", cmd::OpenSearch{}));
    rows.push_back(typed("a", cmd::SelectAll{}));
    rows.push_back(typed("c", cmd::Copy{}));
    rows.push_back(typed("x", cmd::Cut{}));
    rows.push_back(typed("v", cmd::Paste{}));
    rows.push_back(typed("z", cmd::UndoTrash{}));
    rows.push_back(typed("n", cmd::NewFolder{}, Held));
    rows.push_back(typed("h", cmd::ToggleHidden{}));
    rows.push_back(typed("0", cmd::ResetZoom{}));
    rows.push_back(typed("+", cmd::ZoomIn{}));
    rows.push_back(typed("=", cmd::ZoomIn{}));
    rows.push_back(typed("-", cmd::ZoomOut{}));
    rows.push_back(typed("_", cmd::ZoomOut{}));

    // Named keys. The grid moves across with Left and Right and by visual row with Up and
    // Down; the list moves by row. An arrow without a focus focuses the first entry.
    add_step(rows, Key::Left, CursorStep::GridLeft, Held);
    add_step(rows, Key::Right, CursorStep::GridRight, Held);
    add_step(rows, Key::Up, CursorStep::GridUp, Held);
    add_step(rows, Key::Down, CursorStep::GridDown, Held);
    add_step(rows, Key::Up, CursorStep::Previous, Free);
    add_step(rows, Key::Down, CursorStep::Next, Free);
    add_step(rows, Key::Home, CursorStep::First, Any);
    add_step(rows, Key::End, CursorStep::Last, Any);
    rows.push_back(pressed(Key::F1, cmd::ShowShortcuts{}));
    // Taken even without a focused entry, so Enter never reaches anything behind the list.
    rows.push_back(pressed(Key::Enter, cmd::OpenFocused{}));
    rows.push_back(pressed(Key::Backspace, cmd::GoUp{}));
    rows.push_back(pressed(Key::Delete, cmd::TrashSelection{}));
    rows.push_back(pressed(Key::F2, cmd::BeginRename{}));
    rows.push_back(pressed(Key::F5, cmd::Refresh{}));
    // In a narrow window the sidebar lies over the list, and this is the way to reach it.
    rows.push_back(pressed(Key::F9, cmd::ToggleSidebar{}));
    // Without a selection these two are left to whoever is above (a panel, the toolkit).
    rows.push_back(Binding{.key = Key::Menu, .selection = Held, .command = cmd::ShowContextMenu{}});
    rows.push_back(
        Binding{.key = Key::Escape, .selection = Held, .command = cmd::ClearSelection{}});
    return rows;
}

} // namespace

std::span<const Binding> bindings() {
    static const std::vector<Binding> rows = build_bindings();
    return rows;
}

bool matches(const Binding& b, const morv_ui::Event& event, const Mode& mode) {
    if (b.key) {
        if (event.key != b.key) {
            return false;
        }
    } else {
        if (event.key) {
            return false;
        }
        const bool typed = !event.text.empty() && ascii_iequals(event.text, b.text);
        const bool bare = !event.unmodified.empty() && ascii_iequals(event.unmodified, b.text);
        if (b.match == TextMatch::TypedOnly ? event.text != b.text : !(typed || bare)) {
            return false;
        }
    }
    const morv_ui::Modifiers& m = event.modifiers;
    return satisfies(b.primary, m.primary()) && satisfies(b.shift, m.shift) &&
           satisfies(b.alt, m.alt) && satisfies(b.grid, mode.grid) &&
           satisfies(b.entries, mode.has_entries) && satisfies(b.selection, mode.has_selection);
}

std::optional<AppCommand> lookup(const morv_ui::Event& event, const Mode& mode) {
    for (const Binding& b : bindings()) {
        if (matches(b, event, mode)) {
            return b.command;
        }
    }
    // Typing a name while the listing has the keyboard searches for it.
    const morv_ui::Modifiers& m = event.modifiers;
    if (!event.key && !m.primary() && !m.alt && !event.text.empty() &&
        static_cast<unsigned char>(event.text[0]) > 0x20) {
        return cmd::OpenSearch{event.text};
    }
    return std::nullopt;
}

} // namespace file_explorer::commands::keymap
