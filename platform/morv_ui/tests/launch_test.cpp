// Launch request parsing, launch errors, and the desktop helpers without a window.
#include <morv_ui/desktop.hpp>
#include <morv_ui/launch.hpp>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace morv_ui;
using namespace std::chrono_literals;

// The first argument is the program name and is never a path; the known option
// "--open-share-stdin" and the dash-led "-v" are left out, while after "--" even "--literal"
// counts as a path, and a lone "-" always does; args keeps all 8 strings.
TEST(LaunchRequest, PathsAreTheArgumentsThatAreNotOptions) {
    const auto req = launch::make_launch_request(
        {"file-explorer", "--open-share-stdin", "/tmp/a", "-v", "b c", "--", "--literal", "-"},
        {"--open-share-stdin"});
    EXPECT_EQ(req.paths, (std::vector<std::filesystem::path>{"/tmp/a", "b c", "--literal", "-"}));
    EXPECT_EQ(req.args.size(), 8u);
    EXPECT_EQ(req.args.front(), "file-explorer");
    EXPECT_TRUE(launch::make_launch_request({"prog"}, {}).paths.empty());
    EXPECT_TRUE(launch::make_launch_request({}, {}).paths.empty());
}

TEST(LaunchError, DebugTextNamesTheKindAndTheMessage) {
    EXPECT_EQ(launch::LaunchError::root("No such file or directory").debug_text(),
              "Root(\"No such file or directory\")");
    const launch::LaunchError e{launch::LaunchError::Kind::NoDisplay, "cannot open the display"};
    EXPECT_EQ(e.debug_text(), "NoDisplay(\"cannot open the display\")");
}

// With no build_root set, run fails with Configuration at once, before the display is looked at.
TEST(Launch, WithoutABuilderOrADisplayRunFailsAtOnce) {
    launch::LaunchConfig none;
    auto r = launch::run(none);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, launch::LaunchError::Kind::Configuration);

    // No display: the builder is never called.
    const char* display = std::getenv("DISPLAY");
    // An empty saved string stands for an unset variable, so only non-empty values are put back
    // below.
    const std::string saved = display != nullptr ? display : "";
    ::unsetenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const std::string saved_wayland = wayland != nullptr ? wayland : "";
    ::unsetenv("WAYLAND_DISPLAY");
    bool built = false;
    launch::LaunchConfig config;
    config.app_id = "org.example.test-app";
    // The builder only records that it ran; if it were called, its "unused" error would replace
    // the NoDisplay failure checked below.
    config.build_root =
        [&](const launch::LaunchRequest&) -> std::expected<WidgetBox, launch::LaunchError> {
        built = true;
        return std::unexpected(launch::LaunchError::root("unused"));
    };
    auto nodisplay = launch::run(config);
    // The variables are restored before the asserts, because a failing ASSERT_FALSE returns from
    // the test and would leave them unset for later tests.
    if (!saved.empty()) {
        ::setenv("DISPLAY", saved.c_str(), 1);
    }
    if (!saved_wayland.empty()) {
        ::setenv("WAYLAND_DISPLAY", saved_wayland.c_str(), 1);
    }
    ASSERT_FALSE(nodisplay);
    EXPECT_EQ(nodisplay.error().kind, launch::LaunchError::Kind::NoDisplay);
    EXPECT_FALSE(built);
}

TEST(Desktop, HelpersWorkWithoutAWindow) {
    wake_event_loop(); // no loop runs: nothing happens
    // With no window to drag out of, a file drag reports StaysInWindow.
    EXPECT_EQ(dnd::start_file_drag({"/tmp/x"}), dnd::FileDragResult::StaysInWindow);
    EXPECT_TRUE(text_selection::clipboard_copy("copied \xE2\x9C\x93"));
    EXPECT_EQ(text_selection::clipboard_text(), std::optional<std::string>("copied \xE2\x9C\x93"));

    // The default interval is 400 ms; setting 250 ms overrides it, and std::nullopt brings the
    // default back.
    EXPECT_EQ(gesture::multi_click_interval(), std::chrono::steady_clock::duration(400ms));
    gesture::set_multi_click_interval(250ms);
    EXPECT_EQ(gesture::multi_click_interval(), std::chrono::steady_clock::duration(250ms));
    gesture::set_multi_click_interval(std::nullopt);
    EXPECT_EQ(gesture::multi_click_interval(), std::chrono::steady_clock::duration(400ms));
}
