// The search popup's layout and drawing: a card centred near the top of the window with the
// query field, then the list of headings, hits and notes, scrolled inside the card when it is
// longer than the window allows.
#include "search/search_popup.hpp"

#include "i18n/i18n.hpp"

#include <morv_ui/icons.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>

#include <algorithm>
#include <cmath>
#include <utility>

namespace file_explorer::search {

namespace {

// Also half of it separates the field from the list and the list from the card's bottom edge.
constexpr double kMargin = 12; // around the card and inside it
constexpr double kCardMaxWidth = 680;
constexpr double kFieldHeight = 36;
constexpr double kIconSide = 20;
constexpr double kTextLeft = 48; // from the card's left edge

// With text_small 12: ceil(12 × 1.2 + 14) = ceil(28.4) = 29.
double heading_height(const morv_ui::Theme& t) {
    return std::ceil(t.text_small * 1.2 + 14);
}
// A hit with a second line, or one with its title alone.
double row_height(const morv_ui::Theme& t, bool two_lines) {
    // With text_body 14 and text_small 12, two lines give ceil(16.8 + 14.4 + 2 + 14) = 48 and one
    // line ceil(16.8 + 14) = 31; draw puts the detail at the same 1.2 × body + 2 offset.
    return std::ceil(t.text_body * 1.2 + (two_lines ? t.text_small * 1.2 + 2 : 0) + 14);
}
double note_height(const morv_ui::Theme& t) {
    return std::ceil(t.text_small * 1.2 + 16);
}

} // namespace

SearchPopup::SearchPopup() : input_(morv_ui::TextInput::local()) {
    input_->with_id(kInputId)
        .with_kind(static_cast<uint8_t>(morv_ui::TextInputKind::Search))
        .with_placeholder(i18n::message("files-search-placeholder"));
}

// lines_ is cleared because its row lines describe the old results; row_at and draw find nothing
// until the next place rebuilds them.
void SearchPopup::set_results(WindowSearchResults results) {
    results_ = std::move(results);
    highlighted_ = results_.row_count() > 0 ? std::optional<size_t>(0) : std::nullopt;
    scroll_ = 0;
    lines_.clear();
}

void SearchPopup::move_highlight(long delta) {
    const size_t count = results_.row_count();
    if (count == 0) {
        return;
    }
    // With no highlight, moving down starts from -1 so a delta of +1 lands on row 0, and moving up
    // starts from row 0. With 5 rows, row 3 and delta +4 give clamp(7, 0, 4) = 4.
    const long from = highlighted_ ? static_cast<long>(*highlighted_) : (delta > 0 ? -1 : 0);
    const long to = std::clamp(from + delta, 0L, static_cast<long>(count) - 1);
    highlighted_ = static_cast<size_t>(to);
    // lines_ may be stale or empty here, so the next place scrolls to the highlight again once it
    // has rebuilt the lines.
    follow_highlight_ = true;
    keep_highlight_visible();
}

// Rows beyond the results are ignored, and unlike move_highlight this does not scroll.
void SearchPopup::set_highlight(size_t row) {
    if (row < results_.row_count()) {
        highlighted_ = row;
    }
}

std::string SearchPopup::more_text(uint64_t count) {
    return i18n::message_with_args("files-search-more", {{"count", count}});
}

std::string SearchPopup::empty_text() const {
    // A query that normalizes to nothing, such as only spaces, still shows the hint; otherwise the
    // raw text goes into the nothing-found line.
    const bool typed = !morv_ui::normalize_search_text(input_->text()).empty();
    return typed ? i18n::message_with_args("files-search-nothing", {{"query", input_->text()}})
                 : i18n::message("files-search-hint");
}

// Same notes and order as build_lines lays out, without the headings and hits.
std::vector<std::string> SearchPopup::note_texts() const {
    std::vector<std::string> notes;
    for (const auto& group : results_.groups) {
        if (group.further > 0) {
            notes.push_back(more_text(group.further));
        }
    }
    if (results_.groups.empty()) {
        notes.push_back(empty_text());
    }
    if (indexing_note_) {
        notes.push_back(*indexing_note_);
    }
    return notes;
}

void SearchPopup::build_lines(const morv_ui::Theme& theme) {
    lines_.clear();
    double y = 0;
    auto add = [&](SearchPopupLine::Kind kind, std::string text, size_t row, double height) {
        lines_.push_back({kind, std::move(text), row, y, height});
        y += height;
    };
    // Row numbers run on across groups, so each Row line's row matches the highlight and the index
    // given to results_.row; other kinds carry 0, which only Row lookups read.
    size_t row = 0;
    for (const auto& group : results_.groups) {
        add(SearchPopupLine::Kind::Heading, group.name, 0, heading_height(theme));
        for (const auto& hit : group.rows) {
            add(SearchPopupLine::Kind::Row, {}, row++, row_height(theme, !hit.detail.empty()));
        }
        if (group.further > 0) {
            add(SearchPopupLine::Kind::More, more_text(group.further), 0, note_height(theme));
        }
    }
    if (results_.groups.empty()) {
        add(SearchPopupLine::Kind::Note, empty_text(), 0, note_height(theme));
    }
    if (indexing_note_) {
        add(SearchPopupLine::Kind::Note, *indexing_note_, 0, note_height(theme));
    }
    content_height_ = y;
}

void SearchPopup::place(const morv_ui::Rect& window, const morv_ui::Theme& theme) {
    window_ = window;
    build_lines(theme);
    // Width is the window minus two margins, at most 680 and never negative; in a 1000-wide window
    // the card is 680 wide and starts 160 from the left.
    const double width = std::max(0.0, std::min(kCardMaxWidth, window.width() - 2 * kMargin));
    const double left = window.left + std::round((window.width() - width) / 2);
    const double top = window.top + kMargin;
    const double field_height = std::max(kFieldHeight, std::ceil(theme.text_body * 1.2 + 14));
    field_ = {left + kMargin, top + kMargin, left + width - kMargin, top + kMargin + field_height};
    const double list_top = field_.bottom + kMargin / 2;
    // The list ends at its content or two margins above the window's bottom, whichever is higher,
    // but never above its own top: list_top 60, content 500, window bottom 400 give 376.
    const double list_bottom =
        std::max(list_top, std::min(list_top + content_height_, window.bottom - 2 * kMargin));
    list_ = {left, list_top, left + width, list_bottom};
    card_ = {left, top, left + width, list_bottom + kMargin / 2};
    input_->move_to(field_);
    // The list may have shrunk since the last scroll, so the scroll is clamped again.
    clamp_scroll();
    // The request is consumed once; later layouts leave the scroll where the user put it.
    if (std::exchange(follow_highlight_, false)) {
        keep_highlight_visible();
    }
}

void SearchPopup::clamp_scroll() {
    // Content 500 in a 316-high list allows scrolls from 0 to 184.
    const double most = std::max(0.0, content_height_ - list_.height());
    scroll_ = std::clamp(scroll_, 0.0, most);
}

void SearchPopup::scroll_by(double dy) {
    scroll_ += dy;
    clamp_scroll();
}

void SearchPopup::keep_highlight_visible() {
    if (!highlighted_) {
        return;
    }
    for (const auto& line : lines_) {
        if (line.kind != SearchPopupLine::Kind::Row || line.row != *highlighted_) {
            continue;
        }
        // Keep the group's heading in view with its first row.
        double top = line.top;
        // The previous line is reached through the vector's storage; for a group's first row it is
        // the heading, whose top is then used.
        if (&line != &lines_.front() && (&line - 1)->kind == SearchPopupLine::Kind::Heading) {
            top = (&line - 1)->top;
        }
        if (top < scroll_) {
            scroll_ = top;
        } else if (line.top + line.height > scroll_ + list_.height()) {
            scroll_ = line.top + line.height - list_.height();
        }
        clamp_scroll();
        return;
    }
}

std::optional<size_t> SearchPopup::row_at(morv_ui::Point p) const {
    if (!list_.contains(p)) {
        return std::nullopt;
    }
    // Pointer y is turned into content coordinates by adding the scroll; each line's interval is
    // half-open, so a shared edge belongs to the lower line.
    const double y = p.y - list_.top + scroll_;
    for (const auto& line : lines_) {
        if (line.kind == SearchPopupLine::Kind::Row && y >= line.top &&
            y < line.top + line.height) {
            return line.row;
        }
    }
    return std::nullopt;
}

void SearchPopup::draw(morv_ui::DrawContext& ctx) {
    const morv_ui::Theme& theme = ctx.theme;
    const morv_ui::Colors& c = theme.colors;
    morv_ui::Scene& scene = ctx.scene;
    // An empty card means no layout yet or a window too narrow, and nothing is drawn.
    if (card_.is_empty()) {
        return;
    }
    // The window behind is dimmed a little so the popup reads as what has the keyboard.
    scene.fill_rect(window_, c.scrim.scale_alpha(0.5f));
    scene.fill_rounded_rect(card_, theme.radius_panel, c.surface_raised);
    scene.stroke_rounded_rect(card_.inset(0.5, 0.5), theme.radius_panel, c.border, 1);
    input_->draw(ctx);

    // The layer clips to the list, and lines lying wholly outside it are skipped.
    scene.push_layer(1.0f, list_);
    const double left = card_.left;
    const double text_left = left + kTextLeft;
    const double text_width = card_.right - kMargin - text_left;
    for (const auto& line : lines_) {
        const double top = list_.top + line.top - scroll_;
        if (top + line.height < list_.top || top > list_.bottom) {
            continue;
        }
        switch (line.kind) {
        case SearchPopupLine::Kind::Heading:
            ctx.text.draw_text(scene, line.text, {left + kMargin + 4, top + 8}, theme.text_small,
                               c.text_secondary, card_.width() - 2 * kMargin,
                               morv_ui::FontWeight::Bold);
            break;
        case SearchPopupLine::Kind::More:
        case SearchPopupLine::Kind::Note:
            ctx.text.draw_text(
                scene, line.text,
                {line.kind == SearchPopupLine::Kind::More ? text_left : left + kMargin + 4,
                 top + 8},
                theme.text_small, c.text_secondary, text_width);
            break;
        case SearchPopupLine::Kind::Row: {
            const WindowSearchRow* row = results_.row(line.row);
            // When the results hold no row at this index, the line draws nothing.
            if (row == nullptr) {
                break;
            }
            const morv_ui::Rect band{left + 6, top + 2, card_.right - 6, top + line.height - 2};
            if (highlighted_ == line.row) {
                scene.fill_rounded_rect(band, theme.radius_corner, c.accent.scale_alpha(0.28f));
            }
            // The 20-point icon is centred vertically within the row, whatever its height.
            const double icon_top = top + (line.height - kIconSide) / 2;
            morv_ui::icons::draw_icon(
                scene, morv_ui::icons::Icon{row->icon},
                {left + 18, icon_top, left + 18 + kIconSide, icon_top + kIconSide}, c.text_primary,
                1.5);
            const double title_top = top + 7;
            ctx.text.draw_text(scene, row->title, {text_left, title_top}, theme.text_body,
                               c.text_primary, text_width);
            if (!row->detail.empty()) {
                ctx.text.draw_text(scene, row->detail,
                                   {text_left, title_top + theme.text_body * 1.2 + 2},
                                   theme.text_small, c.text_secondary, text_width);
            }
            break;
        }
        }
    }
    scene.pop_layer();
    // A thumb tells that the list goes on beyond what the card shows.
    if (content_height_ > list_.height() && list_.height() > 0) {
        const double track = list_.height() - 8;
        const double length = std::max(24.0, track * list_.height() / content_height_);
        const double travel = content_height_ - list_.height();
        const double top = list_.top + 4 + (track - length) * (scroll_ / travel);
        scene.fill_rounded_rect({card_.right - 7, top, card_.right - 3, top + length}, 2,
                                c.text_secondary.scale_alpha(0.6f));
    }
}

} // namespace file_explorer::search
