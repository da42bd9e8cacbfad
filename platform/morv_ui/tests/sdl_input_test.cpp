// SDL2 events become toolkit events: named keys, shortcuts with their unmodified key, text,
// pointer coordinates with the scale factor, wheel direction.
#include <morv_ui/sdl_input.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

using namespace morv_ui;

namespace {

// Starts from a zeroed event so every field the test leaves alone reads as zero; only the type,
// key code and modifier mask carry meaning here.
SDL_Event key_event(Uint32 type, SDL_Keycode sym, Uint16 mod) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

// strncpy copies at most one byte less than the buffer, so the last byte stays the zero from `e{}`
// and the text is always terminated, even for input that is too long.
SDL_Event text_event(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof(e.text.text) - 1);
    return e;
}

} // namespace

TEST(SdlInput, NamedKeysKeepTheirCodes) {
    // Each row pairs an SDL key code with the number the mapped key must have once cast to
    // uint16_t, so renumbering the toolkit's key values fails this test.
    const std::vector<std::pair<SDL_Keycode, uint16_t>> table = {
        {SDLK_RETURN, 14},      {SDLK_SPACE, 16},  {SDLK_DOWN, 17},      {SDLK_UP, 20},
        {SDLK_END, 21},         {SDLK_HOME, 22},   {SDLK_BACKSPACE, 25}, {SDLK_DELETE, 30},
        {SDLK_APPLICATION, 41}, {SDLK_ESCAPE, 42}, {SDLK_F1, 271},       {SDLK_F2, 272},
        {SDLK_F5, 275},         {SDLK_LEFT, 18},   {SDLK_RIGHT, 19},     {SDLK_TAB, 15},
    };
    SdlInputMapper m;
    for (const auto& [sym, code] : table) {
        // The trace names the row, because the ASSERT below stops the loop at the first key that
        // maps wrongly.
        SCOPED_TRACE(code);
        auto ev = m.map(key_event(SDL_KEYDOWN, sym, KMOD_NONE), {}, 1.0);
        ASSERT_TRUE(ev);
        EXPECT_EQ(ev->kind, EventKind::KeyPress);
        ASSERT_TRUE(ev->key);
        EXPECT_EQ(static_cast<uint16_t>(*ev->key), code);
    }
    // A release of a named key is not dropped; it comes back with the release kind.
    auto up = m.map(key_event(SDL_KEYUP, SDLK_ESCAPE, KMOD_NONE), {}, 1.0);
    ASSERT_TRUE(up);
    EXPECT_EQ(up->kind, EventKind::KeyRelease);
}

TEST(SdlInput, ControlShiftLetterArrivesAsTheKeyWithBothModifiers) {
    SdlInputMapper m;
    // A letter with Control and Shift is not a named key, so `key` stays empty; `unmodified` keeps
    // the plain lowercase letter for matching shortcuts while `text` carries the shifted "N".
    auto ev = m.map(key_event(SDL_KEYDOWN, SDLK_n, KMOD_LCTRL | KMOD_LSHIFT), {}, 1.0);
    ASSERT_TRUE(ev);
    EXPECT_FALSE(ev->key);
    EXPECT_EQ(ev->unmodified, "n");
    EXPECT_EQ(ev->text, "N");
    EXPECT_TRUE(ev->modifiers.control);
    EXPECT_TRUE(ev->modifiers.shift);
    EXPECT_FALSE(ev->modifiers.super);
    // The left GUI key sets only the super modifier, and the letter still arrives in `unmodified`.
    auto sup = m.map(key_event(SDL_KEYDOWN, SDLK_l, KMOD_LGUI), {}, 1.0);
    ASSERT_TRUE(sup);
    EXPECT_TRUE(sup->modifiers.super);
    EXPECT_EQ(sup->unmodified, "l");
    // The text event some keyboards send along with Control is dropped.
    EXPECT_FALSE(m.map(text_event("+"), Modifiers{.control = true}, 1.0));
}

