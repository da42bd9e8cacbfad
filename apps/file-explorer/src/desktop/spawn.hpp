#pragma once
// Starting desktop programs (the default-application opener, the terminal) without a shell and
// without keeping them: the program is found on the executable search path as an absolute
// file, started with an argument vector, and left to run on its own. Nothing the user named
// (a file name, a folder) ever reaches a shell or can be read as an option.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace file_explorer::desktop {

// The search path used when PATH is not set.
inline constexpr std::string_view kDefaultSearchPath = "/usr/local/bin:/usr/bin:/bin";

// The executable file called `name` in the first entry of `search_path` (a PATH value; none
// means the process's PATH, or kDefaultSearchPath without one) that holds one. Only absolute
// entries are searched: an empty or relative entry would name a file of whatever folder is
// current, which may be a folder being browsed. A name with a slash is taken only when it is
// absolute. The result is absolute; none when nothing executable was found.
std::optional<std::filesystem::path>
find_program(std::string_view name, std::optional<std::string_view> search_path = std::nullopt);

struct SpawnRequest {
    std::filesystem::path program;      // absolute path of the file to run
    std::vector<std::string> arguments; // the whole argument vector, the program's name first
    std::optional<std::filesystem::path> folder; // working folder; none keeps the current one
};

// Starts the program detached: in its own session, with default signal handling and an empty
// signal mask, standard input, output and error and the environment inherited, every other
// descriptor closed. It is not waited for: an intermediate process that ends at once stands
// between it and us, so no zombie is left and no other child's waiting is disturbed. Errors
// (no such folder, a program that can't be run, a NUL byte in an argument) come back as text.
std::expected<void, std::string> spawn_detached(const SpawnRequest& request);

// The exit status of a program started by spawn_watched, read from a pipe that a small waiter
// process (not a child of ours either) writes when the program ends.
class ExitReport {
public:
    explicit ExitReport(int fd) : fd_(fd) {}
    ExitReport(ExitReport&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    ExitReport& operator=(ExitReport&&) = delete;
    ExitReport(const ExitReport&) = delete;
    ~ExitReport();
    // Blocks until the program ends: its exit status, 128 + the signal that ended it, or none
    // when the waiter could not tell (it was killed itself).
    std::optional<int> wait();

private:
    int fd_;
};

// As spawn_detached, and a waiter process stays beside the program to report how it ended.
std::expected<ExitReport, std::string> spawn_watched(const SpawnRequest& request);

// `program` found on PATH (see find_program), started in `folder` with no argument but its
// name. Returns the start error.
std::expected<void, std::string> spawn_in_folder(std::string_view program,
                                                 const std::filesystem::path& folder);

} // namespace file_explorer::desktop
