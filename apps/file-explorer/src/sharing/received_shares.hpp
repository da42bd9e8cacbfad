#pragma once
// Admission of a share that someone else sent, through the desktop's portal file service.
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace file_explorer::received_shares {

struct Admitted {
    std::optional<std::filesystem::path> path;
    bool single_file = false;
};
struct Failure {
    std::string text; // localised
};
using AdmitOutcome = std::variant<Admitted, Failure>;

// Asks the portal file service ("morv-fs", else "fs") to admit the link.
AdmitOutcome admit_link(const std::string& link);

} // namespace file_explorer::received_shares
