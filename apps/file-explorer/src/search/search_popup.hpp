#pragma once
// The search popup of the window: a query field at the top of the window and, below it, the
// hits grouped by where they were found, one highlighted. The root opens it (Primary+F, or by
// typing while the listing has the keyboard), hands it every query's results and asks it what
// lies under the pointer; the popup itself only keeps the field, the results, the highlight
// and the list's scroll, and draws them. Its geometry is worked out by each draw from the
// window's rectangle and the theme's text sizes, and pointer tests use the last drawn one.
#include "search/window_search.hpp"

#include <morv_ui/context.hpp>
#include <morv_ui/geometry.hpp>
#include <morv_ui/text_input.hpp>
#include <morv_ui/theme.hpp>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace file_explorer::search {

// One line of the list as laid out: a group's heading, a hit, a note under a group (how many
// more it holds), or a line of text when there is nothing to list.
struct SearchPopupLine {
    enum class Kind { Heading, Row, More, Note } kind = Kind::Note;
    std::string text;
    size_t row = 0; // the row's position over all groups (Row lines only)
    double top = 0; // relative to the top of the list's content
    double height = 0;
};

class SearchPopup {
public:
    static constexpr const char* kInputId = "files.search_input";

    SearchPopup();

    morv_ui::TextInput& input() { return *input_; }
    const morv_ui::TextInput& input() const { return *input_; }
    const std::string& query() const { return input_->text(); }

    // New results: the first row is highlighted and the list goes back to its top.
    void set_results(WindowSearchResults results);
    const WindowSearchResults& results() const { return results_; }
    // Shown under the hits while the collaborative records are still being read.
    void set_indexing_note(std::optional<std::string> note) { indexing_note_ = std::move(note); }

    std::optional<size_t> highlighted() const { return highlighted_; }
    // Moves the highlight by rows (clamped to the list) and scrolls it into view.
    void move_highlight(long delta);
    void set_highlight(size_t row);

    // Geometry of the last draw, in window coordinates.
    const morv_ui::Rect& card() const { return card_; }
    const morv_ui::Rect& list_area() const { return list_; }
    // The hit under a point, when the list shows one there.
    std::optional<size_t> row_at(morv_ui::Point p) const;
    // Scrolls the list (clamped to its content).
    void scroll_by(double dy);
    double scroll() const { return scroll_; }

    // Lays the popup out over the window with the theme's sizes.
    void place(const morv_ui::Rect& window, const morv_ui::Theme& theme);
    void draw(morv_ui::DrawContext& ctx);
    const std::vector<SearchPopupLine>& lines() const { return lines_; }
    // The popup's notes in list order: how many more each group holds, the hint or the
    // nothing-found line, the indexing note.
    std::vector<std::string> note_texts() const;

private:
    static std::string more_text(uint64_t count);
    std::string empty_text() const;
    void build_lines(const morv_ui::Theme& theme);
    void keep_highlight_visible();
    void clamp_scroll();

    std::unique_ptr<morv_ui::TextInput> input_;
    WindowSearchResults results_;
    std::optional<std::string> indexing_note_;
    std::optional<size_t> highlighted_;
    std::vector<SearchPopupLine> lines_;
    double content_height_ = 0;
    double scroll_ = 0;
    bool follow_highlight_ = false; // the next layout scrolls the highlight into view
    morv_ui::Rect window_;
    morv_ui::Rect card_;
    morv_ui::Rect field_;
    morv_ui::Rect list_;
};

} // namespace file_explorer::search
