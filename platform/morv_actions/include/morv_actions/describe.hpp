#pragma once
// Resources as JSON, for invokers outside the process: every field an invoker needs to choose
// and invoke an action (address, kind, title, each action's name, title, operation type,
// identifier, contract, execution, input), children nested. Texts that are not UTF-8 are shown
// with U+FFFD; addresses are ASCII and survive unchanged.
#include <morv_actions/actions.hpp>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace morv_actions {

std::string describe_resources(const std::vector<Resource>& resources);

} // namespace morv_actions
