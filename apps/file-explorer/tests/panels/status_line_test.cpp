// The status line on its own: the message's limit, the text it shows, and the bubble's opacity
// as frames see it (fade in, at once, held, hidden, reduced motion).
#include "i18n/i18n.hpp"
#include "panels/status_line.hpp"

#include <morv_base/utf8.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <gtest/gtest.h>

using namespace file_explorer;
using file_explorer::panels::StatusLine;
using namespace std::chrono_literals;

namespace {

// Holds the scene from one draw; run finds a text run by its exact text, and a null result is how
// these tests tell that the bubble drew nothing.
struct Drawn {
    morv_ui::Scene scene;
    const morv_ui::TextRun* run(const std::string& text) const { return scene.find_text(text); }
};

// Draws the line once into a fresh scene with a fixed-advance text renderer and the dark theme,
// over an 800 by 600 area, with the pointer at (10, 10) unless given.
Drawn draw(StatusLine& line, const std::string& text, morv_base::MonoInstant now,
           morv_ui::Point pointer = {10, 10}) {
    Drawn out;
    const auto renderer = morv_ui::TextRenderer::fixed_advance();
    const morv_ui::Theme theme = morv_ui::Theme::dark();
    morv_ui::DrawContext ctx{out.scene, *renderer, theme};
    line.draw(ctx, text, {0, 0, 800, 600}, pointer, false, now);
    return out;
}

} // namespace

// Six hundred two-byte characters make 1200 bytes; the limit counts characters, so the kept
// message is kMessageLimit characters and twice that many bytes, which is why the expected prefix
// takes 2 * kMessageLimit bytes.
TEST(StatusLine, KeepsTheFirst512CharactersOfAMessage) {
    StatusLine line;
    EXPECT_FALSE(line.message());
    std::string long_text;
    for (int i = 0; i < 600; ++i) {
        long_text += "\xC3\xA4"; // two bytes, one character
    }
    line.set(long_text);
    ASSERT_TRUE(line.message());
    EXPECT_EQ(morv_base::utf8_length(*line.message()), StatusLine::kMessageLimit);
    EXPECT_EQ(*line.message(), long_text.substr(0, 2 * StatusLine::kMessageLimit));
    line.set("Saved");
    EXPECT_EQ(line.message(), std::optional<std::string>("Saved"));
    line.clear();
    EXPECT_FALSE(line.message());
}

// With no message the base is the item count; a selection of zero shows the base alone, and any
// other selection wraps the base in files-selected-count; a set message takes the count's place as
// the base.
TEST(StatusLine, ShowsTheMessageElseTheCountWithTheSelection) {
    StatusLine line;
    const std::string count = i18n::message_with_args("files-item-count", {{"count", 7}});
    EXPECT_EQ(line.text(7, 0), count);
    EXPECT_EQ(line.text(7, 2),
              i18n::message_with_args("files-selected-count", {{"base", count}, {"count", 2}}));
    line.set("Saved");
    EXPECT_EQ(line.text(7, 0), "Saved");
    EXPECT_EQ(line.text(7, 1),
              i18n::message_with_args("files-selected-count", {{"base", "Saved"}, {"count", 1}}));
}

// Timeline: first drawn at t0, the bubble starts below full alpha and is not moving at that same
// instant, moves 60 ms later, and is full by 300 ms; asked with false, the target is 0 whatever
// the time.
TEST(StatusLine, ANewTextFadesInUnlessItIsToShowAtOnce) {
    const morv_base::MonoInstant t0{};
    StatusLine line;
    EXPECT_TRUE(line.is_new("Saved"));
    draw(line, "Saved", t0);
    EXPECT_FALSE(line.is_new("Saved"));
    EXPECT_LT(line.target_alpha(true, t0), 1.0f); // fading in
    EXPECT_FALSE(line.alpha_moves(true, t0));     // as drawn
    EXPECT_TRUE(line.alpha_moves(true, t0 + 60ms));
    EXPECT_EQ(line.target_alpha(true, t0 + 300ms), 1.0f);
    EXPECT_EQ(line.target_alpha(false, t0 + 300ms), 0.0f); // it can't show now

    // show_next_at_once applies to one new text only: "Listed" is full at once, but "Again" a
    // second later fades in as usual.
    line.show_next_at_once(true);
    const Drawn at_once = draw(line, "Listed", t0 + 1s);
    EXPECT_NE(at_once.run("Listed"), nullptr);
    EXPECT_EQ(line.target_alpha(true, t0 + 1s), 1.0f);
    // Only once: the next new text fades in again.
    draw(line, "Again", t0 + 2s);
    EXPECT_LT(line.target_alpha(true, t0 + 2s), 1.0f);

    // After note_hidden, the alpha still counts as moving when the bubble may show, and not when
    // it may not.
    line.note_hidden();
    EXPECT_TRUE(line.alpha_moves(true, t0 + 2s + 300ms));
    EXPECT_FALSE(line.alpha_moves(false, t0 + 2s + 300ms));
}

