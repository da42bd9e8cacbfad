#pragma once
// One exchange with the share service: connect to its socket, check who answers, write one
// framed request, read one framed reply, close. Each step that fails gives exactly one
// localised failure text (its message id, with the platform's error text as `error`), and no
// step is retried. Runs on a share job's worker thread with its own reactor.
#include "jobs/outcomes.hpp"
#include "sharing/share_messages.hpp"

#include <chrono>
#include <filesystem>

namespace morv_base {
class StreamRuntime;
}

namespace file_explorer::sharing {

// How long each step may take. A service that never answers fails the job after these
// instead of leaving the share pending for ever.
struct ExchangeDeadlines {
    std::chrono::milliseconds connect{5'000};
    std::chrono::milliseconds write{10'000};
    // From the end of the write to the last byte of the reply: the service may be delivering
    // the grant meanwhile.
    std::chrono::milliseconds reply{30'000};
};

// The exchange on a reactor the caller made. The reply comes back as received (Granted,
// Link, Revoked); a Refused reply and every failure become a failure text.
jobs::ShareJobOutcome call_share_service(morv_base::StreamRuntime& runtime,
                                         const std::filesystem::path& socket,
                                         const ShareRequest& request,
                                         const ExchangeDeadlines& deadlines = {});

// Makes a reactor for this one exchange, runs it and drops it; a reactor that cannot be made
// gives "files-share-runtime-failed".
jobs::ShareJobOutcome run_request(const std::filesystem::path& socket, const ShareRequest& request,
                                  const ExchangeDeadlines& deadlines = {});

} // namespace file_explorer::sharing
