#pragma once
// Service descriptors handed out by the desktop runtime by service name. A descriptor is
// borrowed: it stays open for the whole process.
//
// This stand-in finds a service as the Unix stream socket named after it in the user's
// runtime folder ($XDG_RUNTIME_DIR/<service>), the way the suite's runtime publishes its
// services; the descriptor is one connection to it, made at the first request for that
// socket and kept for the process. Only a socket that the user (or root) owns counts: a link, a
// file or another user's socket in its place gives no descriptor. Whoever uses the descriptor still
// checks the peer's credentials before trusting what it says.
#include <optional>
#include <string_view>

namespace runtime_portal {

// The connected stream socket of a named service, or none when the runtime folder has no
// usable socket of that name (or the name is not a plain name).
std::optional<int> service_fd(std::string_view service);

} // namespace runtime_portal
