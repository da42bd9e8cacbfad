#pragma once
// Admission of a share that someone else sent, through the desktop's portal file service.
// Start-up reads the link and hands it here before the window exists; this asks the service
// ("morv-fs", else "fs") to admit it, over the descriptor the runtime portal hands out, with
// one framed request and one framed reply. Every step is bounded in time (a silent service
// must not keep the window from appearing) and fails with exactly one localised text; no
// step is retried and nothing of the link is ever logged.
#include "sharing/received_messages.hpp"

#include <morv_base/local_stream.hpp>

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace file_explorer::received_shares {

struct Admitted {
    // Only ever an absolute path without NUL bytes: a location that is not is refused.
    std::optional<std::filesystem::path> path;
    bool single_file = false;
};
struct Failure {
    std::string text; // localised
};
using AdmitOutcome = std::variant<Admitted, Failure>;

// A service's borrowed descriptor by name (runtime_portal::service_fd unless a test gives
// its own).
using ServiceLookup = std::function<std::optional<int>(std::string_view)>;

struct ServiceOptions {
    ServiceLookup lookup;
    // Writing the request, and from then to the last byte of the reply.
    std::chrono::milliseconds write{2'000};
    std::chrono::milliseconds reply{5'000};
};

// The reply, or the localised failure text of the step that failed.
using ServiceResult = std::expected<sharing::ReceivedShareResponse, std::string>;

ServiceResult call_file_service(morv_base::StreamRuntime& runtime,
                                const sharing::ReceivedShareRequest& request,
                                const ServiceOptions& options = {});

// Makes a reactor for the exchange and drops it afterwards; a reactor that cannot be made
// gives "files-received-runtime-failed".
ServiceResult run_request(const sharing::ReceivedShareRequest& request,
                          const ServiceOptions& options = {});

AdmitOutcome admit_link(const std::string& link, const ServiceOptions& options = {});

} // namespace file_explorer::received_shares
