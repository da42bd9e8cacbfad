#pragma once
// TextInput: a one-line text field. Edits whole characters of UTF-8 text: typing replaces the
// selection, Backspace and Delete remove a character (a word with Control), the arrows move
// by character (by word with Control), Home and End go to the line's ends, Shift extends the
// selection, Control+A selects everything, Control+C, X and V use the clipboard. Keys act
// only while the field has focus; a press inside the field asks for focus and places the
// cursor. The owner takes the changed text with take_dirty.
#include <morv_ui/widget.hpp>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morv_ui {

// What the text is for; it tells assistive technology and picks small behaviours.
enum class TextInputKind : uint8_t {
    Plain = 0,
    FileName = 1, // a file name: a double press selects the name without its extension
    Search = 2,
    Path = 3,
};

class TextInput final : public Widget {
public:
    static constexpr double kPaddingX = 8;
    static constexpr double kHeight = 32;

    TextInput() = default;
    // A field whose text lives only here (not bound to a shared document).
    static std::unique_ptr<TextInput> local();

    TextInput& with_id(std::string id);
    TextInput& with_kind(uint8_t kind);
    TextInput& with_placeholder(std::string placeholder);

    const std::string& id() const { return id_; }
    uint8_t kind() const { return kind_; }
    const std::string& placeholder() const { return placeholder_; }

    // Replaces the text (invalid UTF-8 is made lossy, line breaks become blanks) and puts the
    // cursor at its end without a selection. Not reported by take_dirty: the owner set it.
    void set_text(std::string_view text);
    const std::string& text() const { return text_; }
    // The text when it was edited since the last call, else none.
    std::optional<std::string> take_dirty();

    // Cursor and selection as byte offsets on character boundaries; the selection runs
    // between the anchor and the cursor.
    size_t cursor() const { return cursor_; }
    size_t anchor() const { return anchor_; }
    std::pair<size_t, size_t> selection() const;
    bool has_selection() const { return anchor_ != cursor_; }
    std::string selected_text() const;
    void select_all();
    // Both offsets are moved down to character boundaries and clamped to the text.
    void set_selection(size_t anchor, size_t cursor);
    void clear_selection() { anchor_ = cursor_; }

    // Editing operations (what the keys do).
    void insert(std::string_view text);
    void backspace(bool word);
    void delete_forward(bool word);
    void move_left(bool word, bool extend);
    void move_right(bool word, bool extend);
    void move_home(bool extend);
    void move_end(bool extend);
    bool copy() const;
    bool cut();
    bool paste();

    // Places the field at a new rectangle; the scroll offsets shift by the difference between
    // the new and the old top-left corner.
    void move_to(const Rect& rect);
    double scroll_x() const { return scroll_x_; }
    double scroll_y() const { return scroll_y_; }
    bool is_selecting() const { return selecting_; }

    NodeId build_layout(LayoutTree& tree, const LayoutContext& ctx) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point origin) override;
    void draw(DrawContext& ctx) override;
    void handle_event(const Event& event, EventContext& ctx) override;
    std::string_view widget_type_name() const override { return "TextInput"; }
    std::optional<std::string> widget_key() const override;
    Rect widget_bounds() const override { return bounds_; }
    std::optional<uint32_t> cursor_shape(Point p) const override;
    bool is_focusable() const override { return true; }
    void set_focus(bool focused) override;
    bool has_focus() const override { return focused_; }
    std::optional<AccessNode> accessibility() const override;
    bool wants_pointer_capture() const override { return selecting_; }
    bool needs_redraw() const override { return redraw_; }
    void mark_drawn() override { redraw_ = false; }
    bool is_layout_dirty() const override { return bounds_.all_zero(); }

private:
    float text_size(const Theme* theme) const;
    void replace_selection(std::string_view with);
    void edited();
    size_t offset_at_x(double x) const;
    void select_word_at(size_t offset);
    double measure_prefix(size_t bytes) const;
    void measure_text(const TextRenderer& text);
    void keep_cursor_visible();

    std::string id_;
    uint8_t kind_ = 0;
    std::string placeholder_;
    float size_ = 0;
    std::string text_;
    size_t cursor_ = 0;
    size_t anchor_ = 0;
    bool dirty_ = false;
    bool focused_ = false;
    bool selecting_ = false;
    bool redraw_ = true;
    Rect bounds_;
    double scroll_x_ = 0;
    double scroll_y_ = 0;
    // The text's width up to each byte offset as the text renderer last measured it (layout and
    // drawing), for the text and size it was measured at; kept for hit tests and scrolling
    // between frames. The renderer itself is not kept, since it may go before this field does.
    static constexpr size_t kExactMeasureBytes = 512;
    std::string measured_text_;
    std::vector<double> prefix_widths_;
    float measured_at_size_ = 0;
    float measured_size_ = 14;
};

// Character-boundary helpers for valid UTF-8 text.
size_t utf8_prev_boundary(std::string_view text, size_t offset);
size_t utf8_next_boundary(std::string_view text, size_t offset);
// The offset moved down to the nearest character boundary (and clamped to the text).
size_t utf8_floor_boundary(std::string_view text, size_t offset);

} // namespace morv_ui
