#pragma once
// The user's sharing choices turned into share-service requests: the checks made before
// anything is sent (links need an expiry and a use limit, named shares go to 1 to 32
// distinct recipients), the expiry arithmetic, and the four requests the share jobs make.
// Each request accepts only its own kind of reply: a link comes back only for a link request,
// so an unexpected URL can never reach the clipboard. Runs on a share job's worker thread.
#include "folder/share_options.hpp"
#include "jobs/outcomes.hpp"
#include "sharing/share_client.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace file_explorer::sharing {

inline constexpr uint32_t kMinBoundedUses = 2;
inline constexpr uint32_t kMaxBoundedUses = 1'000;
inline constexpr size_t kMaxRecipients = 32;

// Milliseconds since the Unix epoch; a clock before the epoch counts as 0.
uint64_t current_time_ms(std::chrono::system_clock::time_point now);
uint64_t current_time_ms();

// `now_ms` plus the choice's offset, saturating; none for Never.
std::optional<uint64_t> expiry_time_ms(folder::ShareExpiryChoice choice, uint64_t now_ms);

// The request the options describe, or the localised text of the check that failed.
std::expected<ShareRequest, std::string> build_options_request(const morv_base::Uuid& record_id,
                                                               const folder::ShareOptions& options,
                                                               uint64_t now_ms);

// The outcome when the reply is of the kind the request asks for (a link for a link, a grant
// for a grant, a revocation for a revoke) or a failure; "files-share-wrong-response" otherwise.
jobs::ShareJobOutcome expect_reply_for(const ShareRequest& request, jobs::ShareJobOutcome outcome);

// Checks the options and runs the request they describe.
jobs::ShareJobOutcome validate_options(const std::filesystem::path& socket,
                                       const morv_base::Uuid& record_id,
                                       const folder::ShareOptions& options,
                                       const ExchangeDeadlines& deadlines = {});
// A link that can be opened once, for viewing, valid for a day.
jobs::ShareJobOutcome share_one_use_link(const std::filesystem::path& socket,
                                         const morv_base::Uuid& record_id,
                                         const ExchangeDeadlines& deadlines = {});
// A grant sent as given (no option checks).
jobs::ShareJobOutcome share_with_person(const std::filesystem::path& socket,
                                        const morv_base::Uuid& record_id, const Key32& person,
                                        std::vector<Key32> recipients,
                                        folder::SharePermission permission,
                                        std::optional<uint64_t> expires_at_ms,
                                        const ExchangeDeadlines& deadlines = {});
jobs::ShareJobOutcome share_revoke(const std::filesystem::path& socket,
                                   const morv_base::Uuid& grant_id,
                                   const ExchangeDeadlines& deadlines = {});

// Localised labels of the choices, for menus and the sharing panel.
std::string share_expiry_label(folder::ShareExpiryChoice choice);
// The message id of an expiry choice's label ("files-share-choice-day" and so on).
const char* share_expiry_message_id(folder::ShareExpiryChoice choice);
// "files-share-choice-view" for 0, "files-share-choice-edit" for any other byte.
const char* share_permission_message_id(uint8_t permission);

} // namespace file_explorer::sharing
