/*
 * Lays out and draws one frame of the file explorer without a display and writes it as a PNG file.
 * The options come from the command arguments and two environment variables. A bad value falls
 * back to its default instead of failing the run, except a missing `--shots` path. `run` goes
 * through these steps in order: check the output target, build the scenario's fixture, and set the
 * workspace variable when the fixture needs it. It then navigates the root widget and lays it out
 * once or twice. Next it draws a throwaway first frame for the scenario's after-frame step, and
 * may wait for thumbnails. Last, it draws the final frame with overlays and publishes the encoded
 * PNG. Each error carries a `publish` flag, which `run_from_args` uses to pick the message prefix.
 */
#include "shots/screenshot.hpp"

#include "shots/scenarios.hpp"

#include "app/files_app.hpp"
#include "desktop/startup.hpp"
#include "folder/listing.hpp"
#include "thumbnails/thumbnail_service.hpp"
#include "thumbnails/window_thumbnails.hpp"

#include <atomic_file/atomic_file.hpp>
#include <morv_base/scoped_env.hpp>
#include <morv_ui/context.hpp>
#include <morv_ui/layout.hpp>
#include <morv_ui/renderer.hpp>
#include <morv_ui/scene.hpp>
#include <morv_ui/text.hpp>
#include <morv_ui/theme.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sys/xattr.h>
#include <system_error>

namespace file_explorer::screenshot {
using folder::user_home_dir;
using thumbnails::wait_for_thumbnails;
namespace {

// Returns an empty view when the text is all white space, before `find_last_not_of` is needed; "
// 12 " gives "12".
std::string_view trim(std::string_view s) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const auto first = s.find_first_not_of(kSpace);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = s.find_last_not_of(kSpace);
    return s.substr(first, last - first + 1);
}

// One side of a size. "+800" gives 800. The digit check rejects texts such as "-5", "+" or "++5"
// before `from_chars` runs. Requiring the parse to reach the text's end rejects "800px", and a
// value above 4294967295 fails as out of range.
std::optional<uint32_t> parse_side(std::string_view text) {
    text = trim(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    uint32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Copies the value into a string. An unset variable gives none, while a set but empty one gives an
// empty string.
std::optional<std::string> env_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

// The demonstration folder of a scenario, none when it has none (also for a name that is no
// scenario).
std::expected<std::optional<std::filesystem::path>, Error>
prepare_scenario(const std::optional<std::string>& scenario) {
    // An unknown scenario name is not an error: the run goes on without a fixture, and `run` then
    // treats it as no scenario.
    if (!scenario || !shots::is_scenario(*scenario)) {
        return std::optional<std::filesystem::path>{};
    }
    auto folder = shots::build_scenario_fixture(*scenario);
    if (!folder) {
        return std::unexpected(
            Error{"the screenshot fixture could not be made: " + folder.error()});
    }
    // Passes on the fixture path, or an empty optional for a scenario without a fixture.
    return std::move(*folder);
}

// Each pass builds a fresh layout tree after syncing the widget with the UI state. It pins the
// root node to the frame size in points and lays it out with that size as definite space. It then
// writes the results back into the widgets, starting from the origin.
std::expected<void, Error> layout_pass(FileExplorerWidget& root, morv_ui::State& state,
                                       const morv_ui::LayoutContext& ctx, FrameSize size) {
    morv_ui::LayoutTree tree;
    root.sync(state);
    const morv_ui::NodeId node = root.build_layout(tree, ctx);
    auto style = tree.style(node);
    style.size = morv_ui::DimSize{morv_ui::Dimension::points(static_cast<float>(size.width)),
                                  morv_ui::Dimension::points(static_cast<float>(size.height))};
    tree.set_style(node, style);
    const morv_ui::AvailableSize available{
        morv_ui::AvailableSpace::definite(static_cast<float>(size.width)),
        morv_ui::AvailableSpace::definite(static_cast<float>(size.height))};
    // compute_layout rounds to whole pixels itself while the tree's rounding is on.
    if (auto r = tree.compute_layout(node, available); !r) {
        return std::unexpected(Error{"layout failed: " + r.error().message});
    }
    root.apply_layout(tree, node, morv_ui::Point{0, 0});
    return {};
}

} // namespace

// Only the first "x" or "X" splits the text. So "800x600x2" leaves "600x2" as the height, which
// `parse_side` rejects, and the default 1200 x 720 follows. "800 X 600" gives 800 x 600.
FrameSize parse_size(const std::optional<std::string>& value) {
    if (!value) {
        return {};
    }
    const std::string_view text(*value);
    const auto split = text.find_first_of("xX");
    if (split == std::string_view::npos) {
        return {};
    }
    auto width = parse_side(text.substr(0, split));
    auto height = parse_side(text.substr(split + 1));
    // A side of 0 draws nothing, and a huge one would allocate gigabytes for the frame.
    if (!width || !height || *width == 0 || *height == 0 || *width > kMaxSide ||
        *height > kMaxSide) {
        return {};
    }
    return FrameSize{*width, *height};
}

float parse_text_scale(const std::optional<std::string>& value) {
    if (!value) {
        return 1.0f;
    }
    const std::string_view text = trim(*value);
    double scale = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), scale);
    // `text.empty()` is tested after `from_chars`, which already reports an error for empty input.
    // "1.25" gives 1.25, while "5", "0.4", "nan" or "1.5x" give 1.0.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(scale) || scale < 0.5 || scale > 4.0) {
        return 1.0f;
    }
    return static_cast<float>(scale);
}

