// The version-history panel's body as recorded in a scene: timeline rows, the detail column in
// both layouts, the comparison and its diff colours, the buttons, and the timeline's
// accessibility items.
#include "german_process.hpp"
#include "history/history_view.hpp"
#include "i18n/format.hpp"
#include "i18n/i18n.hpp"
#include "panels/panel_geometry.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace file_explorer;
using file_explorer::folder::Bytes32;
using file_explorer::folder::HistoryVersion;
using file_explorer::history::avatar_initial;
using file_explorer::history::draw_history_body;
using file_explorer::history::history_timeline_access_nodes;
using file_explorer::history::history_view_texts;
using file_explorer::identities::IdentityDirectory;
using file_explorer::identities::short_key_text;
using file_explorer::panels::history_layout;
using file_explorer::panels::history_row_in;
using file_explorer::panels::HistoryLayout;
using file_explorer::panels::HistoryPanelState;
using file_explorer::panels::ModalPanel;
using morv_ui::Rect;

namespace {

namespace json = morv_base::json;

// Two version ids; kNew is made the only head below, so it is the current version.
const std::string kOld = "11111111-1111-4111-8111-111111111111";
const std::string kNew = "22222222-2222-4222-8222-222222222222";

// All 32 bytes get the same value, so hex renderings are predictable. For example, filled(3) shows
// as "0303030303030303" in the content line.
Bytes32 filled(uint8_t b) {
    Bytes32 k;
    k.fill(b);
    return k;
}

// Every version gets the same timestamp and metadata hash (filled(4)), so the compare view reports
// metadata as "same". A version with no content argument has no content hash, which makes content
// compare as "different".
HistoryVersion version(const std::string& id, const char* provenance, uint8_t person,
                       std::optional<uint8_t> content) {
    HistoryVersion v;
    v.id = id;
    v.actor.person = filled(person);
    v.timestamp_ms = 1788300000000;
    if (content) {
        v.content_hash = filled(*content);
    }
    v.metadata_hash = filled(4);
    v.provenance = *json::parse(provenance);
    return v;
}

// kOld was created by person 1 with content 3. kNew was edited by person 5 with no content and is
// the head. The preview and current texts differ only in the "Ship:" line, giving one removed and
// one added diff line.
ModalPanel panel_with(std::optional<size_t> selected, bool compare) {
    ModalPanel panel;
    panel.title = "History";
    panel.lines = {"Conflict line"};
    HistoryPanelState h;
    h.path = "/w/Launch brief.md";
    h.versions = {version(kOld, R"("Create")", 1, 3), version(kNew, R"("Edit")", 5, std::nullopt)};
    h.heads = {kNew};
    h.selected = selected;
    h.compare = compare;
    h.preview_version = kOld;
    h.preview_text = "# Launch brief\nShip: Friday\n";
    h.current_text = "# Launch brief\nShip: Monday\n";
    panel.history = std::move(h);
    return panel;
}

struct Drawn {
    morv_ui::Scene scene;
    std::shared_ptr<morv_ui::TextRenderer> text = morv_ui::TextRenderer::fixed_advance();
    morv_ui::Theme theme = morv_ui::Theme::dark();

    // The body is drawn once, at construction, with the dark theme. Every query afterwards reads
    // the recorded scene.
    Drawn(const ModalPanel& panel, const Rect& p, const IdentityDirectory& people = {}) {
        draw_history_body(scene, *text, theme, p, history_view_texts(panel, people));
    }
    // Requires an exact match of a whole text run.
    bool has(const std::string& text) const { return scene.find_text(text) != nullptr; }
    // A run that starts with the text (long runs are shortened to their width).
    bool has_start(const std::string& text) const {
        // A prefix match, for runs that were shortened to fit their width.
        const auto runs = scene.text_runs();
        return std::any_of(runs.begin(), runs.end(),
                           [&](const morv_ui::TextRun* r) { return r->text.rfind(text, 0) == 0; });
    }
    // A missing run is recorded as a test failure. A static empty run is then returned so callers
    // can still read origin and color without dereferencing null.
    const morv_ui::TextRun& run(const std::string& text) const {
        const morv_ui::TextRun* found = scene.find_text(text);
        EXPECT_NE(found, nullptr) << text;
        static const morv_ui::TextRun none;
        return found ? *found : none;
    }
};

// At 600 wide the layout switches to narrow, as asserted in DetailColumnInBothLayouts.
const Rect kWide{0, 0, 888, 648};
const Rect kNarrow{0, 0, 600, 648};

} // namespace

