// The entry action context.
#include "actions/context.hpp"

#include <morv_actions/builders.hpp>

namespace file_explorer::actions {

// Builds the context an activity request names: the three texts go through in order with the kind
// "files.entry", then come this application's identifier and name, and the version as a facet
// named "version".
morv_actions::ActionContext entry_action_context(std::string subject, std::string detail,
                                                 std::string reference, std::string version) {
    return morv_actions::ActionContext::make(std::move(subject), std::move(detail),
                                             std::move(reference), "files.entry")
        .with_application(kApplicationId, kApplicationName)
        .with_facet(morv_actions::context_facet("version", std::move(version)));
}

} // namespace file_explorer::actions
