// Service descriptors from the sockets of the user's runtime folder; see runtime_portal.hpp.
#include <runtime_portal/runtime_portal.hpp>

#include <morv_base/local_stream.hpp>
#include <morv_base/unique_fd.hpp>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

namespace runtime_portal {

namespace {

// Letters, digits, '-', '_' and '.' (not at the start): never a path of its own.
bool plain_name(std::string_view name) {
    if (name.empty() || name.size() > 64 || name.front() == '.') {
        return false;
    }
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// A connection to the socket at `path`, made without waiting: a local connect either
// succeeds at once or fails (a full accept queue counts as no service).
morv_base::UniqueFd connect_to(const std::string& path) {
    auto runtime = morv_base::StreamRuntime::create();
    if (!runtime) {
        return {};
    }
    auto stream = morv_base::LocalStream::connect(*runtime, path, std::chrono::steady_clock::now());
    if (!stream) {
        return {};
    }
    morv_base::UniqueFd fd = std::move(*stream).release();
    // Handed out like an inherited descriptor: blocking, for the user to set up as it needs.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return {};
    }
    return fd;
}

} // namespace

std::optional<int> service_fd(std::string_view service) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/' || !plain_name(service)) {
        return std::nullopt;
    }
    std::string path(runtime);
    if (path.back() != '/') {
        path.push_back('/');
    }
    path.append(service);

    // One connection per socket for the life of the process, as the runtime would grant it.
    static std::mutex mutex;
    static std::map<std::string, int> granted;
    std::lock_guard lock(mutex);
    if (auto found = granted.find(path); found != granted.end()) {
        return found->second;
    }
    const morv_base::SocketNode node = morv_base::socket_node(path.c_str());
    if (node.kind != morv_base::SocketNode::Kind::Socket ||
        (node.owner != ::geteuid() && node.owner != 0)) {
        return std::nullopt;
    }
    morv_base::UniqueFd fd = connect_to(path);
    if (!fd) {
        return std::nullopt;
    }
    const int number = fd.release();
    granted.emplace(path, number);
    return number;
}

} // namespace runtime_portal
