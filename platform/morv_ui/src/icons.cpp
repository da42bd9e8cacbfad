// The icon set: each icon is a few strokes on a 24 x 24 grid, scaled to its box. Icons by path
// pick a code from the folder flag, well-known folder names and the extension.
#include <morv_ui/icons.hpp>

#include "icons_paint.hpp"
#include <morv_base/ascii.hpp>
#include <morv_ui/scene.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace morv_ui {

namespace icons {

// Directories are told apart by their final name component alone; files by their extension, with
// the leading dot dropped. Each list is checked in order and the first match wins. For example,
// "notes.tar.gz" has the extension ".gz", which becomes "gz" and gives kArchive. ".bashrc" has no
// extension under std::filesystem, so it falls through every list to kFile.
Icon icon_for_path(const std::filesystem::path& path, bool is_dir) {
    // Every literal compared below is lowercase, so matching depends on lower_ascii having folded
    // the name's case.
    const std::string name = morv_base::lower_ascii(path.filename().string());
    if (is_dir) {
        // Checked before the names because the filename of "/" is empty. Only a path equal to "/"
        // gets the drive icon.
        if (path == "/") {
            return {kRootDrive};
        }
        if (name == "desktop") {
            return {kDesktop};
        }
        if (name == "downloads") {
            return {kDownloadsFolder};
        }
        if (name == "documents") {
            return {kDocuments};
        }
        if (name == "music") {
            return {kMusic};
        }
        if (name == "pictures" || name == "photos") {
            return {kPictures};
        }
        if (name == "videos") {
            return {kVideos};
        }
        if (name == "templates") {
            return {kTemplates};
        }
        if (name == "public") {
            return {kPublic};
        }
        // Both the dotted and the plain spelling of the trash folder match.
        if (name == ".trash" || name == "trash") {
            return {kTrash};
        }
        // Any other directory, including one with an empty name, gets the plain folder.
        return {kFolder};
    }
    // extension() keeps only the last dot's part, so a double extension is judged by its final
    // piece.
    std::string ext = morv_base::lower_ascii(path.extension().string());
    // With the dot removed, an empty extension matches no list and reaches the kFile fallback.
    if (!ext.empty() && ext[0] == '.') {
        ext.erase(0, 1);
    }
    // The match is exact string equality against each entry, so "JPG" only matches because the
    // extension was lowercased above.
    auto any = [&](std::initializer_list<std::string_view> list) {
        return std::any_of(list.begin(), list.end(), [&](std::string_view e) { return ext == e; });
    };
    if (any({"png", "jpg", "jpeg", "gif", "webp", "bmp", "svg", "tif", "tiff", "heic", "avif",
             "ico"})) {
        return {kImageFile};
    }
    if (any({"mp4", "mkv", "webm", "avi", "mov", "m4v", "mpg", "mpeg", "ogv"})) {
        return {kVideoFile};
    }
    if (any({"mp3", "flac", "ogg", "oga", "wav", "m4a", "aac", "opus", "wma"})) {
        return {kAudioFile};
    }
    if (any({"zip", "tar", "gz", "tgz", "bz2", "xz", "zst", "7z", "rar", "jar"})) {
        return {kArchive};
    }
    if (any({"pdf"})) {
        return {kPdf};
    }
    if (any({"csv", "tsv", "xls", "xlsx", "ods"})) {
        return {kSpreadsheet};
    }
    if (any({"ppt", "pptx", "odp", "key"})) {
        return {kPresentation};
    }
    if (any({"c",  "h",    "cc",   "cpp",  "hpp", "rs",  "py",   "js",  "ts", "go", "java",
             "sh", "json", "toml", "yaml", "yml", "xml", "html", "css", "rb", "kt", "swift"})) {
        return {kCode};
    }
    if (any({"txt", "md", "rst", "log", "doc", "docx", "odt", "rtf", "epub", "tex"})) {
        return {kFileText};
    }
    // Unknown extensions and extensionless files share the generic page icon.
    return {kFile};
}

namespace {

// A pair linking a public name to an icon code. The table below is searched linearly in both
// directions.
struct Named {
    std::string_view name;
    uint8_t code;
};
// The icons that have a name, for looking up either way.
constexpr Named kNames[] = {
    {"folder", kFolder},
    {"file", kFile},
    {"remote-folder", kRemoteFolder},
    {"trash", kTrash},
    {"home", kHome},
    {"close", kClose},
    {"search", kSearch},
    {"plus", kPlus},
    {"back", kBack},
    {"forward", kForward},
    {"up", kUp},
    {"warning", kWarning},
    {"error", kError},
    {"download", kDownload},
    {"upload", kUpload},
    {"cloud", kCloud},
    {"cloud-done", kCloudDone},
    {"check", kCheck},
    {"pin", kPin},
    {"clock", kClock},
    {"sort", kSort},
    {"more", kMore},
    {"share", kShare},
    {"history", kHistory},
    {"drive", kRootDrive},
    {"list", kList},
    {"grid", kGrid},
    {"desktop", kDesktop},
    {"documents", kDocuments},
    {"downloads", kDownloadsFolder},
    {"music", kMusic},
    {"pictures", kPictures},
    {"videos", kVideos},
    {"archive", kArchive},
    {"chevron-right", kChevronRight},
    {"chevron-up", kChevronUp},
    {"chevron-down", kChevronDown},
};

} // namespace

// A linear scan that returns the first entry whose name equals the argument exactly, with case
// mattering. An unknown name gives the generic file icon rather than failing.
Icon icon_by_name(std::string_view name) {
    for (const auto& n : kNames) {
        if (n.name == name) {
            return {n.code};
        }
    }
    return {kFile};
}

// The reverse lookup returns the first table entry with this code. Codes that appear in no entry,
// such as those picked only by icon_for_path, give nullopt.
std::optional<std::string_view> icon_name(uint8_t code) {
    for (const auto& n : kNames) {
        if (n.code == code) {
            return n.name;
        }
    }
    return std::nullopt;
}

// Only records the icon in the scene. The strokes are drawn later, when the scene is played and
// paint_icon runs.
void draw_icon(Scene& scene, Icon icon, const Rect& box, Color color, double stroke_width) {
    scene.icon(icon, box, color, stroke_width);
}

} // namespace icons

