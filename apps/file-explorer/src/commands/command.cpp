#include "commands/command.hpp"

namespace file_explorer::commands {

bool is_refused_inside_archive(const AppCommand& command) {
    return std::visit(
        [](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (requires { Kind::kRefusedInsideArchive; }) {
                return Kind::kRefusedInsideArchive;
            } else {
                return false;
            }
        },
        command);
}

} // namespace file_explorer::commands
