#pragma once
// The pieces of start-up that do not need a window: option lookup, reading a received-share
// link from standard input, the actor name of the persisted document and the first launch
// path made absolute.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace file_explorer::desktop::startup {

// The application's reverse-domain identifier: the launch configuration's, and the one that
// goes with every nearby request.
inline constexpr const char* kApplicationId = "io.morv.file-explorer";

// The value of `--name value` or `--name=value` among the arguments after the program name.
// The first argument that matches decides; `--name` as the last argument has no value.
std::optional<std::string> option_value(std::span<const std::string> args, std::string_view name);

// True when an argument equals `flag` exactly.
bool has_flag(std::span<const std::string> args, std::string_view flag);

inline constexpr size_t kMaxShareLinkBytes = 16384;
// How long start-up waits for the link to be complete (its writer to close the input).
inline constexpr std::chrono::milliseconds kShareLinkWait{3'000};

// Reads one received-share link from a descriptor: at most 16,384 bytes of UTF-8, trailing
// CR and LF removed. The error is the message id to show. An input that is not complete
// within `wait` (a terminal, or a writer that never closes) gives up, so that the window
// still appears: "files-received-link-timeout".
std::expected<std::string, std::string>
read_share_link(int fd, std::chrono::milliseconds wait = kShareLinkWait);

// The actor under which this process edits the persisted document: VOKRA_APP_ID, else
// "files-" + MORV_USER_ID, else "files-" + the first 12 hex digits of the stored actor.
// Values that are unset, empty or not valid UTF-8 count as unset.
std::string choose_actor_name(const std::optional<std::string>& app_id,
                              const std::optional<std::string>& user_id,
                              std::string_view stored_actor_hex);

// A launch path made absolute against the current folder, as text only (links are kept).
std::expected<std::filesystem::path, std::string> absolute_launch_path(std::string_view path);

} // namespace file_explorer::desktop::startup

// Spelled `startup::` everywhere; short for the room's own namespace.
namespace file_explorer {
namespace startup = desktop::startup;
} // namespace file_explorer
