/*
 * Start-up helpers that need no window: lookups over the argument list, a time-limited and
 * size-limited read of a share link from a descriptor, the choice of actor name and a launch path
 * made absolute. Each function stands alone and keeps no state between calls. Every failure of the
 * link read comes back as a message id, not as text.
 */
#include "desktop/startup.hpp"

#include <morv_base/utf8.hpp>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace file_explorer::desktop::startup {

// Scans left to right and stops at the first match, so for {"--x", "a", "--x=b"} and name "--x"
// the result is "a". The prefix form needs an '=' right after the name, so "--xy=1" does not match
// "--x", while "--x=" gives an empty value.
std::optional<std::string> option_value(std::span<const std::string> args, std::string_view name) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == name) {
            if (i + 1 < args.size()) {
                return args[i + 1];
            }
            return std::nullopt;
        }
        if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 &&
            arg[name.size()] == '=') {
            return arg.substr(name.size() + 1);
        }
    }
    return std::nullopt;
}

bool has_flag(std::span<const std::string> args, std::string_view flag) {
    for (const auto& arg : args) {
        if (arg == flag) {
            return true;
        }
    }
    return false;
}

std::expected<std::string, std::string> read_share_link(int fd, std::chrono::milliseconds wait) {
    if (fd < 0) {
        return std::unexpected(std::string("files-received-link-read-failed"));
    }
    // The deadline is fixed once, so retries after EINTR or EAGAIN do not lengthen the total wait.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::string data;
    data.reserve(kMaxShareLinkBytes + 1);
    char buffer[4096];
    // Reading may go one byte past the limit, which tells an input of exactly 16,384 bytes from a
    // longer one: with 16,384 bytes held, `want` is 1, and any byte read then makes it too large.
    while (data.size() <= kMaxShareLinkBytes) {
        // Wait for input without blocking past the deadline; a read after POLLIN (or a hang-up)
        // returns at once.
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) {
            return std::unexpected(std::string("files-received-link-timeout"));
        }
        pollfd p{fd, POLLIN, 0};
        // Rounding up keeps a remainder of 0.4 ms at 1 ms; rounding down would give 0 and a poll
        // that returns at once, spinning until the deadline.
        const int ready = ::poll(
            &p, 1, static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::unexpected(std::string("files-received-link-read-failed"));
        }
        if (ready == 0) {
            continue; // the deadline check above decides
        }
        // POLLNVAL means the descriptor is not open, and no later read would succeed.
        if ((p.revents & POLLNVAL) != 0) {
            return std::unexpected(std::string("files-received-link-read-failed"));
        }
        const size_t want = std::min(sizeof buffer, kMaxShareLinkBytes + 1 - data.size());
        ssize_t n = ::read(fd, buffer, want);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                continue;
            }
            return std::unexpected(std::string("files-received-link-read-failed"));
        }
        // End of file: the writer closed its end, so the link is complete.
        if (n == 0) {
            break;
        }
        data.append(buffer, static_cast<size_t>(n));
    }
    if (data.size() > kMaxShareLinkBytes) {
        return std::unexpected(std::string("files-received-link-too-large"));
    }
    if (!morv_base::is_valid_utf8(data)) {
        return std::unexpected(std::string("files-received-link-invalid-text"));
    }
    // Only trailing CR and LF go, so "link\r\n" becomes "link"; an input of nothing but line ends
    // ends up empty and is refused below.
    while (!data.empty() && (data.back() == '\n' || data.back() == '\r')) {
        data.pop_back();
    }
    if (data.empty()) {
        return std::unexpected(std::string("files-received-link-empty"));
    }
    return data;
}

std::string choose_actor_name(const std::optional<std::string>& app_id,
                              const std::optional<std::string>& user_id,
                              std::string_view stored_actor_hex) {
    auto usable = [](const std::optional<std::string>& v) {
        return v && !v->empty() && morv_base::is_valid_utf8(*v);
    };
    if (usable(app_id)) {
        return *app_id;
    }
    if (usable(user_id)) {
        return "files-" + *user_id;
    }
    // substr clamps, so a stored actor shorter than 12 characters is used whole.
    return "files-" + std::string(stored_actor_hex.substr(0, 12));
}

std::expected<std::filesystem::path, std::string> absolute_launch_path(std::string_view path) {
    if (path.empty()) {
        return std::unexpected(std::string("cannot make an empty path absolute"));
    }
    if (path.front() == '/') {
        return std::filesystem::path(path);
    }
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    if (ec) {
        return std::unexpected(ec.message());
    }
    // Joined as text with no normalisation: "a/../b" stays as written, and links are not resolved.
    return cwd / path;
}

} // namespace file_explorer::desktop::startup
