#pragma once
// Text: a leaf showing one line of text, measured by the text renderer, shortened with an
// ellipsis when its box is narrower than the text. Ignores events.
#include <morv_ui/widget.hpp>

#include <optional>
#include <string>

namespace morv_ui {

enum class TextRole : uint8_t { Primary, Secondary, Accent, Danger };

class Text final : public Widget {
public:
    explicit Text(std::string text);
    Text& with_size(float size); // 0: the theme's base text size
    Text& with_key(std::string key);
    void set_text(std::string text);
    const std::string& text() const { return text_; }

    void sync(State& state) override {}
    NodeId build_layout(LayoutTree& tree, const LayoutContext& ctx) override;
    SizeF measure(KnownSize known, AvailableSize available) override;
    void apply_layout(const LayoutTree& tree, NodeId node, Point origin) override;
    void draw(DrawContext& ctx) override;
    void handle_event(const Event& event, EventContext& ctx) override {}
    std::string_view widget_type_name() const override { return "Text"; }
    std::optional<std::string> widget_key() const override { return key_; }
    Rect widget_bounds() const override { return bounds_; }
    std::optional<AccessNode> accessibility() const override;
    bool needs_commit() const override { return false; }
    std::optional<std::string> presence_key() const override { return std::nullopt; }
    bool needs_idle_sync() const override { return false; }
    std::optional<PermissionScope> permission_scope() const override { return std::nullopt; }
    bool needs_redraw() const override { return dirty_; }
    void mark_drawn() override { dirty_ = false; }
    bool is_layout_dirty() const override { return layout_dirty_; }
    void draw_with_presence(DrawContext& ctx) override;

private:
    float effective_size() const;
    std::string text_;
    float size_ = 0;
    TextRole role_ = TextRole::Primary;
    std::optional<std::string> key_;
    Rect bounds_;
    // The text's natural size as the layout context's renderer measured it when the layout was
    // built (dropped when the text changes), at the size measured; the renderer itself is not kept,
    // since it may go before this widget does.
    struct Natural {
        float size = 0;
        double width = 0;
        double line_height = 0;
    };
    std::optional<Natural> natural_;
    float base_size_ = 14;
    bool dirty_ = true;
    bool layout_dirty_ = true;
};

} // namespace morv_ui
