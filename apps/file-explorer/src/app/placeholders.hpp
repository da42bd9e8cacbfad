#pragma once
// The placeholders of the working area: a spinner while a folder is listed, an error card
// with a Try Again button when listing failed.
#include <morv_ui/context.hpp>
#include <morv_ui/geometry.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace morv_ui {
class Spinner;
}

namespace file_explorer {

class FileExplorerWidget;

struct PlaceholderTexts {
    std::string title;
    std::string detail;
    bool error = false;
    bool operator==(const PlaceholderTexts&) const = default;
};

// The text itself when it has at most `limit` characters; else "…" and its last limit - 1.
std::string shorten_front(std::string_view text, size_t limit);

// The loading or error texts for a folder, or none when neither applies.
std::optional<PlaceholderTexts> placeholder_texts(std::string_view folder, bool loading,
                                                  const std::optional<std::string>& load_error);
std::optional<PlaceholderTexts> placeholder_texts(const FileExplorerWidget& root);

void draw_folder_placeholder(FileExplorerWidget& root, morv_ui::DrawContext& ctx,
                             morv_ui::Spinner& spinner, morv_ui::Point pointer);

} // namespace file_explorer
