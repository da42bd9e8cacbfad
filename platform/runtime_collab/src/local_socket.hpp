#pragma once
// The socket steps of one exchange with the suite's nearby host: a non-blocking connection
// to a file-system socket, a check that the peer runs as this user or root, and whole writes
// and reads, each bounded by a deadline so that a host that goes silent cannot hold the
// worker. Writes never raise SIGPIPE.
#include <morv_base/unique_fd.hpp>

#include <chrono>
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace runtime_collab::detail {

using Deadline = std::chrono::steady_clock::time_point;

struct ConnectError {
    int code = 0; // errno
    std::string text;
};

std::expected<morv_base::UniqueFd, ConnectError> connect_local(std::string_view path,
                                                               Deadline deadline);
std::expected<void, std::string> check_peer(int fd);
std::expected<void, std::string> write_all(int fd, std::string_view bytes, Deadline deadline);
// Appends exactly `count` bytes to `out`, growing it only by what arrives.
std::expected<void, std::string> read_exact(int fd, size_t count, std::string& out,
                                            Deadline deadline);

} // namespace runtime_collab::detail
