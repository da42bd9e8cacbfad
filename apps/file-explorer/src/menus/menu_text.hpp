#pragma once
// The texts of menu labels in the interface language: a label's message formatted with its
// arguments (nested messages first), followed by its tail.
#include "menus/menu_model.hpp"

#include <string>

namespace file_explorer::menus {

std::string label_text(const MenuLabel& label);

} // namespace file_explorer::menus
