// Turns menu labels into texts; see menu_text.hpp.
#include "menus/menu_text.hpp"

#include "i18n/i18n.hpp"

namespace file_explorer::menus {

namespace {

// Labels nest only as deep as the builders write them (a choice inside a composer), so the
// recursion is bounded by our own code, never by input.
std::string message_text(const MenuLabel& label) {
    if (label.id.empty()) {
        return {};
    }
    if (label.args.empty()) {
        return i18n::message(label.id);
    }
    i18n::MessageArgs args;
    args.reserve(label.args.size());
    for (const MenuArg& arg : label.args) {
        std::visit(
            [&](const auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, std::shared_ptr<const MenuLabel>>) {
                    args.emplace_back(arg.name, value ? label_text(*value) : std::string());
                } else {
                    args.emplace_back(arg.name, value);
                }
            },
            arg.value);
    }
    return i18n::message_with_args(label.id, args);
}

} // namespace

std::string label_text(const MenuLabel& label) {
    return message_text(label) + label.tail;
}

} // namespace file_explorer::menus
