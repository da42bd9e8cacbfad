#pragma once
// Starting a thread where the system may have none to give.
#include <system_error>
#include <thread>
#include <utility>

namespace morv_base {

// A thread running `body`; none (not joinable) when the system cannot start one, so the caller
// does its work where it is asked for instead.
template <class Body> std::thread start_thread_or_none(Body&& body) {
    try {
        return std::thread(std::forward<Body>(body));
    } catch (const std::system_error&) {
        return {};
    }
}

} // namespace morv_base
