/*
 * Answers whether a command is refused inside a browsed archive by reading its kind's own flag. It
 * also pins the variant's kind numbering at compile time, so inserting or reordering kinds breaks
 * the build instead of silently shifting the numbers.
 */
#include "commands/command.hpp"

namespace file_explorer::commands {

bool is_refused_inside_archive(const AppCommand& command) {
    return std::visit(
        [](const auto& kind) {
            using Kind = std::decay_t<decltype(kind)>;
            // A kind without kRefusedInsideArchive is allowed; when present, the flag's value
            // decides, so a kind may declare it false.
            if constexpr (requires { Kind::kRefusedInsideArchive; }) {
                return Kind::kRefusedInsideArchive;
            } else {
                return false;
            }
        },
        command);
}

} // namespace file_explorer::commands

namespace file_explorer::commands {
namespace {

// Walks the alternatives from index 0 until T matches, so Click is found at I = 6. A T that is not
// in V runs past the end and fails to compile.
template <typename T, typename V, size_t I = 0> constexpr size_t kind_number() {
    if constexpr (std::is_same_v<T, std::variant_alternative_t<I, V>>) {
        return I;
    } else {
        return kind_number<T, V, I + 1>();
    }
}

// The published numbering: a reordering of the variant would silently renumber the kinds.
static_assert(std::variant_size_v<AppCommand> == 88);
static_assert(kind_number<cmd::Click, AppCommand>() == 6);
static_assert(kind_number<cmd::OpenTerminal, AppCommand>() == 19);
static_assert(kind_number<cmd::Paste, AppCommand>() == 28);
static_assert(kind_number<cmd::NewFileFromTemplate, AppCommand>() == 39);
static_assert(kind_number<cmd::DragOut, AppCommand>() == 42);
static_assert(kind_number<cmd::ToggleHidden, AppCommand>() == 48);
static_assert(kind_number<cmd::ShowSharing, AppCommand>() == 60);
static_assert(kind_number<cmd::DeclineNearby, AppCommand>() == 72);
static_assert(kind_number<cmd::ShowRemoteAccountDetails, AppCommand>() == 77);
static_assert(kind_number<cmd::ShowNearbyTransfer, AppCommand>() == 78);
static_assert(kind_number<cmd::MoveCursor, AppCommand>() == 79);
static_assert(kind_number<cmd::ResetZoom, AppCommand>() == 86);
static_assert(kind_number<cmd::DropItems, AppCommand>() == 87);

} // namespace
} // namespace file_explorer::commands
