#pragma once
// Whether the suite's nearby host is there to ask: its socket in the runtime folder. A thread
// waits on the kernel's notices (inotify) for that folder and wakes the window loop when the
// socket's name is made, removed or renamed, so a window with no host asks nothing and costs
// nothing while it waits. The UI thread takes the news and looks at the socket then.
#include <morv_base/unique_fd.hpp>

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace file_explorer::nearby {

class HostSocketWatch {
public:
    using Wake = std::function<void()>;

    // Watches the folder of `socket` (an absolute path); an error text when it can't be
    // watched (no such folder, no inotify, no thread): the caller then asks on its schedule.
    static std::expected<std::unique_ptr<HostSocketWatch>, std::string>
    create(const std::filesystem::path& socket, Wake wake);
    ~HostSocketWatch();
    HostSocketWatch(const HostSocketWatch&) = delete;
    HostSocketWatch& operator=(const HostSocketWatch&) = delete;

    // Whether the socket's name may have changed since the last take (also after lost
    // notices, or when the folder itself went away).
    bool take_change() { return changed_.exchange(false); }
    // Whether a socket is there now.
    bool socket_present() const;

private:
    HostSocketWatch(std::filesystem::path socket, morv_base::UniqueFd fd, morv_base::UniqueFd stop,
                    Wake wake);
    void run();
    // Whether a buffer of notices names the socket (or says that notices were lost).
    bool names_socket(const char* data, size_t size) const;

    std::filesystem::path socket_;
    std::string name_;
    morv_base::UniqueFd fd_;
    morv_base::UniqueFd stop_;
    Wake wake_;
    std::atomic<bool> changed_{false};
    std::thread thread_;
};

} // namespace file_explorer::nearby