namespace detail {

namespace {

// Path helpers on the 24-unit grid.
void ln(cairo_t* cr, double x0, double y0, double x1, double y1) {
    // The move starts a new subpath, so each line stands alone and is not joined to the previous
    // segment.
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
}
// The first point moves and each later point draws a line to it. close adds the segment back to
// the first point, and an empty list adds nothing.
void poly(cairo_t* cr, std::initializer_list<std::pair<double, double>> pts, bool close) {
    bool first = true;
    for (auto [x, y] : pts) {
        if (first) {
            cairo_move_to(cr, x, y);
            first = false;
        } else {
            cairo_line_to(cr, x, y);
        }
    }
    if (close) {
        cairo_close_path(cr);
    }
}
void rrect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // The radius is clamped to half the smaller side so opposite corner arcs never overlap. For
    // example, r 5 on a 7 x 4.5 box becomes 2.25.
    r = std::min({r, w / 2, h / 2});
    // The new subpath stops cairo_arc from drawing a line from the previous current point to the
    // first arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}
void circle(cairo_t* cr, double cx, double cy, double r) {
    // Without the new subpath, the arc would be joined by a line from wherever the path last
    // ended.
    cairo_new_sub_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
}
void dot(cairo_t* cr, double cx, double cy, double r) {
    // Strokes the outlines gathered so far before filling the disc. Otherwise the fill would also
    // fill those outlines' interiors.
    cairo_stroke(cr);
    circle(cr, cx, cy, r);
    cairo_fill(cr);
}
void folder(cairo_t* cr) {
    // A closed outline with the tab on the upper left. The line at y 9.5 separates the tab from
    // the body.
    poly(cr, {{3, 6.5}, {3, 5}, {9, 5}, {11, 7}, {21, 7}, {21, 19}, {3, 19}}, true);
    ln(cr, 3, 9.5, 21, 9.5);
}
// Emblems drawn filled inside the folder's body (below its tab line, x 3-21, y 9.5-19), so
// they still read at the list's smallest size, where the body is about five pixels high.
void emblem_note(cairo_t* cr) {
    // The note head is filled at once. The stem and flag lines stay in the path for the final
    // stroke in shape.
    circle(cr, 10.6, 16.4, 2.0);
    cairo_fill(cr);
    ln(cr, 12.3, 16.4, 12.3, 11.2);
    ln(cr, 12.3, 11.2, 15.2, 12.4);
}
void emblem_landscape(cairo_t* cr) {
    // The mountain and the sun are both filled, leaving nothing of this emblem for the final
    // stroke.
    poly(cr, {{7, 17.3}, {10.5, 12.2}, {13, 15.2}, {14.5, 13.8}, {17, 17.3}}, true);
    cairo_fill(cr);
    circle(cr, 15.4, 11.6, 1.2);
    cairo_fill(cr);
}
void page(cairo_t* cr) {
    // The page's top-right corner is cut 5 units. The second polyline draws the fold.
    poly(cr, {{6, 3}, {14, 3}, {19, 8}, {19, 21}, {6, 21}}, true);
    poly(cr, {{14, 3}, {14, 8}, {19, 8}}, false);
}
void cloud(cairo_t* cr) {
    cairo_new_sub_path(cr);
    // The move lands exactly where the first arc starts (angle pi/2 on the radius-4 circle at
    // 7,14), so no stray segment appears.
    cairo_move_to(cr, 7, 18);
    cairo_arc(cr, 7, 14, 4, M_PI / 2, 3 * M_PI / 2 - 0.2);
    cairo_arc(cr, 12.5, 10, 5, M_PI + 0.35, -0.25);
    cairo_arc(cr, 17.5, 14.5, 3.5, -M_PI / 2 - 0.3, M_PI / 2);
    cairo_close_path(cr);
}
void arrow_down(cairo_t* cr, double cx, double top, double bottom) {
    // The shaft runs down to the tip, and the arms reach 4 units up and out from it.
    ln(cr, cx, top, cx, bottom);
    poly(cr, {{cx - 4, bottom - 4}, {cx, bottom}, {cx + 4, bottom - 4}}, false);
}
void arrow_up(cairo_t* cr, double cx, double top, double bottom) {
    ln(cr, cx, bottom, cx, top);
    poly(cr, {{cx - 4, top + 4}, {cx, top}, {cx + 4, top + 4}}, false);
}

// Builds the icon's path in 24-unit grid coordinates. Shapes that mix outlines with filled parts
// stroke early, so each fill covers only its own part. The single stroke at the end draws whatever
// path is left, which is nothing after a fill.
void shape(cairo_t* cr, uint8_t code) {
    using namespace icons;
    switch (code) {
    case kEmpty:
        return;
    case kFolder:
        folder(cr);
        break;
    case kRemoteFolder:
        folder(cr);
        circle(cr, 12, 14.5, 2.6);
        break;
    case kDownloadsFolder:
        folder(cr);
        arrow_down(cr, 12, 11.5, 17);
        break;
    case kHome:
        poly(cr, {{3, 11}, {12, 3.5}, {21, 11}}, false);
        poly(cr, {{5.5, 9.5}, {5.5, 20}, {18.5, 20}, {18.5, 9.5}}, false);
        poly(cr, {{10, 20}, {10, 14}, {14, 14}, {14, 20}}, false);
        break;
    case kDesktop:
        folder(cr);
        rrect(cr, 8.5, 11.5, 7, 4.5, 0.8);
        ln(cr, 12, 16, 12, 17.3);
        break;
    case kMusic:
        folder(cr);
        // The folder must be stroked here. Otherwise the emblem's fill would also fill the
        // folder's outline.
        cairo_stroke(cr);
        emblem_note(cr);
        break;
    case kAudioFile:
        poly(cr, {{9, 17}, {9, 5}, {19, 3}, {19, 15}}, false);
        circle(cr, 6.5, 17, 2.5);
        circle(cr, 16.5, 15, 2.5);
        break;
    case kPictures:
        folder(cr);
        cairo_stroke(cr);
        emblem_landscape(cr);
        break;
    case kImageFile:
        rrect(cr, 3, 4, 18, 16, 2);
        poly(cr, {{3, 17}, {9, 11}, {14, 16}, {16.5, 13.5}, {21, 18}}, false);
        circle(cr, 16, 8.5, 1.6);
        break;
    case kVideos:
        folder(cr);
        cairo_stroke(cr);
        poly(cr, {{10, 11.2}, {10, 17.3}, {15.4, 14.25}}, true);
        cairo_fill(cr);
        break;
    case kVideoFile:
        rrect(cr, 3, 5, 13, 14, 2);
        poly(cr, {{16, 10}, {21, 7}, {21, 17}, {16, 14}}, true);
        break;
    case kDocuments:
        folder(cr);
        ln(cr, 8, 12.75, 16, 12.75);
        ln(cr, 8, 16, 13.5, 16);
        break;
    case kFileText:
        page(cr);
        ln(cr, 9, 12, 16, 12);
        ln(cr, 9, 15, 16, 15);
        ln(cr, 9, 18, 13.5, 18);
        break;
    case kFile:
        page(cr);
        break;
    case kPdf:
        page(cr);
        rrect(cr, 8.5, 12, 8, 6, 1);
        break;
    case kArchive:
        page(cr);
        ln(cr, 11, 4, 11, 6);
        ln(cr, 11, 8, 11, 10);
        rrect(cr, 9.5, 12, 3, 4, 0.8);
        break;
    case kCode:
        page(cr);
        poly(cr, {{10.5, 11.5}, {8.5, 14.5}, {10.5, 17.5}}, false);
        poly(cr, {{14.5, 11.5}, {16.5, 14.5}, {14.5, 17.5}}, false);
        break;
    case kSpreadsheet:
        page(cr);
        rrect(cr, 8.5, 11, 8, 7, 0.5);
        ln(cr, 12.5, 11, 12.5, 18);
        ln(cr, 8.5, 14.5, 16.5, 14.5);
        break;
    case kPresentation:
        page(cr);
        rrect(cr, 8.5, 11.5, 8, 5, 0.5);
        ln(cr, 12.5, 16.5, 12.5, 18.5);
        break;
    case kTemplates:
        folder(cr);
        cairo_stroke(cr);
        {
            // The dash pattern applies to the inner rectangle only and is cleared before the final
            // stroke.
            const double dashes[] = {1.5, 1.5};
            cairo_set_dash(cr, dashes, 2, 0);
            rrect(cr, 8.5, 11.5, 7, 5.5, 0.5);
            cairo_stroke(cr);
            cairo_set_dash(cr, nullptr, 0, 0);
        }
        break;
    case kPublic:
        folder(cr);
        circle(cr, 12, 13, 1.6);
        ln(cr, 9, 17.5, 15, 17.5);
        break;
    case kWarning:
        poly(cr, {{12, 3.5}, {21.5, 20}, {2.5, 20}}, true);
        ln(cr, 12, 9.5, 12, 14);
        // dot strokes the triangle and the bar first, then fills the point.
        dot(cr, 12, 17, 1.1);
        break;
    case kError:
        circle(cr, 12, 12, 9);
        ln(cr, 12, 7, 12, 13);
        dot(cr, 12, 16.5, 1.1);
        break;
    case kBack:
        ln(cr, 20, 12, 4.5, 12);
        poly(cr, {{10.5, 6}, {4.5, 12}, {10.5, 18}}, false);
        break;
    case kForward:
        ln(cr, 4, 12, 19.5, 12);
        poly(cr, {{13.5, 6}, {19.5, 12}, {13.5, 18}}, false);
        break;
    case kUp:
        ln(cr, 12, 20, 12, 4.5);
        poly(cr, {{6, 10.5}, {12, 4.5}, {18, 10.5}}, false);
        break;
    case kChevronRight:
        poly(cr, {{9, 5}, {16, 12}, {9, 19}}, false);
        break;
    case kChevronUp:
        poly(cr, {{5, 15}, {12, 8}, {19, 15}}, false);
        break;
    case kChevronDown:
        poly(cr, {{5, 9}, {12, 16}, {19, 9}}, false);
        break;
    case kTrash:
        ln(cr, 3.5, 6, 20.5, 6);
        poly(cr, {{9, 6}, {9, 3.5}, {15, 3.5}, {15, 6}}, false);
        poly(cr, {{5.5, 6}, {6.5, 20.5}, {17.5, 20.5}, {18.5, 6}}, false);
        ln(cr, 10, 10, 10, 17);
        ln(cr, 14, 10, 14, 17);
        break;
    case kPin:
        poly(cr, {{9, 3.5}, {15, 3.5}, {14, 10}, {17.5, 14}, {6.5, 14}, {10, 10}}, true);
        ln(cr, 12, 14, 12, 21);
        break;
    case kRootDrive:
        rrect(cr, 3, 6, 18, 12, 2);
        ln(cr, 3, 13, 21, 13);
        dot(cr, 17, 15.5, 1);
        break;
    case kCheck:
        circle(cr, 12, 12, 9);
        poly(cr, {{7.5, 12.5}, {10.5, 15.5}, {16.5, 9}}, false);
        break;
    case kCloud:
        cloud(cr);
        break;
    case kCloudOnline:
        cloud(cr);
        arrow_down(cr, 12, 11, 17);
        break;
    case kCloudDone:
        cloud(cr);
        poly(cr, {{9, 14}, {11.5, 16.5}, {15.5, 11.5}}, false);
        break;
    case kSort:
        ln(cr, 4, 7, 20, 7);
        ln(cr, 6.5, 12, 17.5, 12);
        ln(cr, 9, 17, 15, 17);
        break;
    case kClock:
        circle(cr, 12, 12, 9);
        poly(cr, {{12, 7}, {12, 12}, {15.5, 14}}, false);
        break;
    case kMore:
        cairo_stroke(cr);
        circle(cr, 6, 12, 1.7);
        circle(cr, 12, 12, 1.7);
        circle(cr, 18, 12, 1.7);
        cairo_fill(cr);
        break;
    case kUpload:
        arrow_up(cr, 12, 4, 16);
        poly(cr, {{4, 16}, {4, 20}, {20, 20}, {20, 16}}, false);
        break;
    case kDownload:
        arrow_down(cr, 12, 4, 16);
        poly(cr, {{4, 16}, {4, 20}, {20, 20}, {20, 16}}, false);
        break;
    case kClose:
        ln(cr, 6, 6, 18, 18);
        ln(cr, 18, 6, 6, 18);
        break;
    case kSearch:
        circle(cr, 10.5, 10.5, 6.5);
        ln(cr, 15.5, 15.5, 20.5, 20.5);
        break;
    case kPlus:
        ln(cr, 12, 5, 12, 19);
        ln(cr, 5, 12, 19, 12);
        break;
    case kList:
        ln(cr, 8.5, 6, 20, 6);
        ln(cr, 8.5, 12, 20, 12);
        ln(cr, 8.5, 18, 20, 18);
        // The first dot strokes the three lines and fills the top bullet. The other two bullets
        // are filled together after it.
        dot(cr, 4.5, 6, 1.2);
        circle(cr, 4.5, 12, 1.2);
        circle(cr, 4.5, 18, 1.2);
        cairo_fill(cr);
        break;
    case kGrid:
        rrect(cr, 4, 4, 7, 7, 1);
        rrect(cr, 13, 4, 7, 7, 1);
        rrect(cr, 4, 13, 7, 7, 1);
        rrect(cr, 13, 13, 7, 7, 1);
        break;
    case kShare:
        circle(cr, 17.5, 6, 2.5);
        circle(cr, 6.5, 12, 2.5);
        circle(cr, 17.5, 18, 2.5);
        ln(cr, 8.7, 10.8, 15.3, 7.2);
        ln(cr, 8.7, 13.2, 15.3, 16.8);
        break;
    case kHistory:
        cairo_new_sub_path(cr);
        // The arc sweeps 1.85 pi, from 0.9 pi round past 2 pi, leaving a gap on the left where the
        // arrowhead sits.
        cairo_arc(cr, 12, 12, 8.5, M_PI * 0.9, M_PI * 2.75);
        poly(cr, {{2.5, 9}, {3.6, 13.2}, {7.2, 11}}, false);
        poly(cr, {{12, 7.5}, {12, 12}, {15, 14}}, false);
        break;
    default:
        // Unknown codes: a small square outline, so a missing picture is visible, not absent.
        rrect(cr, 6, 6, 12, 12, 2);
        break;
    }
    // Strokes what remains of the path. For shapes ending in a fill, the path is already empty.
    cairo_stroke(cr);
}

} // namespace

namespace {

// Strokes icon `code` with its square of `side` at (x, y) of the context's user space.
void stroke_icon(cairo_t* cr, uint8_t code, double x, double y, double side, Color color,
                 double stroke_width) {
    // The grid is scaled by side / 24. For example, a 16-pixel side gives 0.667, so a 1.5-pixel
    // stroke becomes 2.25 grid units. The cap of 6 grid units is 4 pixels at that size.
    const double scale = side / 24.0;
    // The transform, source and line settings are all undone by the restore, so none leak into the
    // caller's drawing.
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, scale, scale);
    cairo_set_source_rgba(cr, color.r, color.g, color.b, color.a);
    // The stroke width is given in logical pixels; the grid is scaled, so divide.
    cairo_set_line_width(cr, std::min(stroke_width / scale, 6.0));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Drops any path the caller left, so shape strokes only its own. The second new_path discards
    // anything shape left unstroked.
    cairo_new_path(cr);
    shape(cr, code);
    cairo_new_path(cr);
    cairo_restore(cr);
}

// Icons already stroked, as pixels: a frame of a grid draws the same few icons at one size
// and colour on many tiles, frame after frame, and stroking a vector icon costs far more than
// copying its pixels. An icon is stroked once into a small surface at its sub-pixel offset
// (in eighths of a pixel) and copied from then on. Kept per thread (each renderer's thread
// has its own), started over when full.
struct IconPixelsKey {
    // The key is rounded the way icon_placement rounds. Boxes whose offsets, sides and strokes
    // round alike share one surface, even though it was drawn from the first caller's exact
    // values.
    uint8_t code;
    uint8_t fx, fy; // the offset inside the first pixel, in eighths
    uint32_t side;  // in 64ths of a pixel
    // The stroke width, in 64ths of a pixel, capped at 64 pixels.
    uint32_t stroke;
    std::array<uint8_t, 4> rgba;
    bool operator==(const IconPixelsKey&) const = default;
};
struct IconPixelsHash {
    size_t operator()(const IconPixelsKey& k) const noexcept {
        // Each field is folded in by multiplying by 1000003 and xoring. The four colour bytes are
        // packed into one 32-bit word first.
        size_t h = k.code;
        for (const uint32_t v : {uint32_t{k.fx}, uint32_t{k.fy}, k.side, k.stroke,
                                 uint32_t{k.rgba[0]} << 24 | uint32_t{k.rgba[1]} << 16 |
                                     uint32_t{k.rgba[2]} << 8 | k.rgba[3]}) {
            h = h * 1000003u ^ v;
        }
        return h;
    }
};
struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
// When this many surfaces are held, the whole cache is cleared at once rather than evicting single
// entries.
constexpr size_t kIconPixelsLimit = 512;
// The margin around the icon's square that its strokes may reach.
constexpr int kIconPixelsMargin = 4;

uint8_t channel8(float v) {
    // Clamps to 0..1, then rounds to 0..255. For example, 0.5 gives 127.5, which rounds to 128.
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// The surface of an icon stroked at the offset given by its key; none when it cannot be made.
cairo_surface_t* icon_pixels(const IconPixelsKey& key, Color color, double side,
                             double stroke_width) {
    // The cache is thread_local, so no locking is needed. The map owns each surface through
    // SurfacePtr.
    thread_local std::unordered_map<IconPixelsKey, SurfacePtr, IconPixelsHash> cache;
    if (auto it = cache.find(key); it != cache.end()) {
        return it->second.get();
    }
    if (cache.size() >= kIconPixelsLimit) {
        cache.clear();
    }
    // The extra pixel lets the square start up to 7/8 of a pixel in. The margin on each side holds
    // strokes that reach past the square. For example, a side of 16 gives ceil(17) + 8 = 25
    // pixels.
    const int extent = static_cast<int>(std::ceil(side + 1)) + 2 * kIconPixelsMargin;
    SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, extent, extent));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        // A surface that failed is not stored, so the next call with this key tries again.
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface.get());
    // The icon's square starts at the margin plus the key's sub-pixel offset, so copying the
    // surface to a whole pixel puts the icon where it was asked.
    stroke_icon(cr, key.code, kIconPixelsMargin + key.fx / 8.0, kIconPixelsMargin + key.fy / 8.0,
                side, color, stroke_width);
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    return cache.emplace(key, std::move(surface)).first->second.get();
}

} // namespace

