#pragma once
// The sharing panel of one file: who can reach it (a link, or people by name with their
// certified devices), with what permission, in what state and until when. The summary counts
// only the grants that are active now; expired, revoked and used-up grants are listed but
// not counted.
#include "folder/listing.hpp"
#include "identities/identities.hpp"
#include "panels/modal_panel.hpp"

#include <string>

namespace file_explorer::sharing {

// The text that names a grant's subject: "anyone with the link", a person with their
// devices, a person's name, or the short text of an unknown key.
std::string grant_subject_text(const folder::ShareSubject& subject,
                               const identities::IdentityDirectory& identities);

// The panel's lines for one grant: its line, then the detail line of each certified device of
// a known person.
std::vector<std::string> grant_lines(const folder::ShareGrantProjection& grant,
                                     const identities::IdentityDirectory& identities);

size_t active_grant_count(const folder::ShareProjection& share);

panels::ModalPanel sharing_panel(const folder::FileEntry& entry,
                                 const identities::IdentityDirectory& identities);

} // namespace file_explorer::sharing
