#pragma once
// The toolkit host's side of nearby send, standing in for the suite's transport. A window's
// requests (kind 11) are carried one at a time, on a worker thread, to the suite's nearby
// host: one connection per request to the Unix socket `morv-nearby` in the user's runtime
// folder, one framed request, one framed reply (kind 17 for the same request id). Every
// request gets exactly one reply, so a window never waits for ever:
// - no host is running (no socket, or nobody listening): a status request is answered with
//   an empty status (no devices, destinations or transfers) and any other request with the
//   delivery error "no nearby host is running". Linux has no nearby transport of its own,
//   so without the suite's host this is what a window sees.
// - the host cannot be trusted (it runs as another user), is silent past the deadlines, or
//   answers something unreadable: a delivery error saying so.
#include <runtime_collab/host_message.hpp>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace runtime_collab {

inline constexpr const char* kNoHostText = "no nearby host is running";

struct HostLinkOptions {
    // The host's socket; empty: there is no host.
    std::filesystem::path socket;
    std::chrono::milliseconds connect{2'000};
    // From the connection to the last byte of the reply.
    std::chrono::milliseconds exchange{10'000};
};

// `morv-nearby` in $XDG_RUNTIME_DIR when that is an absolute path; else empty.
std::filesystem::path default_host_socket();

// One request carried to the host and its reply, on the calling thread.
NearbyReplyMessage exchange_with_host(const HostLinkOptions& options,
                                      const NearbyRequestMessage& request);

class NearbyHostLink {
public:
    // `wake` runs on the worker after each reply is ready (the window loop's wake-up).
    NearbyHostLink(HostLinkOptions options, std::function<void()> wake);
    // The worker finishes the exchange it is in and ends; replies still to come are dropped.
    ~NearbyHostLink();
    NearbyHostLink(const NearbyHostLink&) = delete;
    NearbyHostLink& operator=(const NearbyHostLink&) = delete;

    // Queues the window's requests; messages of other kinds are not carried.
    void submit(std::vector<HostMessage> messages);
    // The replies that arrived, oldest first.
    std::vector<HostMessage> take_replies();

private:
    struct Shared;
    static void serve(Shared& shared);
    std::shared_ptr<Shared> shared_;
};

} // namespace runtime_collab