TEST(HistoryView, TimelineRowsMarkTheCurrentVersionAndTheSelection) {
    // Selecting index 1 selects kNew, the head. Its row therefore uses the current-version form of
    // its action.
    const ModalPanel panel = panel_with(1, false);
    Drawn d(panel, kWide);
    const std::string edited = i18n::message("files-history-action-edited");
    const std::string current =
        i18n::message_with_args("files-history-current-version", {{"action", edited}});
    const Rect row1 = *history_row_in(history_layout(kWide).timeline, 1);
    // The text starts 44 px into the row, past the avatar, and 8 px down.
    EXPECT_EQ(d.run(current).origin, (morv_ui::Point{row1.left + 44, row1.top + 8}));
    EXPECT_TRUE(d.has(i18n::message("files-history-action-created")));
    // Only the selected row is outlined in the accent colour.
    const auto outlines = d.scene.all<morv_ui::StrokeRoundedRect>();
    // Only strokes that both equal row 1's rectangle and use the accent colour are counted.
    const auto selected = std::count_if(outlines.begin(), outlines.end(), [&](const auto* s) {
        return s->rect == row1 && s->color == d.theme.colors.accent;
    });
    EXPECT_EQ(selected, 1);
    // The selected version is current: its restore button reads "Current Version", quietly.
    const auto& restore = d.run(i18n::message("files-history-current-version-label"));
    EXPECT_EQ(restore.color, d.theme.colors.text_secondary);
    EXPECT_FALSE(d.has(i18n::message("files-history-restore-selected")));
}

TEST(HistoryView, DetailColumnInBothLayouts) {
    // Selecting kOld, which is not current, makes restore available and fills the details.
    const ModalPanel panel = panel_with(0, false);
    const std::string by_line = i18n::message_with_args("files-history-selected-by",
                                                        {{"person", short_key_text(filled(1))}});
    const std::string id_line =
        i18n::message_with_args("files-history-version-id", {{"id", std::string("11111111")}});
    const std::string content_line = i18n::message_with_args(
        "files-history-content-identity", {{"hash", std::string("0303030303030303")}});

    Drawn wide(panel, kWide);
    const HistoryLayout wl = history_layout(kWide);
    EXPECT_EQ(wide.run(i18n::message("files-history-preview-title")).origin,
              (morv_ui::Point{wl.detail_x, kWide.top + 92}));
    EXPECT_EQ(wide.run(by_line).origin, (morv_ui::Point{wl.detail_x, kWide.top + 124 + 24}));
    EXPECT_TRUE(wide.has(id_line));
    EXPECT_TRUE(wide.has(content_line));
    // Not current: restore is offered, in the accent's hue (made to read on its tint).
    const morv_ui::Color restore = wide.run(i18n::message("files-history-restore-selected")).color;
    // The restore text must be blue-dominant, which is how this test recognises the accent's hue.
    EXPECT_GT(restore.b, restore.r);
    EXPECT_GT(restore.b, restore.g);

    // Narrow: the timeline on top and only the first two detail lines below it.
    Drawn narrow(panel, kNarrow);
    const HistoryLayout nl = history_layout(kNarrow);
    ASSERT_TRUE(nl.narrow);
    // In the narrow layout the details start 70 px below the timeline, and the version id and
    // content lines are dropped.
    EXPECT_EQ(narrow.run(by_line).origin, (morv_ui::Point{nl.detail_x, nl.timeline.bottom + 70}));
    EXPECT_FALSE(narrow.has(id_line));
    EXPECT_FALSE(narrow.has(content_line));
}

