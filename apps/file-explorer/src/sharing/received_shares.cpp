#include "sharing/received_shares.hpp"

#include "i18n/i18n.hpp"

#include <runtime_portal/runtime_portal.hpp>

namespace file_explorer::received_shares {

AdmitOutcome admit_link(const std::string& link) {
    (void)link;
    auto fd = runtime_portal::service_fd("morv-fs");
    if (!fd) {
        fd = runtime_portal::service_fd("fs");
    }
    if (!fd) {
        return Failure{i18n::message("files-received-not-available")};
    }
    // The file service's request exchange is not spoken yet: a granted service still cannot
    // be reached, which is what this message says.
    return Failure{i18n::message("files-received-unavailable")};
}

} // namespace file_explorer::received_shares
