// Texts and drawing of the version-history panel's body.
#include "history/history_view.hpp"

#include "history/history_labels.hpp"
#include "i18n/format.hpp"
#include "i18n/i18n.hpp"
#include "panels/panel_geometry.hpp"

#include <morv_ui/contrast.hpp>

#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>

namespace file_explorer::history {
using folder::Bytes32;
using folder::HistoryVersion;
using identities::IdentityDirectory;
using panels::history_layout;
using panels::history_row_in;
using panels::HistoryLayout;
using panels::HistoryPanelState;
using panels::ModalPanel;

namespace {

// The message for the version's provenance, looked up in the current language.
std::string action_label(const HistoryVersion& version) {
    return i18n::message(history_action_message_id(version));
}

std::string time_label(const HistoryVersion& version) {
    // Times past the signed range are shown as unknown, like any time the calendar can't name.
    const int64_t ms = version.timestamp_ms > static_cast<uint64_t>(INT64_MAX)
                           ? -1
                           : static_cast<int64_t>(version.timestamp_ms);
    return i18n::format_timestamp_ms(ms);
}

// A version without a content hash shows the no-content message instead of digits; with one, its
// first 8 bytes as 16 hex digits.
std::string hash_text(const std::optional<Bytes32>& hash) {
    return hash ? hash_prefix_hex(*hash) : i18n::message("files-history-no-content");
}

std::string same_or_different(bool same) {
    return i18n::message(same ? "files-history-same" : "files-history-different");
}

// `ink` as it is when it reads at 4.5:1 on `under`, else shifted towards the text colour just
// far enough: a signal colour keeps its hue where its legibility allows.
morv_ui::Color legible(const morv_ui::Theme& theme, morv_ui::Color ink, morv_ui::Color under) {
    return morv_ui::readable_on(ink, under, morv_ui::kTextContrast, theme.colors.text_primary);
}

// Draws from y downwards at 18 pixels per line and stops at the first line whose bottom would pass
// limit; the rest of the diff is left out without a marker.
void draw_diff(morv_ui::Scene& scene, const morv_ui::TextRenderer& text,
               const morv_ui::Theme& theme, const std::vector<DiffLine>& diff, double x,
               double width, double y, double limit) {
    // One point under body text but never below 10: a body size of 13 gives 12, and a body size of
    // 10 gives 10.
    const float size = std::max(theme.text_body - 1.0f, 10.0f);
    // Kept lines are shown quietly; only the changed ones carry a signal colour.
    const morv_ui::Color added = legible(theme, theme.colors.success, theme.colors.surface_raised);
    const morv_ui::Color removed = legible(theme, theme.colors.danger, theme.colors.surface_raised);
    const morv_ui::Color kept =
        legible(theme, theme.colors.text_secondary, theme.colors.surface_raised);
    for (const DiffLine& line : diff) {
        if (y + 18 > limit) {
            break;
        }
        // Any sign other than '+' or '-' is drawn in the kept colour.
        const morv_ui::Color colour = line.sign == '+' ? added : line.sign == '-' ? removed : kept;
        std::string shown(1, line.sign);
        shown += ' ';
        shown += line.text;
        // Each line is drawn as sign, space and text, e.g. "+ total: 4", indented 4 and clipped to
        // the column's width less that indent.
        text.draw_text(scene, shown, {x + 4, y}, size, colour, width - 4);
        y += 18;
    }
}

} // namespace

std::string avatar_initial(std::string_view label) {
    if (label.empty()) {
        return "?";
    }
    // U8_NEXT decodes the first code point only; the length is capped at INT32_MAX because ICU
    // takes a 32-bit length.
    int32_t offset = 0;
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(label.data()), offset,
            static_cast<int32_t>(std::min<size_t>(label.size(), INT32_MAX)), c);
    // A malformed first sequence gives a negative code point and the same "?" as an empty label.
    if (c < 0) {
        return "?";
    }
    std::string out;
    // Upper-casing uses the root locale and full case mapping, so the result can be longer than
    // one character, as "ß" gives "SS".
    icu::UnicodeString(c).toUpper(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

HistoryViewTexts history_view_texts(const ModalPanel& panel, const IdentityDirectory& people) {
    HistoryViewTexts out;
    // Without history state every field keeps its default: no rows, no selection and empty labels.
    if (!panel.history) {
        return out;
    }
    const HistoryPanelState& state = *panel.history;
    out.rows.reserve(state.versions.size());
    for (const HistoryVersion& version : state.versions) {
        // Each row names its actor through the directory; the same label feeds both the initial
        // and the detail line.
        const std::string person = people.person_label(version.actor.person);
        const std::string action = action_label(version);
        HistoryRowTexts row;
        row.initial = avatar_initial(person);
        // The version the state calls current is wrapped in the current-version message; all
        // others show the bare action.
        row.action_line =
            state.is_current(version)
                ? i18n::message_with_args("files-history-current-version", {{"action", action}})
                : action;
        row.detail_line = i18n::message_with_args(
            "files-history-timeline-detail", {{"person", person}, {"time", time_label(version)}});
        out.rows.push_back(std::move(row));
    }

    out.selected = state.selected;
    out.keyboard = state.keyboard;
    out.compare = state.compare;
    out.preview_loading = state.preview_loading;
    // Null when nothing is selected; the detail column then shows the overview lines, and the
    // restore button is neither emphasised nor labelled as current.
    const HistoryVersion* selected = state.selected_version();
    if (selected != nullptr) {
        const HistoryVersion& v = *selected;
        out.detail_title = i18n::message(state.compare ? "files-history-compare-title"
                                                       : "files-history-preview-title");
        // Six lines in a fixed order: action, person, time, short id, content hash and metadata
        // hash.
        out.detail_lines = {
            i18n::message_with_args("files-history-selected-action", {{"action", action_label(v)}}),
            i18n::message_with_args("files-history-selected-by",
                                    {{"person", people.person_label(v.actor.person)}}),
            i18n::message_with_args("files-history-selected-at", {{"time", time_label(v)}}),
            i18n::message_with_args("files-history-version-id", {{"id", version_short_id(v.id)}}),
            i18n::message_with_args("files-history-content-identity",
                                    {{"hash", hash_text(v.content_hash)}}),
            i18n::message_with_args("files-history-metadata-identity",
                                    {{"hash", hash_prefix_hex(v.metadata_hash)}}),
        };
        if (state.compare) {
            // The first version the state calls current is the one compared against; without one,
            // the same/different lines are skipped but the text diff can still be built.
            auto current =
                std::find_if(state.versions.begin(), state.versions.end(),
                             [&](const HistoryVersion& h) { return state.is_current(h); });
            if (current != state.versions.end()) {
                // Content hashes are optional, so two versions that both lack one compare as the
                // same.
                out.detail_lines.push_back(i18n::message_with_args(
                    "files-history-compare-content",
                    {{"state", same_or_different(v.content_hash == current->content_hash)}}));
                out.detail_lines.push_back(i18n::message_with_args(
                    "files-history-compare-metadata",
                    {{"state", same_or_different(v.metadata_hash == current->metadata_hash)}}));
            }
            // The diff is built only when both the selected version's text and the current text
            // are present; otherwise it stays empty and the drawing shows loading or unavailable
            // instead.
            const std::string* older = state.selected_text();
            if (older != nullptr && state.current_text) {
                out.diff = line_diff(*older, *state.current_text);
            }
        }
    } else {
        out.overview_lines = panel.lines;
    }

    out.activity_label = i18n::message("files-history-show-activity");
    out.compare_label =
        i18n::message(state.compare ? "files-history-hide-compare" : "files-history-compare");
    // Selecting the current version swaps the restore label for the current-version label and
    // leaves emphasis off.
    if (selected != nullptr && state.is_current(*selected)) {
        out.restore_label = i18n::message("files-history-current-version-label");
    } else {
        out.restore_label = i18n::message("files-history-restore-selected");
        // With nothing selected there is nothing to restore yet: the button is not offered.
        out.restore_emphasis = selected != nullptr;
    }
    return out;
}

// The fill is the button colour at 16% alpha with emphasis and 8% without; the label is centred
// horizontally 9 pixels below the top, clipped 16 pixels narrower than the button, and coloured to
// read on the fill as composited over the raised surface.
void draw_history_button(const morv_ui::Theme& theme, const morv_ui::Rect& rect,
                         const std::string& label, bool emphasis, morv_ui::Scene& scene,
                         const morv_ui::TextRenderer& text) {
    const morv_ui::Color colour = emphasis ? theme.colors.accent : theme.colors.text_secondary;
    const morv_ui::Color fill = colour.scale_alpha(emphasis ? 0.16f : 0.08f);
    scene.fill_rounded_rect(rect, 8, fill);
    scene.stroke_rounded_rect(rect, 8, colour, 1);
    const double width = text.measure(label, theme.text_body);
    text.draw_text(scene, label, {rect.left + (rect.width() - width) / 2, rect.top + 9},
                   theme.text_body,
                   legible(theme, colour, morv_ui::composite(fill, theme.colors.surface_raised)),
                   rect.width() - 16);
}

void draw_history_body(morv_ui::Scene& scene, const morv_ui::TextRenderer& text,
                       const morv_ui::Theme& theme, const morv_ui::Rect& p,
                       const HistoryViewTexts& texts) {
    const auto& colors = theme.colors;
    const HistoryLayout layout = history_layout(p);
    const morv_ui::Rect& t = layout.timeline;
    if (layout.narrow) {
        scene.line({t.left, t.bottom + 8}, {t.right, t.bottom + 8}, colors.border, 1);
    } else {
        scene.line({t.right + 10, t.top}, {t.right + 10, t.bottom}, colors.border, 1);
    }

    for (size_t i = 0; i < texts.rows.size(); ++i) {
        // Rows are drawn until history_row_in finds no room for row i; later versions are not
        // drawn.
        const std::optional<morv_ui::Rect> row = history_row_in(t, i);
        if (!row) {
            break;
        }
        const morv_ui::Rect& r = *row;
        const HistoryRowTexts& row_texts = texts.rows[i];
        // The corner radius is half the shorter side, capped at 8: a 56 x 14 row gets 7, and a 300
        // x 56 row gets 8.
        const double radius = std::min(std::min(r.width(), r.height()) / 2, 8.0);
        // The selected row's tint lies under its texts: they are made to read on it.
        morv_ui::Color under = colors.surface_raised;
        // Compares the optional selection with i, so it holds only when something is selected and
        // it is this row.
        if (texts.selected == i) {
            const morv_ui::Color tint = colors.accent.scale_alpha(0.16f);
            scene.fill_rounded_rect(r, radius, tint);
            scene.stroke_rounded_rect(r, radius, colors.accent, 1.25);
            under = morv_ui::composite(tint, under);
        }
        // A 24 by 24 square, made round by the 12-pixel radius below.
        const morv_ui::Rect avatar{r.left + 10, r.top + 12, r.left + 34, r.top + 36};
        // Half the accent: a white letter reads on the disc over a selected row too.
        const morv_ui::Color disc = colors.accent.scale_alpha(0.5f);
        scene.fill_rounded_rect(avatar, std::min(avatar.width() / 2, 12.0), disc);
        text.draw_text(scene, row_texts.initial, {r.left + 18, r.top + 17}, 12,
                       legible(theme, colors.text_primary, morv_ui::composite(disc, under)));
        text.draw_text(scene, row_texts.action_line, {r.left + 44, r.top + 8}, theme.text_body,
                       legible(theme, colors.text_primary, under), r.width() - 52);
        text.draw_text(scene, row_texts.detail_line, {r.left + 44, r.top + 29}, theme.text_small,
                       legible(theme, colors.text_secondary, under), r.width() - 52);
    }

    const double dx = layout.detail_x;
    const double dw = layout.detail_width;
    const double limit = p.bottom - 152; // above the activity button
    if (texts.detail_title) {
        const double title_y = layout.narrow ? t.bottom + 18 : p.top + 92;
        text.draw_text(scene, *texts.detail_title, {dx, title_y}, theme.text_heading,
                       colors.text_primary, dw);
        double y = layout.narrow ? t.bottom + 46 : p.top + 124;
        // Narrow layouts show at most the first two detail lines, action and person, whatever
        // their count.
        const size_t shown = layout.narrow ? std::min<size_t>(2, texts.detail_lines.size())
                                           : texts.detail_lines.size();
        for (size_t i = 0; i < shown; ++i) {
            text.draw_text(scene, texts.detail_lines[i], {dx, y}, theme.text_body,
                           colors.text_secondary, dw);
            y += 24;
        }
        // The comparison heading is drawn only if more than 22 pixels remain above limit below the
        // last detail line.
        if (texts.compare && limit > y + 22) {
            text.draw_text(scene,
                           i18n::message(texts.preview_loading ? "files-history-preview-loading"
                                                               : "files-history-content-diff"),
                           {dx, y + 2}, theme.text_body, colors.text_primary);
            y += 24;
            if (texts.diff) {
                draw_diff(scene, text, theme, *texts.diff, dx, dw, y, limit);
            } else if (!texts.preview_loading) {
                text.draw_text(scene, i18n::message("files-history-preview-unavailable"), {dx, y},
                               std::max(theme.text_body - 1.0f, 10.0f), colors.text_secondary, dw);
            }
        }
    } else {
        double y = layout.narrow ? t.bottom + 18 : p.top + 92;
        for (const std::string& line : texts.overview_lines) {
            // Overview lines stop at the first that would reach past limit, at 24 pixels per line.
            if (y + 24 > limit) {
                break;
            }
            text.draw_text(scene, line, {dx, y}, theme.text_body, colors.text_secondary, dw);
            y += 24;
        }
    }

    // Only the restore button can be emphasised; activity and compare are always drawn plain.
    draw_history_button(theme, layout.activity, texts.activity_label, false, scene, text);
    draw_history_button(theme, layout.compare, texts.compare_label, false, scene, text);
    draw_history_button(theme, layout.restore, texts.restore_label, texts.restore_emphasis, scene,
                        text);

    // The focus ring, two pixels wide just outside the part that has the keyboard: the list
    // of versions or one of the buttons.
    morv_ui::Rect ringed = t;
    // The ring stays on the timeline when the versions have the keyboard.
    switch (texts.keyboard) {
    case panels::HistoryKeyboard::Versions:
        break;
    case panels::HistoryKeyboard::Activity:
        ringed = layout.activity;
        break;
    case panels::HistoryKeyboard::Compare:
        ringed = layout.compare;
        break;
    case panels::HistoryKeyboard::Restore:
        ringed = layout.restore;
        break;
    }
    // Drawn 3 pixels outside the part on every side, with an 11-pixel corner radius.
    scene.stroke_rounded_rect(
        {ringed.left - 3, ringed.top - 3, ringed.right + 3, ringed.bottom + 3}, 11,
        colors.focus_ring, 2);
}

std::vector<morv_ui::AccessNode> history_timeline_access_nodes(const HistoryPanelState& state,
                                                               const IdentityDirectory& people) {
    std::vector<morv_ui::AccessNode> nodes;
    nodes.reserve(state.versions.size());
    // Nodes follow the versions' list order, so node i stands for versions[i]; only the node at
    // the selected index is marked.
    for (size_t i = 0; i < state.versions.size(); ++i) {
        const HistoryVersion& version = state.versions[i];
        // The label joins action, person and time in one message, the same facts a visible row
        // shows.
        morv_ui::AccessNode node = morv_ui::AccessNode(morv_ui::Role::ListItem)
                                       .with_id("files-history-version:" + version.id)
                                       .with_label(i18n::message_with_args(
                                           "files-history-timeline-a11y-item",
                                           {{"action", action_label(version)},
                                            {"person", people.person_label(version.actor.person)},
                                            {"time", time_label(version)}}));
        node.selected = state.selected == i;
        nodes.push_back(std::move(node));
    }
    return nodes;
}

} // namespace file_explorer::history
