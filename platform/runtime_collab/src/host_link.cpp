// Carrying a window's nearby requests to the suite's host; see host_link.hpp.
#include <runtime_collab/host_link.hpp>

#include <morv_base/compact_codec.hpp>
#include <morv_base/local_stream.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace runtime_collab {

namespace {

using morv_base::Deadline;
using morv_base::LocalStream;
using morv_base::SocketNode;
using morv_base::StreamRuntime;
namespace compact = morv_base::compact;

// Pairs a response with the id of the request it answers, so the window can match each reply to
// its own request.
NearbyReplyMessage reply(uint64_t id, NearbyResponse response) {
    return {id, std::move(response)};
}

// Wraps a failure as the reply's DeliveryError instead of a response; every failure path in
// exchange_with_host ends here and keeps the request's id.
NearbyReplyMessage error_reply(uint64_t id, std::string text) {
    return {id, DeliveryError{std::move(text)}};
}

// What a window gets when no host is there to ask.
NearbyReplyMessage answer_without_host(const NearbyRequestMessage& request) {
    // A status query without a host still succeeds with an empty snapshot, so the window shows no
    // devices, destinations or transfers; any other request fails with kNoHostText.
    if (std::holds_alternative<NearbyRequest::Status>(request.request.value)) {
        return reply(request.request_id, {NearbyResponse::Status{}});
    }
    return error_reply(request.request_id, kNoHostText);
}

} // namespace

// Returns an empty path, which callers treat as no host, when XDG_RUNTIME_DIR is unset, empty or
// relative; otherwise the socket is "morv-nearby" inside that directory.
std::filesystem::path default_host_socket() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/') {
        return {};
    }
    return std::filesystem::path(runtime) / "morv-nearby";
}

NearbyReplyMessage exchange_with_host(const HostLinkOptions& options,
                                      const NearbyRequestMessage& request) {
    const uint64_t id = request.request_id;
    // An empty socket path, as default_host_socket gives without a runtime directory, is answered
    // like an absent host rather than as an error.
    if (options.socket.empty()) {
        return answer_without_host(request);
    }
    const SocketNode node = morv_base::socket_node(options.socket.c_str());
    if (node.kind == SocketNode::Kind::Missing) {
        return answer_without_host(request);
    }
    // A link or a file in the socket's place is not the host.
    if (node.kind != SocketNode::Kind::Socket) {
        return error_reply(id, "the nearby host's address is not a socket");
    }
    auto runtime = StreamRuntime::create();
    if (!runtime) {
        return error_reply(id, "the nearby host could not be reached: " + runtime.error());
    }
    // Both deadlines count from this one instant, so connecting also uses up the exchange budget:
    // with a 5 second exchange, a connection that takes 2 seconds leaves 3 seconds for sending and
    // reading.
    const auto now = std::chrono::steady_clock::now();
    auto stream = LocalStream::connect(*runtime, options.socket.native(), now + options.connect);
    if (!stream) {
        // A socket file left behind by a host that ended.
        if (stream.error().code == ECONNREFUSED || stream.error().code == ENOENT) {
            return answer_without_host(request);
        }
        // Any other connect failure, a timeout included, is reported as an error rather than as an
        // absent host.
        return error_reply(id, "the nearby host could not be reached: " + stream.error().text);
    }
    // The peer check runs before any request byte is written, so a request never reaches a process
    // that fails it.
    if (auto peer = stream->check_peer("the host"); !peer) {
        return error_reply(id, "the nearby host is not trusted: " + peer.error());
    }

    auto body = encode_host_message({request});
    if (!body) {
        return error_reply(id, "the request could not be encoded: " + body.error());
    }
    const Deadline deadline = now + options.exchange;
    // The body goes out as one frame: a header of compact::kFrameHeaderSize bytes holding the
    // length, then the body itself.
    if (auto sent = stream->write_all(*runtime, compact::framed(*body), deadline); !sent) {
        return error_reply(id, "the request could not be sent: " + sent.error());
    }
    std::string head;
    if (auto read = stream->read_exact(*runtime, compact::kFrameHeaderSize, head, deadline);
        !read) {
        return error_reply(id, "the nearby host did not answer: " + read.error());
    }
    const uint32_t length = compact::frame_length(head);
    // The announced length is checked before the body is read, so an empty body or one above
    // kMaxHostMessageBody fails without reading or storing those bytes.
    if (length == 0 || length > kMaxHostMessageBody) {
        return error_reply(id, fmt::format("the nearby host's answer has {} bytes", length));
    }
    std::string answer;
    if (auto read = stream->read_exact(*runtime, length, answer, deadline); !read) {
        return error_reply(id, "the nearby host's answer was cut short: " + read.error());
    }
    auto message = decode_host_message(answer);
    if (!message) {
        return error_reply(id, "the nearby host's answer could not be read: " + message.error());
    }
    auto* got = std::get_if<NearbyReplyMessage>(&message->value);
    // Only a reply carrying this request's own id is accepted; a request, another kind of message
    // or a reply to a different id all count as a wrong answer.
    if (got == nullptr || got->request_id != id) {
        return error_reply(id, "the nearby host answered something else");
    }
    return std::move(*got);
}

