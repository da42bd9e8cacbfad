// The steps of one share-service exchange; see share_client.hpp.
#include "sharing/share_client.hpp"

#include "i18n/i18n.hpp"

#include <morv_base/local_stream.hpp>

#include <string>
#include <sys/epoll.h>

namespace file_explorer::sharing {
using jobs::ShareJobOutcome;

namespace {

using morv_base::Deadline;
using morv_base::LocalStream;
using morv_base::StreamRuntime;

// Each failure here carries the platform's or decoder's error text as the message's "error"
// argument.
ShareJobOutcome failure(std::string_view id, std::string error) {
    return ShareJobOutcome::failure(i18n::message_with_args(id, {{"error", std::move(error)}}));
}

Deadline after(std::chrono::milliseconds span) {
    return std::chrono::steady_clock::now() + span;
}

// Granted, Link and Revoked pass through as outcomes. Any other reply is Refused and becomes a
// failure that names its code.
ShareJobOutcome outcome_of(ShareResponse response) {
    if (auto* granted = std::get_if<ShareResponse::Granted>(&response.value)) {
        return {ShareJobOutcome::Granted{granted->recipient, granted->delivered}};
    }
    if (auto* link = std::get_if<ShareResponse::Link>(&response.value)) {
        return {ShareJobOutcome::Link{std::move(link->url)}};
    }
    if (auto* revoked = std::get_if<ShareResponse::Revoked>(&response.value)) {
        return {ShareJobOutcome::Revoked{revoked->revoked}};
    }
    const auto code = std::get<ShareResponse::Refused>(response.value).code;
    return ShareJobOutcome::failure(i18n::message_with_args(
        "files-share-refused", {{"code", std::string(refusal_code_name(code))}}));
}

} // namespace

ShareJobOutcome call_share_service(StreamRuntime& runtime, const std::filesystem::path& socket,
                                   const ShareRequest& request,
                                   const ExchangeDeadlines& deadlines) {
    // The connect deadline starts now, and the write and reply deadlines each start only when
    // their step begins. The worst case is therefore their sum, 45 seconds with the defaults.
    auto stream = LocalStream::connect(runtime, socket.native(), after(deadlines.connect));
    if (!stream) {
        return failure("files-share-unavailable-error", std::move(stream.error().text));
    }
    // Nothing is written to a socket that someone else may have put in the service's place.
    if (auto peer = stream->check_peer("the service"); !peer) {
        return failure("files-share-unavailable-error", std::move(peer.error()));
    }

    // Unlike in the portal exchange, an empty body is not refused here; only one over
    // kMaxRequestBody is.
    auto body = encode_message(request);
    if (!body) {
        return failure("files-share-encode-failed", std::move(body.error()));
    }
    if (body->size() > kMaxRequestBody) {
        return ShareJobOutcome::failure(i18n::message("files-share-request-too-large"));
    }
    if (auto sent =
            stream->write_all(runtime, morv_base::compact::framed(*body), after(deadlines.write));
        !sent) {
        return failure("files-share-request-failed", std::move(sent.error()));
    }

    // Shared by the wait and both reads below, so all of them together must finish within it.
    const Deadline reply_deadline = after(deadlines.reply);
    std::string header_bytes;
    // No reply can be there yet: wait for one before the first read.
    if (auto read = runtime.wait(stream->fd(), EPOLLIN, reply_deadline); !read) {
        return failure("files-share-no-response", std::move(read.error()));
    }
    if (auto read = stream->read_exact(runtime, kFrameHeaderSize, header_bytes, reply_deadline);
        !read) {
        return failure("files-share-no-response", std::move(read.error()));
    }
    // The header gives the body length. Both 0 and anything over kMaxReplyBody fail before the
    // body is read, with a text that takes no error argument.
    const uint32_t length = frame_length(header_bytes);
    if (length == 0 || length > kMaxReplyBody) {
        return ShareJobOutcome::failure(i18n::message("files-share-response-too-large"));
    }
    std::string reply;
    if (auto read = stream->read_exact(runtime, length, reply, reply_deadline); !read) {
        return failure("files-share-response-truncated", std::move(read.error()));
    }

    // A body with bytes left over after the reply is refused.
    auto response = decode_message_exact<ShareResponse>(reply);
    if (!response) {
        return failure("files-share-response-invalid", std::move(response.error()));
    }
    return outcome_of(std::move(*response));
}

// The reactor lives only for this call, so share jobs never share one.
ShareJobOutcome run_request(const std::filesystem::path& socket, const ShareRequest& request,
                            const ExchangeDeadlines& deadlines) {
    auto runtime = StreamRuntime::create();
    if (!runtime) {
        return failure("files-share-runtime-failed", std::move(runtime.error()));
    }
    return call_share_service(*runtime, socket, request, deadlines);
}

} // namespace file_explorer::sharing
