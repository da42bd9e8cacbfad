#pragma once
// Working items that a process which died left in a folder (a transfer's staging or its
// source set aside, a partial ZIP, an extraction's temporary folder) are dealt with when the
// folder is listed, so a moved item killed half-way is back as soon as either of its folders
// is shown. The listing already holds every name: a folder without a working name costs a
// look at its names and nothing more.
#include "folder/entries.hpp"

#include <filesystem>

namespace file_explorer {

// Recovers or removes the dead working items among the listing's names in `folder`; true
// when the folder changed (the listing is then out of date).
bool recover_listed_working_items(const std::filesystem::path& folder,
                                  const folder::Listing& listing);

} // namespace file_explorer
