#pragma once
// Service descriptors handed out by the desktop runtime by service name. A descriptor is
// borrowed: it stays open for the whole process.
#include <optional>
#include <string_view>

namespace runtime_portal {

// The stream socket of a named service, when the runtime granted one to this process. The
// runtime passes a grant as the environment variable MORV_PORTAL_FD_<NAME> (name upper-cased,
// '-' as '_') holding an inherited descriptor number; it must be an open Unix stream socket.
std::optional<int> service_fd(std::string_view service);

} // namespace runtime_portal