bool parse_reduce_motion(const std::optional<std::string>& value) {
    // Any other value, such as "True", "yes" or an empty string, leaves motion as normal.
    return value && (*value == "1" || *value == "true" || *value == "TRUE");
}

// Only a missing `--shots` value gives none. Bad values of the other options fall back to their
// defaults silently. `--scenario` is kept as given even when it names no scenario.
std::optional<Options> read_options(std::span<const std::string> args) {
    auto output = startup::option_value(args, "--shots");
    if (!output) {
        return std::nullopt;
    }
    Options o;
    o.output = *output;
    o.size = parse_size(startup::option_value(args, "--size"));
    o.scenario = startup::option_value(args, "--scenario");
    o.text_scale = parse_text_scale(startup::option_value(args, "--text-scale"));
    if (auto path = startup::option_value(args, "--path")) {
        o.start_path = std::filesystem::path(*path);
    }
    o.theme_name = env_value("MORV_SHOTS_THEME");
    o.reduce_motion = parse_reduce_motion(env_value("MORV_SHOTS_REDUCE_MOTION"));
    return o;
}

std::expected<void, Error> run(const Options& options) {
    // A device, pipe, link or folder at the output is refused before any work is done (the
    // write checks again when it publishes).
    if (auto target = atomic_file::check_publish_target(options.output); !target) {
        // Flagged as a publish error, so it is reported with the "atomically publish png" prefix.
        return std::unexpected(Error{target.error(), true});
    }
    auto fixture = prepare_scenario(options.scenario);
    if (!fixture) {
        return std::unexpected(fixture.error());
    }
    // A name that is no scenario becomes the empty string, and that is what the shots functions
    // below receive.
    const std::string scenario =
        options.scenario && shots::is_scenario(*options.scenario) ? *options.scenario : "";
    // Items' records (sync state, history, stored thumbnail) are read only inside workspace
    // roots: a fixture made of such records counts as one for this run.
    std::optional<morv_base::ScopedEnv> workspace;
    // The variable is set only when a fixture path exists. The guard is a local of `run`, so it
    // stays in place through layout, drawing and the thumbnail wait.
    if (shots::fixture_is_workspace(scenario) && *fixture) {
        workspace.emplace("MORV_WORKSPACE_ROOTS", (*fixture)->c_str());
    }

    // No configuration folder: no zoom or favourites are read and nothing is persisted.
    auto root = FileExplorerWidget::with_system_dirs(std::nullopt, user_home_dir());
    // A fixture takes precedence over `--path`; with neither, no navigation is made here.
    if (*fixture) {
        root->navigate_to(**fixture);
    } else if (options.start_path) {
        root->navigate_to(*options.start_path);
    }
    shots::apply_before_layout(*root, scenario);

    morv_ui::Theme theme = morv_ui::Theme::dark();
    // A name that `Theme::named` does not know keeps the dark theme, without an error.
    if (options.theme_name) {
        if (auto named = morv_ui::Theme::named(*options.theme_name)) {
            theme = *named;
        }
    }
    theme = theme.with_reduced_motion(options.reduce_motion).with_text_scale(options.text_scale);
    auto text = morv_ui::TextRenderer::create();
    morv_ui::State state;
    morv_ui::LayoutContext layout_ctx;
    // `layout_ctx` points at the local theme and text renderer, which stay alive for both layout
    // passes and all drawing.
    layout_ctx.text_scale = theme.text_scale;
    layout_ctx.text = text.get();
    layout_ctx.theme = &theme;

    if (auto r = layout_pass(*root, state, layout_ctx, options.size); !r) {
        return r;
    }
    // One more pass when the first layout changed the structure; never a third.
    if (root->take_structure_dirty()) {
        if (auto r = layout_pass(*root, state, layout_ctx, options.size); !r) {
            return r;
        }
    }

    // Each draw uses an empty presence context and permissive permissions, and takes its time from
    // the same state the layout synced.
    const auto draw = [&](morv_ui::Scene& scene, bool overlay) {
        morv_ui::DrawContext ctx{scene, *text, theme};
        ctx.presence = morv_ui::PresenceCtx::empty();
        ctx.permissions = morv_ui::PermissionContext::permissive();
        ctx.now = state.now();
        root->draw_with_presence(ctx);
        if (overlay) {
            root->draw_overlay(ctx);
        }
    };
    {
        // The first frame fills what drawing records (anchors, drop targets, requests).
        morv_ui::Scene first;
        draw(first, false);
    }
    // The scenario step runs only after the first draw, so the drawing records it may use are
    // filled. It gets the frame size as doubles.
    shots::apply_after_first_frame(
        *root, scenario,
        {static_cast<double>(options.size.width), static_cast<double>(options.size.height)});
    if (shots::waits_for_thumbnails(scenario)) {
        // Every visible thumbnail is asked for, then the workers get their time to finish.
        morv_ui::Scene scratch;
        draw(scratch, false);
        // Waits at most `kThumbnailWait`, 20 seconds, for the thumbnails requested by the scratch
        // draw.
        wait_for_thumbnails(root->thumbnail_service(), kThumbnailWait);
    }
    morv_ui::Scene scene;
    // Only this final frame draws the overlay layer, on top of the widgets.
    draw(scene, true);

    std::error_code ec;
    if (options.output.has_parent_path()) {
        std::filesystem::create_directories(options.output.parent_path(), ec);
    }
    // Rendered at the same size the layout was given.
    const morv_ui::OffscreenRenderer renderer(options.size.width, options.size.height);
    const auto frame = renderer.render_resilient(scene);
    auto png = morv_ui::OffscreenRenderer::encode_png(frame);
    if (!png) {
        // Encoding and write failures are both flagged as publish errors.
        return std::unexpected(Error{png.error(), true});
    }
    const std::string_view bytes(reinterpret_cast<const char*>(png->data()), png->size());
    if (auto w = atomic_file::write(options.output, bytes); !w) {
        return std::unexpected(Error{w.error(), true});
    }
    return {};
}

// Returns exit status 1 for a missing `--shots` value or any run error, and 0 after the success
// line. stdout is flushed so that line is written out before returning.
int run_from_args(std::span<const std::string> args) {
    auto options = read_options(args);
    if (!options) {
        std::fprintf(stderr, "Error: --shots needs the path of the PNG file to write\n");
        return 1;
    }
    auto result = run(*options);
    if (!result) {
        if (result.error().publish) {
            std::fprintf(stderr, "atomically publish png: %s\n", result.error().message.c_str());
        } else {
            std::fprintf(stderr, "Error: %s\n", result.error().debug_text().c_str());
        }
        return 1;
    }
    std::printf("file-explorer: wrote shot to %s\n", options->output.c_str());
    std::fflush(stdout);
    return 0;
}

} // namespace file_explorer::screenshot
