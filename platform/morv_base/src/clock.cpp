/*
 * Hands out one shared SystemClock, made on the first call.
 */
#include <morv_base/clock.hpp>

namespace morv_base {

std::shared_ptr<Clock> system_clock() {
    static const auto clock = std::make_shared<SystemClock>();
    return clock;
}

} // namespace morv_base
