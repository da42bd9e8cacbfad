// Named loggers cloned from the default one; see named_logger.hpp.
#include <morv_base/named_logger.hpp>

#include <spdlog/spdlog.h>

namespace morv_base {

std::shared_ptr<spdlog::logger> named_logger(const char* target) {
    if (auto existing = spdlog::get(target)) {
        return existing;
    }
    try {
        auto created = spdlog::default_logger()->clone(target);
        spdlog::register_logger(created);
        return created;
    } catch (...) {
        // Another thread registered it first, or nothing could be made.
        auto existing = spdlog::get(target);
        return existing ? existing : spdlog::default_logger();
    }
}

} // namespace morv_base
