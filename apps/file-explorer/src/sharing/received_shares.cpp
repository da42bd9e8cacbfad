// The steps of one exchange with the portal file service; see received_shares.hpp.
#include "sharing/received_shares.hpp"

#include "i18n/i18n.hpp"

#include <runtime_portal/runtime_portal.hpp>

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>

namespace file_explorer::received_shares {

namespace {

using morv_base::Deadline;
using morv_base::LocalStream;
using sharing::ReceivedShareResponse;

// Only the localised text of the message id is returned, with no platform error text attached, so
// each step gives one fixed text.
std::unexpected<std::string> failure(std::string_view id) {
    return std::unexpected(i18n::message(id));
}

// Deadlines use the steady clock, so a change of the wall clock neither cuts a step short nor
// stretches it.
Deadline after(std::chrono::milliseconds span) {
    return std::chrono::steady_clock::now() + span;
}

// A local stream socket: what the runtime is meant to hand out.
bool is_local_stream(int fd) {
    // Both conditions must hold: SO_TYPE must be SOCK_STREAM and the socket's own address family
    // must be AF_UNIX. Any call that fails makes the answer false.
    int type = 0;
    socklen_t size = sizeof type;
    sockaddr_storage address{};
    socklen_t address_size = sizeof address;
    return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_STREAM &&
           ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &address_size) == 0 &&
           address.ss_family == AF_UNIX;
}

// A location the window may open: absolute, without NUL bytes.
bool is_openable(const std::string& path) {
    // Empty is tested first, so front() is never read on an empty string. An embedded NUL is
    // refused because a C path ends at it and would name a shorter path.
    return !path.empty() && path.front() == '/' && path.find('\0') == std::string::npos;
}

} // namespace

ServiceResult call_file_service(morv_base::StreamRuntime& runtime,
                                const sharing::ReceivedShareRequest& request,
                                const ServiceOptions& options) {
    // A lookup given in the options takes precedence; otherwise the runtime portal's service_fd is
    // used.
    const ServiceLookup& lookup =
        options.lookup ? options.lookup : ServiceLookup(runtime_portal::service_fd);
    // "fs" is asked only when "morv-fs" gives no descriptor; if neither gives one, the
    // not-available text is returned.
    std::optional<int> borrowed = lookup("morv-fs");
    if (!borrowed) {
        borrowed = lookup("fs");
    }
    if (!borrowed) {
        return failure("files-received-not-available");
    }
    // The borrowed descriptor stays the runtime's; the exchange uses its own duplicate.
    morv_base::UniqueFd fd(::fcntl(*borrowed, F_DUPFD_CLOEXEC, 0));
    // The duplicate is owned here, so closing it at the end of the exchange leaves the runtime's
    // descriptor open.
    if (!fd) {
        return failure("files-received-fd-clone-failed");
    }
    // Non-blocking mode is required because adopt takes only non-blocking sockets, and a blocking
    // read could outlast every deadline. The same text covers a socket that is not a local stream.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) != 0 ||
        !is_local_stream(fd.get())) {
        return failure("files-received-fd-invalid");
    }
    LocalStream stream = LocalStream::adopt(std::move(fd));
    // The link is a secret: it goes only to a service that runs as this user or root.
    if (!stream.check_peer("the service")) {
        return failure("files-received-fd-invalid");
    }

    auto body = sharing::encode_message(request);
    if (!body) {
        return failure("files-received-encode-failed");
    }
    // An empty body, or one over 131,072 bytes, is refused before anything reaches the service.
    if (body->empty() || body->size() > sharing::kMaxRequestBody) {
        return failure("files-received-request-too-large");
    }
    if (!stream.write_all(runtime, morv_base::compact::framed(*body), after(options.write))) {
        return failure("files-received-unavailable");
    }

    // One deadline spans the wait, the header and the body. A service that sends its reply a byte
    // at a time still fails five seconds (the default) after the write ends.
    const Deadline reply_deadline = after(options.reply);
    std::string header_bytes;
    if (!runtime.wait(stream.fd(), EPOLLIN, reply_deadline) ||
        !stream.read_exact(runtime, sharing::kFrameHeaderSize, header_bytes, reply_deadline)) {
        return failure("files-received-no-response");
    }
    // A length of 0 is refused because a reply body is never empty. Anything over 131,072 is
    // refused before any buffer grows for it.
    const uint32_t length = sharing::frame_length(header_bytes);
    if (length == 0 || length > sharing::kMaxReplyBody) {
        return failure("files-received-response-too-large");
    }
    std::string reply;
    if (!stream.read_exact(runtime, length, reply, reply_deadline)) {
        return failure("files-received-response-truncated");
    }
    // Bytes left over after the decoded value make the decode fail, just as a short body does.
    auto response = sharing::decode_message_exact<ReceivedShareResponse>(reply);
    if (!response) {
        return failure("files-received-response-invalid");
    }
    return std::move(*response);
}

ServiceResult run_request(const sharing::ReceivedShareRequest& request,
                          const ServiceOptions& options) {
    auto runtime = morv_base::StreamRuntime::create();
    if (!runtime) {
        return std::unexpected(i18n::message_with_args("files-received-runtime-failed",
                                                       {{"error", std::move(runtime.error())}}));
    }
    return call_file_service(*runtime, request, options);
}

// Maps the reply to what start-up needs: an Admitted, with or without a location, or a single
// failure text.
AdmitOutcome admit_link(const std::string& link, const ServiceOptions& options) {
    auto reply = run_request({sharing::ReceivedShareRequest::Admit{link}}, options);
    if (!reply) {
        return Failure{std::move(reply.error())};
    }
    if (auto* admitted = std::get_if<ReceivedShareResponse::Admitted>(&reply->value)) {
        const auto& location = admitted->record.location;
        // The service may record no location; the share is still admitted, with no path to open.
        if (!location) {
            return Admitted{};
        }
        // The service names the place to open; anything but an absolute path could mean a
        // place relative to wherever the window happens to start.
        if (!is_openable(location->path)) {
            return Failure{i18n::message("files-received-response-invalid")};
        }
        return Admitted{std::filesystem::path(location->path), location->single_file};
    }
    // A reply about another share is not an answer to this admission.
    if (std::holds_alternative<ReceivedShareResponse::Other>(reply->value)) {
        return Failure{i18n::message("files-received-wrong-response")};
    }
    // Only Refused is left at this point, and its code is shown by name.
    const auto code = std::get<ReceivedShareResponse::Refused>(reply->value).code;
    return Failure{i18n::message_with_args(
        "files-received-refused", {{"code", std::string(sharing::received_refusal_name(code))}})};
}

} // namespace file_explorer::received_shares
