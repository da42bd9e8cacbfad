#pragma once
// The logger of one target (such as "file_explorer::fileops"): a clone of the default logger
// under that name, registered once and found again by later calls, so every line of the
// target carries its name. Two threads asking at once both get the registered one; when no
// logger can be made, the default logger is answered.
#include <spdlog/logger.h>

#include <memory>

namespace morv_base {

std::shared_ptr<spdlog::logger> named_logger(const char* target);

} // namespace morv_base