// ---- NearbyHostLink ---------------------------------------------------------------------------

struct NearbyHostLink::Shared {
    // A copy the worker reads for each exchange; wake runs on the worker thread after each stored
    // reply.
    HostLinkOptions options;
    std::function<void()> wake;
    // Guards requests, replies and stopped; ready is signalled when a request is queued or the
    // link stops.
    std::mutex mutex;
    std::condition_variable ready;
    // Requests waiting for the worker, served first in, first out.
    std::deque<NearbyRequestMessage> requests;
    // Answers collected until take_replies moves them out.
    std::vector<HostMessage> replies;
    // Set only by the destructor; once set, the worker takes no new request and drops the answer
    // it is working on.
    bool stopped = false;
};

NearbyHostLink::NearbyHostLink(HostLinkOptions options, std::function<void()> wake)
    : shared_(std::make_shared<Shared>()) {
    shared_->options = std::move(options);
    shared_->wake = std::move(wake);
    // Detached: a window that closes while the host is slow does not wait for it; the worker
    // holds the shared state until its exchange ends.
    try {
        // The lambda holds its own copy of the shared pointer, so Shared outlives the link while
        // the worker runs; this single worker serves every request one exchange at a time, in
        // submission order.
        std::thread([shared = shared_] {
            try {
                serve(*shared);
            } catch (...) {
                // Nothing may leave a worker; the link simply stops answering.
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread, no answers: the window gives up on its requests after their lifetime.
    }
}

void NearbyHostLink::serve(Shared& shared) {
    for (;;) {
        NearbyRequestMessage request;
        {
            std::unique_lock lock(shared.mutex);
            // The predicate covers spurious wakeups and a notify sent before the worker began
            // waiting.
            shared.ready.wait(lock, [&] { return shared.stopped || !shared.requests.empty(); });
            if (shared.stopped) {
                return;
            }
            request = std::move(shared.requests.front());
            shared.requests.pop_front();
        }
        NearbyReplyMessage answer;
        // The exchange runs without the lock, so submit, take_replies and the destructor never
        // wait on the host.
        try {
            answer = exchange_with_host(shared.options, request);
        } catch (const std::exception& e) {
            answer = error_reply(request.request_id, e.what());
        }
        std::function<void()> wake;
        {
            std::lock_guard lock(shared.mutex);
            // A link destroyed during the exchange gets neither the reply nor a wake.
            if (shared.stopped) {
                return;
            }
            shared.replies.push_back({std::move(answer)});
            wake = shared.wake;
        }
        // The callback was copied under the lock but runs after it is released, so a wake that
        // calls take_replies or submit does not deadlock on the non-recursive mutex.
        if (wake) {
            wake();
        }
    }
}

// The detached worker is not joined: one blocked in an exchange finishes it, bounded by the
// connect and exchange deadlines, then finds stopped set and returns; clearing the queue keeps any
// pending request from being sent after the link is gone.
NearbyHostLink::~NearbyHostLink() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopped = true;
        shared_->requests.clear();
    }
    shared_->ready.notify_all();
}

// Only nearby requests are queued; any other message in the batch is dropped. One notify_one is
// enough because a single worker waits on ready, and an empty batch wakes nobody.
void NearbyHostLink::submit(std::vector<HostMessage> messages) {
    bool queued = false;
    {
        std::lock_guard lock(shared_->mutex);
        for (auto& message : messages) {
            if (auto* request = std::get_if<NearbyRequestMessage>(&message.value)) {
                shared_->requests.push_back(std::move(*request));
                queued = true;
            }
        }
    }
    if (queued) {
        shared_->ready.notify_one();
    }
}

// Hands over every reply stored so far, oldest first, and leaves the list empty, so each reply is
// returned exactly once.
std::vector<HostMessage> NearbyHostLink::take_replies() {
    std::lock_guard lock(shared_->mutex);
    return std::exchange(shared_->replies, {});
}

} // namespace runtime_collab
