#pragma once
// The window's keyboard shortcuts as one table: a key (or typed text), the modifiers held and
// the mode of the window choose the command the key runs. The table is plain data; the lookup
// needs no window, so the whole keymap can be checked on its own.
//
// The keymap sees only the keys nobody else took: the rename editor, the search popup, an open
// menu or panel and a focused text field have the keyboard before it.
#include "commands/command.hpp"

#include <morv_ui/event.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace file_explorer::commands::keymap {

// The states of the window that change what a key does.
struct Mode {
    bool grid = false;          // the grid view shows the listing (it moves by cell and row)
    bool has_entries = false;   // the listing holds at least one entry
    bool has_selection = false; // at least one entry is selected
    bool operator==(const Mode&) const = default;
};

// What a binding asks of one modifier or mode flag.
enum class Need : uint8_t { Any, Held, Free };

// A typed key matches its text in either case, as typed or (with Control held) as the bare key;
// `TypedOnly` matches the typed text alone (a symbol typed with Shift).
enum class TextMatch : uint8_t { TypedOrBare, TypedOnly };

struct Binding {
    // A named key, or else the text of a typed key.
    std::optional<morv_ui::Key> key;
    std::string_view text;
    TextMatch match = TextMatch::TypedOrBare;
    Need primary = Need::Any; // Control or Super
    Need shift = Need::Any;
    Need alt = Need::Any;
    Need grid = Need::Any;
    Need entries = Need::Any;
    Need selection = Need::Any;
    AppCommand command;
};

// Every binding, in the order they are tried.
std::span<const Binding> bindings();

// The command a key press runs in this mode, or none: the key then goes on to whoever is
// above. Printable text that no binding takes, typed without Control, Super or Alt, opens the
// search popup with that text.
std::optional<AppCommand> lookup(const morv_ui::Event& event, const Mode& mode);

// Whether a binding takes this key press in this mode.
bool matches(const Binding& binding, const morv_ui::Event& event, const Mode& mode);

} // namespace file_explorer::commands::keymap

// Spelled `keymap::` everywhere; short for the room's own namespace.
namespace file_explorer {
namespace keymap = commands::keymap;
} // namespace file_explorer