std::optional<IconPlacement> icon_placement(uint8_t code, const Rect& box, Color color,
                                            double stroke_width) {
    // The icon takes the largest square that fits and is centred on the box's longer axis.
    const double side = std::min(box.width(), box.height());
    // Sides over 256 pixels get no placement. paint_icon then strokes them directly rather than
    // caching large surfaces.
    if (!(side > 0) || !std::isfinite(side) || !std::isfinite(box.left) ||
        !std::isfinite(box.top) || side > 256) {
        return std::nullopt;
    }
    if (!std::isfinite(stroke_width) || stroke_width <= 0) {
        stroke_width = 1.5;
    }
    const double x = box.left + (box.width() - side) / 2;
    const double y = box.top + (box.height() - side) / 2;
    // The bound keeps the floor and the int64 conversion below within range.
    if (std::abs(x) > 1.0e6 || std::abs(y) > 1.0e6) {
        return std::nullopt;
    }
    // For example, a box at left 10.3 and top 20 with size 40 x 16 gives side 16 and x 22.3. That
    // makes px 22, fx = lround(2.4) = 2 and fy 0. The side becomes 1024 and a 1.5 stroke becomes
    // 96.
    const double px = std::floor(x), py = std::floor(y);
    const auto eighths = [](double frac) {
        // A fraction of 0.9375 or more rounds to 8. It is held at 7 so the offset stays inside the
        // first pixel; for example, 0.95 gives 7.6, which rounds to 8 and is held at 7.
        return static_cast<uint8_t>(std::min(std::lround(frac * 8), 7L));
    };
    return IconPlacement{
        code,
        eighths(x - px),
        eighths(y - py),
        static_cast<uint32_t>(std::lround(side * 64)),
        static_cast<uint32_t>(std::lround(std::min(stroke_width, 64.0) * 64)),
        {channel8(color.r), channel8(color.g), channel8(color.b), channel8(color.a)},
        static_cast<int64_t>(px),
        static_cast<int64_t>(py)};
}