TEST(HistoryView, CompareShowsStatesAndTheDiffInColour) {
    const ModalPanel panel = panel_with(0, true);
    Drawn d(panel, kWide);
    EXPECT_TRUE(d.has(i18n::message("files-history-compare-title")));
    // The current version has no content hash, the selected one has: different; the metadata
    // hashes agree.
    EXPECT_TRUE(d.has(i18n::message_with_args(
        "files-history-compare-content", {{"state", i18n::message("files-history-different")}})));
    EXPECT_TRUE(d.has(i18n::message_with_args("files-history-compare-metadata",
                                              {{"state", i18n::message("files-history-same")}})));
    EXPECT_TRUE(d.has(i18n::message("files-history-content-diff")));
    // Diff runs carry a two-character marker: "- " for removed, "+ " for added, two spaces for
    // kept.
    const auto& removed = d.run("- Ship: Friday");
    const auto& added = d.run("+ Ship: Monday");
    const auto& kept = d.run("  # Launch brief");
    EXPECT_LT(removed.origin.y, added.origin.y);
    // Consecutive diff lines are 18 px apart.
    EXPECT_EQ(added.origin.y - removed.origin.y, 18);
    // Each in its signal's hue, made to read on the panel.
    EXPECT_GT(removed.color.r, removed.color.g);
    EXPECT_GT(removed.color.r, removed.color.b);
    EXPECT_GT(added.color.g, added.color.r);
    EXPECT_GT(added.color.g, added.color.b);
    // Unchanged lines do not look like removals.
    EXPECT_EQ(kept.color, d.theme.colors.text_secondary);
    // While comparing, the compare button offers to hide the comparison.
    EXPECT_TRUE(d.has(i18n::message("files-history-hide-compare")));

    // Without the version's text: the unavailable note, or nothing while it loads.
    ModalPanel missing = panel_with(0, true);
    // Without preview text and not loading, the unavailable note is shown. Only its first 16 bytes
    // are matched because the run may be shortened.
    missing.history->preview_text.reset();
    Drawn unavailable(missing, kWide);
    EXPECT_TRUE(
        unavailable.has_start(i18n::message("files-history-preview-unavailable").substr(0, 16)));
    // While loading, the loading note replaces the unavailable one.
    missing.history->preview_loading = true;
    Drawn loading(missing, kWide);
    EXPECT_TRUE(loading.has(i18n::message("files-history-preview-loading")));
    EXPECT_FALSE(
        loading.has_start(i18n::message("files-history-preview-unavailable").substr(0, 16)));
}

TEST(HistoryView, DiffStopsAboveTheButtons) {
    ModalPanel panel = panel_with(0, true);
    // 100 current lines against a 2-line preview produce many added lines, more than fit.
    std::string many;
    for (int i = 0; i < 100; ++i) {
        many += "line " + std::to_string(i) + "\n";
    }
    panel.history->current_text = many;
    Drawn d(panel, kWide);
    // The button row takes the bottom 152 px of the body. Each added line's bottom (origin + 18)
    // must stay above it.
    const double limit = kWide.bottom - 152;
    size_t diff_lines = 0;
    for (const morv_ui::TextRun* run : d.scene.text_runs()) {
        if (run->text.rfind("+ line", 0) == 0) {
            ++diff_lines;
            EXPECT_LE(run->origin.y + 18, limit) << run->text;
        }
    }
    // Some lines are drawn but not all 100, so the diff is cut off rather than dropped or allowed
    // to overflow.
    EXPECT_GT(diff_lines, 5u);
    EXPECT_LT(diff_lines, 100u);
}

TEST(HistoryView, NothingSelectedShowsThePanelLinesAndNoRestore) {
    const ModalPanel panel = panel_with(std::nullopt, false);
    Drawn d(panel, kWide);
    EXPECT_TRUE(d.has("Conflict line"));
    EXPECT_FALSE(d.has(i18n::message("files-history-preview-title")));
    // With nothing selected, the restore label is still drawn, but in the secondary colour.
    EXPECT_EQ(d.run(i18n::message("files-history-restore-selected")).color,
              d.theme.colors.text_secondary);
}

