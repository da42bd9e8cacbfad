/*
 * Builds file view fixtures for tests: entries under /data, a list or grid view made from shared
 * entries and placed at given bounds, and a Frame that draws a view into a scene and collects the
 * drawn texts. Options carries the settings the two view builders take; the grid builder receives
 * no sort column or direction. A Frame must draw before texts() reflects a view, and each draw
 * clears the previous scene.
 */
#pragma once
// Shared by the file view tests: entries, a view placed at a rectangle, and a drawn frame with
// the fixed-advance text renderer (every character 0.5 x size wide).
#include "views/file_view.hpp"

#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <memory>
#include <string>
#include <vector>

namespace fv_test {

using file_explorer::folder::FileEntry;

// Only name, path and size are set here; the remaining fields keep what FileEntry starts with.
inline FileEntry file(std::string name, uint64_t size = 1000) {
    FileEntry e;
    e.name = name;
    e.path = std::filesystem::path("/data") / name;
    e.size = size;
    return e;
}

inline FileEntry folder(std::string name) {
    FileEntry e = file(std::move(name), 0);
    e.is_dir = true;
    return e;
}

// n files named "file0.txt", "file1.txt", ...
inline std::vector<FileEntry> files(size_t n) {
    std::vector<FileEntry> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        out.push_back(file("file" + std::to_string(i) + ".txt"));
    }
    return out;
}

struct Options {
    bool grid = false;
    double zoom = 1.0;
    float text_scale = 1.0f;
    std::optional<size_t> renaming;
    uint8_t sort_column = 0;
    bool descending = false;
    std::optional<file_explorer::views::FileViewState> rename_slot;
    std::optional<file_explorer::views::DropTargetRows> drop_targets;
    morv_ui::SelectionModel selection;
};

inline std::unique_ptr<file_explorer::views::FileView>
make_view(std::vector<FileEntry> entries, morv_ui::Rect bounds,
          const file_explorer::commands::CommandQueue& queue, Options o = {}) {
    // Entries go to the builder as a shared list, and place() runs before returning, so the caller
    // gets a view that already has its bounds before any draw.
    auto shared = file_explorer::views::share_entries(std::move(entries));
    auto view =
        o.grid ? file_explorer::views::build_grid_file_view(shared, o.selection, queue, o.renaming,
                                                            o.zoom, o.text_scale, {}, o.rename_slot,
                                                            o.drop_targets, std::nullopt)
               : file_explorer::views::build_list_file_view(
                     shared, o.selection, queue, o.renaming, o.zoom, o.text_scale, {},
                     o.rename_slot, o.drop_targets, std::nullopt, o.sort_column, o.descending);
    view->place(bounds);
    return view;
}

// Draws one frame of the view with the fake text renderer and the default theme.
struct Frame {
    morv_ui::Scene scene;
    std::shared_ptr<morv_ui::TextRenderer> text = morv_ui::TextRenderer::fixed_advance(0.5);
    morv_ui::Theme theme;

    void draw(file_explorer::views::FileView& view,
              std::optional<morv_ui::Rect> clip = std::nullopt) {
        // Clearing first makes texts() report only the latest frame.
        scene.clear();
        morv_ui::DrawContext ctx{scene, *text, theme};
        ctx.presence.clip = clip;
        view.draw(ctx);
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        // Texts come out in the order the scene stores its runs.
        for (const auto* run : scene.text_runs()) {
            out.push_back(run->text);
        }
        return out;
    }
};

} // namespace fv_test