TEST(SdlInput, PlainPrintableKeysComeAsTextOnly) {
    SdlInputMapper m;
    // A letter key-down with no modifier or with Shift alone yields no event; its character comes
    // only through the text event that follows.
    EXPECT_FALSE(m.map(key_event(SDL_KEYDOWN, SDLK_a, KMOD_NONE), {}, 1.0));
    EXPECT_FALSE(m.map(key_event(SDL_KEYDOWN, SDLK_a, KMOD_LSHIFT), {}, 1.0));
    // The modifiers for a text event come from the second argument, not from the event; the
    // two-byte UTF-8 text passes through unchanged.
    auto t = m.map(text_event("\xC3\xA4"), Modifiers{.shift = true}, 1.0);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->kind, EventKind::KeyPress);
    EXPECT_EQ(t->text, "\xC3\xA4");
    EXPECT_TRUE(t->modifiers.shift);
    auto q = m.map(text_event("?"), Modifiers{.shift = true}, 1.0);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->text, "?");
    // The space bar is the named key; its text event is not a second space.
    EXPECT_FALSE(m.map(text_event(" "), {}, 1.0));
}

TEST(SdlInput, PointerEventsScaleAndMapButtons) {
    SdlInputMapper m;
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_RIGHT;
    press.button.x = 10;
    press.button.y = 20;
    press.button.clicks = 2;
    // With a scale of 2.0, `position()` still gives the SDL coordinates (10, 20) while `x` holds
    // 10 × 2 = 20.
    auto ev = m.map(press, {}, 2.0);
    ASSERT_TRUE(ev);
    EXPECT_TRUE(ev->is_press(PointerButton::Secondary));
    EXPECT_EQ(ev->click_count, 2);
    EXPECT_EQ(ev->position(), (Point{10, 20}));
    EXPECT_EQ(ev->x, 20);

    // Copied from the press so the coordinates and click count stay; only the kind and button
    // change, and SDL's left button becomes Primary.
    SDL_Event release = press;
    release.type = SDL_MOUSEBUTTONUP;
    release.button.button = SDL_BUTTON_LEFT;
    auto rel = m.map(release, {}, 1.0);
    ASSERT_TRUE(rel);
    EXPECT_TRUE(rel->is_release(PointerButton::Primary));

    // The side button X1 has no toolkit button, so its press maps to no event.
    SDL_Event x1 = press;
    x1.button.button = SDL_BUTTON_X1;
    EXPECT_FALSE(m.map(x1, {}, 1.0));
}

TEST(SdlInput, WheelAwayFromTheUserScrollsTowardsTheStart) {
    SdlInputMapper m;
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 30;
    motion.motion.y = 40;
    // The wheel event carries no position, so the mapper keeps the last motion's coordinates; the
    // scroll below reports (30, 40) from here.
    m.map(motion, {}, 1.0);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    // A positive y with the normal direction means the wheel turned away from the user, which
    // gives a negative `scroll_dy`; the flipped direction gives the opposite sign.
    wheel.wheel.y = 1;
    wheel.wheel.preciseY = 1.0f;
    wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    auto ev = m.map(wheel, Modifiers{.control = true}, 1.0);
    ASSERT_TRUE(ev);
    EXPECT_EQ(ev->kind, EventKind::Scroll);
    EXPECT_LT(ev->scroll_dy, 0);
    EXPECT_EQ(ev->position(), (Point{30, 40}));
    EXPECT_TRUE(ev->modifiers.control);
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    EXPECT_GT(m.map(wheel, {}, 1.0)->scroll_dy, 0);
}

TEST(SdlInput, MovesSayWhetherThePrimaryButtonIsHeldAndFocusLossArrives) {
    SdlInputMapper m;
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 5;
    motion.motion.y = 6;
    // Only the left-button mask counts as held; the right-button mask alone still gives a known
    // value, false, not an empty optional.
    for (const auto& [state, held] :
         {std::pair<Uint32, bool>{0, false}, {SDL_BUTTON_LMASK, true}, {SDL_BUTTON_RMASK, false}}) {
        motion.motion.state = state;
        auto ev = m.map(motion, {}, 1.0);
        ASSERT_TRUE(ev);
        EXPECT_EQ(ev->primary_held, std::optional<bool>(held)) << state;
    }
    // Synthetic moves do not claim to know.
    EXPECT_FALSE(Event::pointer_move(1, 2).primary_held);

    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // Losing focus becomes a non-pointer event; gaining focus maps to nothing.
    auto lost = m.map(focus, {}, 1.0);
    ASSERT_TRUE(lost);
    EXPECT_EQ(lost->kind, EventKind::FocusLost);
    EXPECT_FALSE(lost->is_pointer());
    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    EXPECT_FALSE(m.map(focus, {}, 1.0));
}