Rect icon_pixels_box(const IconPlacement& at) {
    // As icon_pixels makes them, for the largest side that rounds to the placement's.
    const double side = (at.side + 0.5) / 64;
    const double extent = std::ceil(side + 1) + 2 * kIconPixelsMargin;
    const double x = static_cast<double>(at.x - kIconPixelsMargin);
    const double y = static_cast<double>(at.y - kIconPixelsMargin);
    return {x, y, x + extent, y + extent};
}

// Boxes up to 256 pixels, drawn where the transform is a whole-pixel translation, are copied from
// cached pixels. Everything else, and any surface that cannot be made, is stroked directly with
// stroke_icon.
void paint_icon(cairo_t* cr, uint8_t code, const Rect& box, Color color, double stroke_width) {
    const double side = std::min(box.width(), box.height());
    if (!(side > 0) || !std::isfinite(side) || !std::isfinite(box.left) ||
        !std::isfinite(box.top) || side > 1.0e6) {
        return;
    }
    if (!std::isfinite(stroke_width) || stroke_width <= 0) {
        stroke_width = 1.5;
    }
    const double x = box.left + (box.width() - side) / 2;
    const double y = box.top + (box.height() - side) / 2;
    // Copied pixels match the stroked ones only where user space is device space moved by
    // whole pixels; anything else (a scale, a rotation) is stroked directly.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Only an exact identity scale with integral translation qualifies. A half-pixel translation
    // also falls back to stroking.
    const bool whole_pixels = m.xx == 1 && m.yy == 1 && m.xy == 0 && m.yx == 0 &&
                              m.x0 == std::floor(m.x0) && m.y0 == std::floor(m.y0);
    const std::optional<IconPlacement> at =
        whole_pixels ? icon_placement(code, box, color, stroke_width) : std::nullopt;
    if (!at) {
        stroke_icon(cr, code, x, y, side, color, stroke_width);
        return;
    }
    // The key copies the placement's rounded fields. The whole-pixel corner is left out, so the
    // same icon at another position reuses the surface.
    const IconPixelsKey key{at->code, at->fx, at->fy, at->side, at->stroke, at->rgba};
    cairo_surface_t* pixels = icon_pixels(key, color, side, stroke_width);
    if (pixels == nullptr) {
        stroke_icon(cr, code, x, y, side, color, stroke_width);
        return;
    }
    cairo_save(cr);
    // The surface's origin is set back by the margin so its square lands at the placement's whole
    // pixel. cairo_paint then composites the entire surface, limited only by the caller's clip.
    cairo_set_source_surface(cr, pixels, static_cast<double>(at->x - kIconPixelsMargin),
                             static_cast<double>(at->y - kIconPixelsMargin));
    cairo_paint(cr);
    cairo_restore(cr);
}

} // namespace detail

} // namespace morv_ui
