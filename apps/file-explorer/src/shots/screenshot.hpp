#pragma once
// Screenshot mode: one frame of the window laid out and drawn without a display, written as a
// PNG file. It drives the root widget through the same operations as the window loop, in the
// same order, so the picture is what the window would show.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace file_explorer::screenshot {

inline constexpr uint32_t kDefaultWidth = 1200;
inline constexpr uint32_t kDefaultHeight = 720;
// The largest side of a frame; beyond it (and for 0) the default size is used.
inline constexpr uint32_t kMaxSide = 16384;
// How long a thumbnail scenario waits for its pictures.
inline constexpr std::chrono::milliseconds kThumbnailWait{20'000};

struct FrameSize {
    uint32_t width = kDefaultWidth;
    uint32_t height = kDefaultHeight;
    bool operator==(const FrameSize&) const = default;
};

// `WIDTHxHEIGHT` split at the first "x" or "X", each side trimmed of white space and read as
// an unsigned 32-bit decimal (a leading "+" allowed). Anything else, a side of 0 or one beyond
// 16,384, or no value, gives the default 1200 x 720.
FrameSize parse_size(const std::optional<std::string>& value);

// A finite number from 0.5 to 4.0 inclusive; anything else, or no value, gives 1.0.
float parse_text_scale(const std::optional<std::string>& value);

// Reduced motion exactly for "1", "true" and "TRUE".
bool parse_reduce_motion(const std::optional<std::string>& value);

// What a run needs, read from the arguments and the environment.
struct Options {
    std::filesystem::path output;
    FrameSize size;
    std::optional<std::string> scenario;
    float text_scale = 1.0f;
    std::optional<std::filesystem::path> start_path;
    std::optional<std::string> theme_name;
    bool reduce_motion = false;
};

// Reads the options from the arguments after the program name and from MORV_SHOTS_THEME and
// MORV_SHOTS_REDUCE_MOTION. None when `--shots` has no value.
std::optional<Options> read_options(std::span<const std::string> args);

// Error of a run. `publish` is set when the PNG could not be written (reported as
// "atomically publish png" by the caller); other errors are reported like launch errors.
struct Error {
    std::string message;
    bool publish = false;
    std::string debug_text() const { return message; }
};

// Lays out and draws one frame and writes it as PNG to `options.output`. On success the
// caller prints the "wrote shot" line.
std::expected<void, Error> run(const Options& options);

// The whole mode as `main` calls it: parses, runs, prints the outcome, returns the exit
// status.
int run_from_args(std::span<const std::string> args);

} // namespace file_explorer::screenshot
