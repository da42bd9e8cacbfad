#pragma once
// Autocomplete: a text field with a list of suggestions below it (drawn in the overlay) that a
// source produces for the current text, asked again after every change. Down and Up move
// through the list, Tab or Enter on a highlighted row (or a press on it) accepts it into the
// field and editing goes on; Enter without a highlighted row commits the text, Escape or a
// press outside the field and its list cancels. The owner takes the outcome.
#include <morv_ui/icons.hpp>
#include <morv_ui/text_input.hpp>
#include <morv_ui/widget.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morv_ui {

// One row of the list: the text that replaces the field when accepted, the label shown and
// an icon.
struct Suggestion {
    std::string value;
    std::string label;
    icons::Icon icon{icons::kFile};
    bool operator==(const Suggestion&) const = default;
};

using SuggestionSource = std::function<std::vector<Suggestion>(std::string_view text)>;

struct AutocompleteOutcome {
    enum class Kind : uint8_t { Commit, Cancel };
    Kind kind = Kind::Cancel;
    std::string text; // Commit: the field's text
    bool operator==(const AutocompleteOutcome&) const = default;
};

class Autocomplete final : public Widget {
public:
    static constexpr double kRowHeight = 28;
    static constexpr size_t kVisibleRows = 8;

    Autocomplete();
    static std::unique_ptr<Autocomplete> create() { return std::make_unique<Autocomplete>(); }

    Autocomplete& with_id(std::string id);
    Autocomplete& with_placeholder(std::string placeholder);
    // Replaces the source of suggestions.
    void set_suggestion_source(SuggestionSource source);

    // Starts editing: focus, the whole text selected, suggestions for the text shown.
    void begin_edit();
    // Asks the source again for the same text, as when its suggestions come later than the
    // change that asked for them; a list the user hid stays hidden.
    void refresh_suggestions();
    // Replaces the text (suggestions are asked again while editing).
    void set_text(std::string_view text);
    const std::string& text() const { return input_.text(); }
    // Ends editing: the list closes, focus and selection are cleared.
    void close();
    bool is_editing() const { return editing_; }

    const std::vector<Suggestion>& suggestions() const { return suggestions_; }
    std::optional<size_t> highlighted() const { return highlighted_; }
    // Whether the list is shown (editing with at least one suggestion).
    bool popup_open() const { return editing_ && !suggestions_.empty() && !dismissed_; }
    Rect popup_rect() const;
    // Puts suggestion i into the field (editing goes on with the new text).
    void accept(size_t i);
    // The commit or cancel since the last call.
    std::optional<AutocompleteOutcome> take_outcome();
    // True while a primary press that began on the field or its list is held.
    bool holds_press() const { return holding_; }
    TextInput& input() { return input_; }
    const TextInput& input() const { return input_; }
    // Places the field (the list hangs below it).
    void move_to(const Rect& rect) { input_.move_to(rect); }

    NodeId build_layout(LayoutTree& tree, const LayoutContext& ctx) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point origin) override;
    void draw(DrawContext& ctx) override;
    void draw_overlay(DrawContext& ctx) override;
    void handle_event(const Event& event, EventContext& ctx) override;
    std::string_view widget_type_name() const override { return "Autocomplete"; }
    std::optional<std::string> widget_key() const override { return input_.widget_key(); }
    Rect widget_bounds() const override { return input_.widget_bounds(); }
    std::optional<uint32_t> cursor_shape(Point p) const override;
    bool is_focusable() const override { return true; }
    void set_focus(bool focused) override { input_.set_focus(focused); }
    bool has_focus() const override { return input_.has_focus(); }
    bool has_open_overlay() const override { return popup_open(); }
    std::optional<Rect> open_overlay_rect() const override;
    std::optional<AccessNode> accessibility() const override;
    bool perform_action(const SemanticAction& action) override;
    bool wants_pointer_capture() const override { return holding_; }

private:
    void refresh();
    void ensure_visible();

    TextInput input_;
    SuggestionSource source_;
    std::vector<Suggestion> suggestions_;
    std::optional<size_t> highlighted_;
    size_t first_row_ = 0;
    bool editing_ = false;
    bool dismissed_ = false; // list hidden until the text changes again
    bool holding_ = false;
    std::optional<AutocompleteOutcome> outcome_;
};

} // namespace morv_ui
