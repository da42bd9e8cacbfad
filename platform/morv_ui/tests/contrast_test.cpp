// Legibility arithmetic: compositing, the WCAG contrast ratio, shifting a coloured label until
// it reads, and the selection fill that white text reads on in every theme.
#include <morv_ui/contrast.hpp>
#include <morv_ui/theme.hpp>

#include <gtest/gtest.h>

using namespace morv_ui;

namespace {

TEST(Contrast, RatiosFollowTheWcagDefinition) {
    const struct {
        Color a, b;
        double want;
    } cases[] = {
        {Color::white(), Color::black(), 21.0},
        {Color::black(), Color::white(), 21.0}, // the order does not matter
        {Color::hex(0x777777), Color::hex(0x777777), 1.0},
        {Color::hex(0x767676), Color::white(), 4.54}, // the lightest grey passing on white
        {Color::hex(0x777777), Color::white(), 4.48},
        {Color::white(), Color::hex(0x4C8DFF), 3.20},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(contrast_ratio(c.a, c.b), c.want, 0.01);
    }
    EXPECT_NEAR(relative_luminance(Color::hex(0x808080)), 0.2159, 0.0001);
}

TEST(Contrast, CompositeBlendsAsTheRendererDoes) {
    EXPECT_EQ(composite(Color::white(0.5f), Color::black()), (Color{0.5f, 0.5f, 0.5f, 1}));
    EXPECT_EQ(composite(Color::hex(0x336699), Color::white()), Color::hex(0x336699));
    EXPECT_EQ(composite(Color::white(0), Color::hex(0x336699)), Color::hex(0x336699));
}

TEST(Contrast, ReadableOnShiftsOnlyAsFarAsNeeded) {
    const Color paper = Color::hex(0xF7F7F8);
    const Color ink = Color::hex(0x1B1D21);
    // Already readable: unchanged.
    EXPECT_EQ(readable_on(Color::hex(0x1E4FA0), paper, 4.5, ink), Color::hex(0x1E4FA0));
    // Too pale: darkened to just past 4.5.
    const Color orange = Color::hex(0xD08A2E);
    const Color shifted = readable_on(orange, paper, 4.5, ink);
    EXPECT_GE(contrast_ratio(shifted, paper), 4.5);
    EXPECT_LT(contrast_ratio(shifted, paper), 4.6);
    EXPECT_GT(shifted.r, shifted.b); // still orange
    // A target that cannot reach the ratio itself is returned as it is.
    EXPECT_EQ(readable_on(orange, paper, 4.5, Color::hex(0xEEEEEE)), Color::hex(0xEEEEEE));
}

TEST(Contrast, TextOnTheSelectionReadsInEveryTheme) {
    // White text, white at the alpha of secondary texts, and white on the white wash of a
    // selected file-type tile, each on the selection fill of each theme.
    for (const char* name : {"dark", "light", "high-contrast"}) {
        SCOPED_TRACE(name);
        const Theme theme = *Theme::named(name);
        const Color fill = selection_fill(theme.colors);
        const struct {
            const char* what;
            Color text;
            Color under;
        } pairs[] = {
            {"name", Color::white(), fill},
            {"size and date", Color::white(208.0f / 255.0f), fill},
            {"caption on a selected tile", Color::white(),
             composite(Color::white(46.0f / 255.0f), fill)},
        };
        for (const auto& p : pairs) {
            EXPECT_GE(contrast_ratio(composite(p.text, p.under), p.under), kTextContrast) << p.what;
        }
        // The plain texts of the theme on its own background and bands.
        EXPECT_GE(contrast_ratio(theme.colors.text_secondary, theme.colors.window_background),
                  kTextContrast);
        EXPECT_GE(contrast_ratio(theme.colors.text_secondary, theme.colors.surface), kTextContrast);
    }
}

} // namespace
