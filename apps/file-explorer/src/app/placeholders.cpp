// The folder placeholders: the spinner card while a folder is listed, the error card with its
// Try Again button when listing failed, their shortened texts (the same the accessibility tree
// reports), and their places in the content area.
#include "app/placeholders.hpp"

#include "app/files_app.hpp"

#include "i18n/i18n.hpp"
#include "i18n/shown_text.hpp"

#include <morv_base/utf8.hpp>
#include <morv_ui/button.hpp>
#include <morv_ui/empty_state.hpp>
#include <morv_ui/icons.hpp>
#include <morv_ui/spinner.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <algorithm>
#include <cmath>

namespace file_explorer {

namespace {

// Characters are Unicode scalar values; texts here are valid UTF-8 (lossy where needed).
std::string last_chars(std::string_view text, size_t count) {
    const size_t total = morv_base::utf8_length(text);
    const std::string prefix = morv_base::utf8_prefix(text, total - count);
    return std::string(text.substr(prefix.size()));
}

// The retry button is 128 wide, wider where its label needs it (as in German), so the whole
// label shows with the button's own margins; never wider than the area leaves room for.
double retry_button_width(const morv_ui::DrawContext& ctx, std::string_view label,
                          const morv_ui::Rect& area) {
    constexpr double kWidth = 128, kMargins = 2 * 20, kAreaMargins = 2 * 32;
    const double needed =
        std::ceil(ctx.text.measure(label, ctx.theme.text_body, morv_ui::FontWeight::Medium)) +
        kMargins;
    return std::max(kWidth, std::min(needed, area.width() - kAreaMargins));
}

} // namespace

std::string shorten_front(std::string_view text, size_t limit) {
    if (morv_base::utf8_length(text) <= limit) {
        return std::string(text);
    }
    if (limit == 0) {
        return {};
    }
    return "\xE2\x80\xA6" + last_chars(text, limit - 1);
}

std::optional<PlaceholderTexts> placeholder_texts(std::string_view folder, bool loading,
                                                  const std::optional<std::string>& load_error) {
    const std::string path_text = morv_base::lossy_utf8(folder);
    if (loading) {
        return PlaceholderTexts{i18n::message("files-loading-title"),
                                i18n::message_with_args("files-loading-detail",
                                                        {{"path", shorten_front(path_text, 36)}}),
                                false};
    }
    if (load_error) {
        std::string error = *load_error;
        if (auto colon = error.find(": "); colon != std::string::npos) {
            error = error.substr(colon + 2);
        }
        error = i18n::shown_text(error);
        if (morv_base::utf8_length(error) >= 27) {
            error = morv_base::utf8_prefix(error, 25) + "\xE2\x80\xA6";
        }
        return PlaceholderTexts{
            i18n::message("files-load-error-title"),
            i18n::message_with_args("files-load-error-detail",
                                    {{"path", shorten_front(path_text, 22)}, {"error", error}}),
            true};
    }
    return std::nullopt;
}

std::optional<PlaceholderTexts> placeholder_texts(const FileExplorerWidget& root) {
    return placeholder_texts(root.current_folder().native(), root.is_loading(), root.load_error());
}

void draw_folder_placeholder(FileExplorerWidget& root, morv_ui::DrawContext& ctx,
                             morv_ui::Spinner& spinner, morv_ui::Point pointer) {
    auto texts = placeholder_texts(root);
    if (!texts) {
        return;
    }
    morv_ui::Rect area = root.content_rect();
    // A sidebar lying over the content pushes the card down so both stay readable.
    if (auto overlay = root.shell_overlay_rect(); overlay && area.width() > 0 &&
                                                  area.height() > 0 && overlay->left < area.right &&
                                                  area.left < overlay->right) {
        area.top = std::min(area.top + 60, area.bottom);
    }
    if (area.width() <= 1 || area.height() <= 1) {
        return;
    }
    const double cx = (area.left + area.right) / 2;
    const double cy = (area.top + area.bottom) / 2;
    // The card holds the button or the spinner with its own padding around it, rather than
    // leaving either just off its edge.
    if (texts->error) {
        auto& button = root.retry_button();
        const double half = retry_button_width(ctx, button.label(), area) / 2;
        const morv_ui::Rect retry{cx - half, cy + 68, cx + half, cy + 104};
        morv_ui::EmptyState::paint(ctx, area, texts->title, texts->detail,
                                   morv_ui::icons::Icon{morv_ui::icons::kWarning}, {-1, -1},
                                   {retry});
        const morv_ui::Rect before = button.widget_bounds();
        button.set_bounds(retry);
        if (before.width() != retry.width() || before.height() != retry.height()) {
            // Laid out again with its place known, the button is a stop the keyboard can
            // reach.
            root.mark_structure_dirty();
        }
        button.draw(ctx);
        // A resting button is filled almost like the card around it: an outline keeps it
        // visible as something to press. With the keyboard on it, its ring does that.
        if (!button.has_focus()) {
            ctx.scene.stroke_rounded_rect(retry.inset(0.5, 0.5), ctx.theme.radius_corner,
                                          ctx.theme.colors.hairline_on(64), 1.0);
        }
    } else {
        const morv_ui::Rect spinning{cx - 14, cy - 76, cx + 14, cy - 48};
        morv_ui::EmptyState::paint(ctx, area, texts->title, texts->detail, std::nullopt, pointer,
                                   {spinning});
        spinner.set_bounds(spinning);
        spinner.draw(ctx);
    }
}

} // namespace file_explorer