TEST(HistoryView, AvatarInitials) {
    struct Case {
        std::string label, initial;
    } cases[] = {
        {"éva", "É"}, {"", "?"}, {"bob", "B"}, {"ßigrid", "SS"}, {"7 devices", "7"}, {"Ærø", "Æ"},
    };
    // The first letter is upper-cased with full case mapping, so "ß" becomes "SS". Accented and
    // non-Latin letters are kept, a digit passes through, and an empty label gives "?".
    for (const auto& c : cases) {
        EXPECT_EQ(avatar_initial(c.label), c.initial) << c.label;
    }
}

TEST(HistoryView, TimelineAccessibilityItems) {
    const ModalPanel panel = panel_with(1, false);
    // There is one accessibility node per version, in list order. The selection follows the
    // panel's selected index.
    const auto nodes = history_timeline_access_nodes(*panel.history, IdentityDirectory());
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].id, "files-history-version:" + kOld);
    // The key is derived from the same "files-history-version:" id string.
    EXPECT_EQ(nodes[0].key, morv_ui::access_key("files-history-version:" + kOld));
    EXPECT_FALSE(nodes[0].selected);
    EXPECT_TRUE(nodes[1].selected);
    // The plain action, never the current-version form.
    EXPECT_EQ(nodes[1].label,
              i18n::message_with_args("files-history-timeline-a11y-item",
                                      {{"action", i18n::message("files-history-action-edited")},
                                       {"person", short_key_text(filled(5))},
                                       {"time", i18n::format_timestamp_ms(1788300000000)}}));
}

TEST(HistoryView, TheComparisonReadsGermanInAGermanWindow) {
    // Outside a German process this reruns the test as a child process and returns. The
    // expectations below run only in that child.
    if (!german_process::in_german_window()) {
        return;
    }
    Drawn d(panel_with(0, true), kWide);
    EXPECT_TRUE(d.has("Inhaltsvergleich"));
    ModalPanel missing = panel_with(0, true);
    missing.history->preview_text.reset();
    Drawn unavailable(missing, kWide);
    // Only a prefix is matched because the note may be shortened to its width.
    EXPECT_TRUE(unavailable.has_start("Für diese binäre"));
    missing.history->preview_loading = true;
    Drawn loading(missing, kWide);
    EXPECT_TRUE(loading.has("Unveränderliche Vorschau wird geladen…"));
}

// The part of the panel that has the keyboard, the list of versions or one of the buttons, is
// the one ring in the body, just outside it, in the theme's ring colour.
TEST(HistoryView, TheFocusRingIsOnThePartThatHasTheKeyboard) {
    using file_explorer::panels::HistoryKeyboard;
    const HistoryLayout l = history_layout(kWide);
    // Each keyboard focus is paired with the layout part that should carry the ring.
    const struct {
        HistoryKeyboard keyboard;
        Rect part;
    } cases[] = {
        {HistoryKeyboard::Versions, l.timeline},
        {HistoryKeyboard::Activity, l.activity},
        {HistoryKeyboard::Compare, l.compare},
        {HistoryKeyboard::Restore, l.restore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.keyboard));
        ModalPanel panel = panel_with(0, false);
        panel.history->keyboard = c.keyboard;
        const Drawn drawn(panel, kWide);
        std::vector<Rect> rings;
        // Only strokes in the focus-ring colour are collected. The selection outline uses the
        // accent, so it is not counted.
        for (const auto& command : drawn.scene.commands()) {
            const auto* stroke = std::get_if<morv_ui::StrokeRoundedRect>(&command);
            if (stroke != nullptr && stroke->color == drawn.theme.colors.focus_ring) {
                rings.push_back(stroke->rect);
            }
        }
        ASSERT_EQ(rings.size(), 1u);
        // There must be exactly one ring, lying 3 px outside the focused part on every side.
        EXPECT_EQ(rings[0],
                  (Rect{c.part.left - 3, c.part.top - 3, c.part.right + 3, c.part.bottom + 3}));
    }
}
