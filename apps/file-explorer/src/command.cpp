#include "command.hpp"

namespace file_explorer {

bool is_refused_inside_archive(const AppCommand& command) {
    switch (command_kind(command)) {
    case 19: // OpenTerminal
    case 20: // NewFolder
    case 21: // BeginRename
    case 22: // CommitRename
    case 24: // TrashSelection
    case 26: // Copy
    case 27: // Cut
    case 28: // Paste
    case 29: // ExtractSelected
    case 31: // Compress
    case 39: // NewFileFromTemplate
    case 41: // ArmDrag
    case 42: // DragOut
        return true;
    default:
        return false;
    }
}

} // namespace file_explorer

namespace file_explorer {
namespace {

template <typename T, typename V, size_t I = 0> constexpr size_t kind_number() {
    if constexpr (std::is_same_v<T, std::variant_alternative_t<I, V>>) {
        return I;
    } else {
        return kind_number<T, V, I + 1>();
    }
}

// The published numbering: a reordering of the variant would silently renumber the kinds.
static_assert(std::variant_size_v<AppCommand> == 73);
static_assert(kind_number<cmd::Click, AppCommand>() == 6);
static_assert(kind_number<cmd::OpenTerminal, AppCommand>() == 19);
static_assert(kind_number<cmd::Paste, AppCommand>() == 28);
static_assert(kind_number<cmd::NewFileFromTemplate, AppCommand>() == 39);
static_assert(kind_number<cmd::DragOut, AppCommand>() == 42);
static_assert(kind_number<cmd::ToggleHidden, AppCommand>() == 48);
static_assert(kind_number<cmd::ShowSharing, AppCommand>() == 60);
static_assert(kind_number<cmd::DeclineNearby, AppCommand>() == 72);

} // namespace
} // namespace file_explorer
