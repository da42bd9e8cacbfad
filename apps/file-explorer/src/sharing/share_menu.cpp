// The sharing items of the context menu; see share_menu.hpp.
#include "sharing/share_menu.hpp"

#include "i18n/i18n.hpp"
#include "sharing/share_requests.hpp"

#include <morv_base/uuid.hpp>

namespace file_explorer::sharing {

namespace {

// Both permissions are offered in every composer, View before Edit, and this order is the order of
// the menu items.
constexpr SharePermission kPermissions[] = {SharePermission::View, SharePermission::Edit};
// Named shares may choose Never, which build_options_request turns into a grant without expiry;
// links leave it out, because Never yields no expiry time and a link request is refused without
// one.
constexpr ShareExpiryChoice kNamedExpiries[] = {ShareExpiryChoice::Day, ShareExpiryChoice::Week,
                                                ShareExpiryChoice::Month, ShareExpiryChoice::Never};
// A link always expires.
constexpr ShareExpiryChoice kLinkExpiries[] = {ShareExpiryChoice::Day, ShareExpiryChoice::Week,
                                               ShareExpiryChoice::Month};
// The count used by the bounded-use link items; it lies between kMinBoundedUses and
// kMaxBoundedUses, so those items pass the check in build_options_request.
constexpr uint32_t kComposerBoundedUses = 10;

// The enum's underlying byte picks the message id: 0 gives the view label, any other byte gives
// the edit label.
std::string permission_label(SharePermission permission) {
    return i18n::message(share_permission_message_id(static_cast<uint8_t>(permission)));
}

// A Bounded choice is labelled with its count; every other kind gets the one-use label, and OneUse
// is the only other kind the link composers pass in.
std::string uses_label(const ShareUses& uses) {
    if (uses.kind == ShareUses::Kind::Bounded) {
        return i18n::message_with_args("files-share-choice-bounded-uses",
                                       {{"count", static_cast<uint64_t>(uses.count)}});
    }
    return i18n::message("files-share-choice-one-use");
}

} // namespace

std::vector<ShareMenuItem> share_menu_items(const FileEntry& entry, bool service_available,
                                            const IdentityDirectory& identities) {
    std::vector<ShareMenuItem> items;
    // Folders, files with no record id and an unavailable share service get no share items at all.
    if (entry.is_dir || !entry.record_id || !service_available) {
        return items;
    }
    // Only people with at least one listed device are offered; this one filtered list drives both
    // the plain person items and the named composers, so both appear in the same person order.
    std::vector<const IdentityEntry*> reachable;
    for (const auto& person : identities.entries()) {
        if (!person.devices.empty()) {
            reachable.push_back(&person);
        }
    }
    for (const IdentityEntry* person : reachable) {
        items.push_back(
            {i18n::message_with_args("files-share-with", {{"person", person->display_name}}),
             PersonShareCommand{person->root_key}});
    }
    // Each reachable person gets 2 permissions times 4 expiries, 8 composer items. With two such
    // people the menu holds 2 plain items, 16 composers, then 1 one-time link and 12 link
    // composers: 31 items.
    for (const IdentityEntry* person : reachable) {
        // The person's device keys travel as the command's extra keys, since these options carry
        // no recipients of their own.
        std::vector<Key32> devices;
        for (const auto& device : person->devices) {
            devices.push_back(device.device_public_key);
        }
        for (SharePermission permission : kPermissions) {
            for (ShareExpiryChoice expiry : kNamedExpiries) {
                ShareOptions options;
                options.link = false;
                options.person_key = person->root_key;
                options.permission = permission;
                options.expiry = expiry;
                // Named grants are accepted only with unlimited uses, so the count stays 0.
                options.uses = {ShareUses::Kind::Unlimited, 0};
                items.push_back(
                    {i18n::message_with_args("files-share-composer-named",
                                             {{"person", person->display_name},
                                              {"permission", permission_label(permission)},
                                              {"expiry", share_expiry_label(expiry)}}),
                     OptionsShareCommand{devices, std::move(options)}});
            }
        }
    }
    items.push_back({i18n::message("files-copy-one-time-link"), OneUseLinkCommand{}});
    for (SharePermission permission : kPermissions) {
        for (ShareExpiryChoice expiry : kLinkExpiries) {
            for (ShareUses uses : {ShareUses{ShareUses::Kind::OneUse, 0},
                                   ShareUses{ShareUses::Kind::Bounded, kComposerBoundedUses}}) {
                ShareOptions options;
                options.link = true;
                options.permission = permission;
                options.expiry = expiry;
                options.uses = uses;
                items.push_back(
                    {i18n::message_with_args("files-share-composer-link",
                                             {{"permission", permission_label(permission)},
                                              {"expiry", share_expiry_label(expiry)},
                                              {"uses", uses_label(uses)}}),
                     OptionsShareCommand{{}, std::move(options)}});
            }
        }
    }
    return items;
}

std::vector<ShareMenuItem> revoke_menu_items(const FileEntry& entry, bool service_available,
                                             const IdentityDirectory& identities) {
    std::vector<ShareMenuItem> items;
    // Unlike share_menu_items, this does not check is_dir or the record id; a share record is
    // enough.
    if (!service_available || !entry.share.has_value()) {
        return items;
    }
    for (const auto& grant : entry.share->grants) {
        const auto id = morv_base::parse_uuid(grant.grant_id);
        // Grants already revoked, and grants whose id does not parse as a UUID, are skipped, so
        // each item's RevokeCommand holds a parsed id.
        if (grant.revoked || !id) {
            continue;
        }
        const auto* person = std::get_if<SubjectPerson>(&grant.subject);
        const std::string subject =
            person ? identities.person_label(person->person) : i18n::message("files-shared-link");
        items.push_back({i18n::message_with_args("files-revoke-subject", {{"subject", subject}}),
                         RevokeCommand{*id}});
    }
    return items;
}

} // namespace file_explorer::sharing