// A plain message drawn at t0 fades out at t0 + 1900 ms, so a draw at 3 s shows nothing; with
// reduced motion the target jumps from 1 to 0 with no fade.
TEST(StatusLine, FadesOutUnlessHeldOrTheMotionIsReduced) {
    const morv_base::MonoInstant t0{};
    StatusLine line;
    draw(line, "Saved", t0);
    const auto fade = line.fade_out_at();
    ASSERT_TRUE(fade);
    EXPECT_EQ(*fade, t0 + 1900ms);
    EXPECT_EQ(draw(line, "Saved", t0 + 3s).run("Saved"), nullptr); // its time is over

    // With reduced motion it is either there or not, never half.
    StatusLine plain;
    plain.set_reduced_motion(true);
    draw(plain, "Saved", t0);
    EXPECT_EQ(plain.target_alpha(true, t0), 1.0f);
    EXPECT_EQ(plain.target_alpha(true, t0 + 3s), 0.0f);

    // A held line still shows at 30 s, well past the usual fade; a poke at 40 s keeps it shown at
    // 70 s.
    StatusLine held;
    held.hold();
    draw(held, "Saved", t0);
    EXPECT_NE(draw(held, "Saved", t0 + 30s).run("Saved"), nullptr);
    held.poke(t0 + 40s);
    EXPECT_NE(draw(held, "Saved", t0 + 70s).run("Saved"), nullptr);
}

// A failure is still drawn 5 s after it first showed, and its fade-out time is at least that far
// off.
TEST(StatusLine, AFailureStaysLongerThanOtherNews) {
    const morv_base::MonoInstant t0{};
    StatusLine line;
    line.set_failure("Could not paste");
    EXPECT_TRUE(line.shows_failure());
    draw(line, "Could not paste", t0);
    EXPECT_NE(draw(line, "Could not paste", t0 + 5s).run("Could not paste"), nullptr);
    const auto fade = line.fade_out_at();
    ASSERT_TRUE(fade);
    EXPECT_GE(*fade, t0 + 5s);

    // The next message is news as usual again.
    line.set("Saved");
    EXPECT_FALSE(line.shows_failure());
    draw(line, "Saved", t0 + 10s);
    EXPECT_EQ(draw(line, "Saved", t0 + 13s).run("Saved"), nullptr);
}

// Setting the same failure again makes its text new once more, so it fades in and lasts a
// failure's time again.
TEST(StatusLine, AnOutcomeSetAgainShowsAgainButAStandingStateDoesNot) {
    const morv_base::MonoInstant t0{};
    StatusLine line;
    line.set_failure("Could not paste");
    draw(line, "Could not paste", t0);
    EXPECT_EQ(draw(line, "Could not paste", t0 + 10s).run("Could not paste"), nullptr);

    // The same refusal again: the bubble fades in anew, for a failure's time.
    line.set_failure("Could not paste");
    EXPECT_TRUE(line.is_new("Could not paste"));
    draw(line, "Could not paste", t0 + 20s);
    EXPECT_FALSE(line.is_new("Could not paste"));
    EXPECT_LT(line.target_alpha(true, t0 + 20s), 1.0f); // fading in
    EXPECT_NE(draw(line, "Could not paste", t0 + 25s).run("Could not paste"), nullptr);

    // A state that each sync reports again is news only when it changes.
    StatusLine standing;
    standing.set_standing("Search needs a refresh");
    draw(standing, "Search needs a refresh", t0);
    standing.set_standing("Search needs a refresh");
    EXPECT_FALSE(standing.is_new("Search needs a refresh"));
    EXPECT_EQ(draw(standing, "Search needs a refresh", t0 + 10s).run("Search needs a refresh"),
              nullptr);
    standing.set("Saved");
    standing.set_standing("Search needs a refresh");
    EXPECT_TRUE(standing.is_new("Search needs a refresh"));
}
