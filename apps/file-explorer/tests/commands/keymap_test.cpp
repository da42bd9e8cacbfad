/*
 * Checks the keymap's binding table against lookup and matches. The checks are that every binding
 * is reached by its own chord, that no two bindings claim the same event under any modifiers and
 * mode, and that a table of edge cases resolves as expected. A binding states, for each modifier
 * and each mode flag, whether it must be held, must be absent, or is allowed either way
 * (Need::Any). The helpers build the events and modes that such bindings accept.
 */
#include "commands/keymap.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace file_explorer;
using file_explorer::commands::AppCommand;
using keymap::Binding;
using keymap::Mode;
using keymap::Need;
using morv_ui::Event;
using morv_ui::Key;
using morv_ui::Modifiers;

namespace {

// Need::Any accepts either state, so the caller's flag picks one. Any other need gives true only
// for Need::Held. Running both flag values tests each Any condition both ways.
bool pick(Need need, bool when_any) {
    return need == Need::Any ? when_any : need == Need::Held;
}

// The key press of a binding's chord with these modifiers: a named key, or its text as typed
// and, with Control held, as the bare key.
Event chord(const Binding& b, Modifiers m, bool as_bare = false) {
    if (b.key) {
        return Event::key_press(*b.key, m);
    }
    // In the bare form the typed text is empty, so only unmodified can match.
    Event e = Event::text_press(as_bare ? std::string() : std::string(b.text), m);
    if (as_bare) {
        e.unmodified = std::string(b.text);
    }
    return e;
}

// Failure label. A named key is printed as its enum number.
std::string describe(const Binding& b) {
    return b.key ? "key " + std::to_string(static_cast<int>(*b.key))
                 : "text " + std::string(b.text);
}

// Every modifier set and mode, as bits.
constexpr unsigned kCombinations = 1u << 6;
// Bits 0 to 2 are control, shift and alt; super is never set here. Bits 3 to 5 go to mode_of. For
// example, 41 (32+8+1) means control held in grid mode with a selection.
Modifiers modifiers_of(unsigned bits) {
    return Modifiers{.control = (bits & 1) != 0, .shift = (bits & 2) != 0, .alt = (bits & 4) != 0};
}
Mode mode_of(unsigned bits) {
    return Mode{.grid = (bits & 8) != 0,
                .has_entries = (bits & 16) != 0,
                .has_selection = (bits & 32) != 0};
}

// The table must not be empty, or the loops below would pass vacuously.
TEST(Keymap, EveryBindingResolvesToItsCommand) {
    ASSERT_FALSE(keymap::bindings().empty());
    for (const bool any_held : {false, true}) {
        for (const Binding& b : keymap::bindings()) {
            const Modifiers m{.control = pick(b.primary, any_held),
                              .shift = pick(b.shift, any_held),
                              .alt = pick(b.alt, any_held)};
            const Mode mode{.grid = pick(b.grid, any_held),
                            .has_entries = pick(b.entries, any_held),
                            .has_selection = pick(b.selection, any_held)};
            // Each binding's own chord and mode must resolve to exactly its command, with every
            // Any condition both held and not held.
            const auto found = keymap::lookup(chord(b, m), mode);
            ASSERT_TRUE(found.has_value()) << describe(b);
            EXPECT_EQ(*found, b.command) << describe(b) << " any held " << any_held;
        }
    }
}

// For each binding's chord, in all 64 combinations of modifiers and mode and in both typed and
// bare form, at most one binding may match. This makes lookup's answer independent of table order.
TEST(Keymap, NoTwoBindingsTakeTheSameKeyModifiersAndMode) {
    for (const Binding& b : keymap::bindings()) {
        for (unsigned bits = 0; bits < kCombinations; ++bits) {
            for (const bool as_bare : {false, true}) {
                const Event e = chord(b, modifiers_of(bits), as_bare);
                const Mode mode = mode_of(bits);
                std::vector<std::string> takers;
                for (const Binding& other : keymap::bindings()) {
                    if (keymap::matches(other, e, mode)) {
                        takers.push_back(describe(other));
                    }
                }
                EXPECT_LE(takers.size(), 1u) << describe(b) << " combination " << bits;
            }
        }
    }
}

// The keymap's edges: what each mode changes, what stays with whoever is above, and the
// typed text that opens the search.
TEST(Keymap, ModesModifiersAndTypedText) {
    // Designated initializers leave the unnamed flags false.
    const Mode list_with_entries{.has_entries = true};
    const Mode grid_with_entries{.grid = true, .has_entries = true};
    const Mode empty_grid{.grid = true};
    const Mode selected{.has_entries = true, .has_selection = true};
    const Modifiers ctrl{.control = true};
    const Modifiers super{.super = true};
    const Modifiers shift{.shift = true};
    const Modifiers ctrl_shift{.control = true, .shift = true};
    const Modifiers alt{.alt = true};
    // Builds the same bare event as chord with as_bare set.
    auto bare = [](std::string text, Modifiers m) {
        Event e = Event::text_press("", m);
        e.unmodified = std::move(text);
        return e;
    };
    struct Case {
        const char* what;
        Event event;
        Mode mode;
        std::optional<AppCommand> expected;
    };
    // Notable edges: Control does not shield the arrows. Control+C matches in capitals too. "?"
    // opens the shortcuts only as typed text. Plain typed text opens the search with that text,
    // but not with Alt held and not for a space.
    const std::vector<Case> cases = {
        {"list Down", Event::key_press(Key::Down), list_with_entries,
         cmd::MoveCursor{cmd::CursorStep::Next, false}},
        {"list Shift+Up", Event::key_press(Key::Up, shift), list_with_entries,
         cmd::MoveCursor{cmd::CursorStep::Previous, true}},
        {"list Left is not a key of the list", Event::key_press(Key::Left), list_with_entries,
         std::nullopt},
        {"grid Down moves by row", Event::key_press(Key::Down), grid_with_entries,
         cmd::MoveCursor{cmd::CursorStep::GridDown, false}},
        {"grid Shift+Right", Event::key_press(Key::Right, shift), grid_with_entries,
         cmd::MoveCursor{cmd::CursorStep::GridRight, true}},
        {"grid Home", Event::key_press(Key::Home), grid_with_entries,
         cmd::MoveCursor{cmd::CursorStep::First, false}},
        {"Control+Down still moves", Event::key_press(Key::Down, ctrl), list_with_entries,
         cmd::MoveCursor{cmd::CursorStep::Next, false}},
        {"arrows in an empty folder", Event::key_press(Key::Down), empty_grid, std::nullopt},
        {"End in an empty folder", Event::key_press(Key::End), Mode{}, std::nullopt},
        {"Enter without entries", Event::key_press(Key::Enter), Mode{}, cmd::OpenFocused{}},
        {"Escape without a selection", Event::key_press(Key::Escape), list_with_entries,
         std::nullopt},
        {"Escape with a selection", Event::key_press(Key::Escape), selected, cmd::ClearSelection{}},
        {"Menu without a selection", Event::key_press(Key::Menu), list_with_entries, std::nullopt},
        {"Menu with a selection", Event::key_press(Key::Menu), selected, cmd::ShowContextMenu{}},
        {"Backspace", Event::key_press(Key::Backspace), Mode{}, cmd::GoUp{}},
        {"F9", Event::key_press(Key::F9), Mode{}, cmd::ToggleSidebar{}},
        {"Control+C as the bare key", bare("c", ctrl), Mode{}, cmd::Copy{}},
        {"Control+C in capitals", bare("C", ctrl), Mode{}, cmd::Copy{}},
        {"Super+A", bare("a", super), Mode{}, cmd::SelectAll{}},
        {"Control+N without Shift", bare("n", ctrl), Mode{}, std::nullopt},
        {"Control+Shift+N", bare("n", ctrl_shift), Mode{}, cmd::NewFolder{}},
        {"Control+0", bare("0", ctrl), Mode{}, cmd::ResetZoom{}},
        {"Control+=", bare("=", ctrl), Mode{}, cmd::ZoomIn{}},
        {"Control+_", bare("_", ctrl), Mode{}, cmd::ZoomOut{}},
        {"Control+L", bare("l", ctrl), Mode{}, cmd::EditPath{}},
        {"Control+F", bare("f", ctrl), Mode{}, cmd::OpenSearch{}},
        {"? typed", Event::text_press("?", shift), Mode{}, cmd::ShowShortcuts{}},
        {"? only as the bare key", bare("?", shift), Mode{}, std::nullopt},
        {"typed text searches", Event::text_press("Rep"), Mode{}, cmd::OpenSearch{"Rep"}},
        {"typed c searches", Event::text_press("c"), Mode{}, cmd::OpenSearch{"c"}},
        {"Alt+text does not search", Event::text_press("r", alt), Mode{}, std::nullopt},
        {"a space does not search", Event::text_press(" "), Mode{}, std::nullopt},
        {"Control+unbound key", bare("q", ctrl), Mode{}, std::nullopt},
    };
    // The comparison is on the optional, so a nullopt expectation requires lookup to find nothing.
    for (const Case& c : cases) {
        EXPECT_EQ(keymap::lookup(c.event, c.mode), c.expected) << c.what;
    }
}

} // namespace
