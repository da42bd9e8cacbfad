// Checking sharing choices and making the share requests; see share_requests.hpp.
#include "sharing/share_requests.hpp"

#include "i18n/i18n.hpp"

#include <algorithm>
#include <limits>

namespace file_explorer::sharing {
using folder::ShareExpiryChoice;
using folder::ShareOptions;
using folder::SharePermission;
using folder::ShareUses;
using jobs::ShareJobOutcome;
using morv_base::Uuid;

namespace {

// One day in milliseconds; a week and a month are 7 and 30 of these.
constexpr uint64_t kDayMs = 86'400'000;

ShareJobOutcome failure_message(std::string_view id) {
    return ShareJobOutcome::failure(i18n::message(id));
}

} // namespace

uint64_t current_time_ms(std::chrono::system_clock::time_point now) {
    const auto since = now.time_since_epoch();
    // A clock set before the epoch gives 0 instead of a wrapped unsigned value.
    if (since < std::chrono::system_clock::duration::zero()) {
        return 0;
    }
    // Flooring to whole milliseconds drops any finer fraction, so 1.9 ms past the epoch gives 1.
    return static_cast<uint64_t>(std::chrono::floor<std::chrono::milliseconds>(since).count());
}

uint64_t current_time_ms() {
    return current_time_ms(std::chrono::system_clock::now());
}

std::optional<uint64_t> expiry_time_ms(ShareExpiryChoice choice, uint64_t now_ms) {
    uint64_t offset = 0;
    switch (choice) {
    case ShareExpiryChoice::Day:
        offset = kDayMs;
        break;
    case ShareExpiryChoice::Week:
        offset = 7 * kDayMs;
        break;
    case ShareExpiryChoice::Month:
        offset = 30 * kDayMs;
        break;
    case ShareExpiryChoice::Never:
        return std::nullopt;
    }
    // The add saturates: with now_ms 1,000 and Day the result is 86,401,000, while a now_ms within
    // a day of the maximum yields the maximum itself.
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    return now_ms > max - offset ? max : now_ms + offset;
}

std::expected<ShareRequest, std::string>
build_options_request(const Uuid& record_id, const ShareOptions& options, uint64_t now_ms) {
    // The expiry is computed before the kind of share is checked; Never gives none, which a link
    // refuses and a grant carries as having no expiry.
    const auto expiry = expiry_time_ms(options.expiry, now_ms);
    if (options.link) {
        if (!options.recipients.empty()) {
            return std::unexpected(i18n::message("files-share-invalid-options"));
        }
        if (!expiry) {
            return std::unexpected(i18n::message("files-share-link-needs-expiry"));
        }
        // Every link gets a use limit: 1 for OneUse, or the bounded count, which must lie between
        // 2 and 1,000. Unlimited links are refused.
        uint32_t max_uses = 0;
        switch (options.uses.kind) {
        case ShareUses::Kind::OneUse:
            max_uses = 1;
            break;
        case ShareUses::Kind::Bounded:
            if (options.uses.count < kMinBoundedUses || options.uses.count > kMaxBoundedUses) {
                return std::unexpected(i18n::message("files-share-invalid-uses"));
            }
            max_uses = options.uses.count;
            break;
        case ShareUses::Kind::Unlimited:
            return std::unexpected(i18n::message("files-share-invalid-uses"));
        }
        return ShareRequest{ShareRequest::Link{record_id, options.permission, *expiry, max_uses}};
    }
    // Recipients are sorted and deduplicated before they are counted, so {B, A, B} becomes {A, B}
    // and counts as two toward the limit of 32.
    std::vector<Key32> recipients = options.recipients;
    std::ranges::sort(recipients);
    recipients.erase(std::unique(recipients.begin(), recipients.end()), recipients.end());
    // A named grant must have unlimited uses and 1 to 32 distinct recipients; anything else gives
    // the generic invalid-options message.
    if (options.uses.kind != ShareUses::Kind::Unlimited || recipients.empty() ||
        recipients.size() > kMaxRecipients) {
        return std::unexpected(i18n::message("files-share-invalid-options"));
    }
    return ShareRequest{ShareRequest::Grant{record_id, options.person_key, std::move(recipients),
                                            options.permission, expiry}};
}

ShareJobOutcome expect_reply_for(const ShareRequest& request, ShareJobOutcome outcome) {
    // A failed outcome passes through unchanged, so errors from the exchange are not replaced by
    // the wrong-response message.
    if (outcome.is_failure()) {
        return outcome;
    }
    // The kind of request that was sent decides which outcome kind is accepted; a link reply to a
    // grant or revoke, for instance, becomes a failure.
    const bool expected = std::visit(
        [&](const auto& sent) {
            using Sent = std::decay_t<decltype(sent)>;
            if constexpr (std::is_same_v<Sent, ShareRequest::Grant>) {
                return std::holds_alternative<ShareJobOutcome::Granted>(outcome.value);
            } else if constexpr (std::is_same_v<Sent, ShareRequest::Link>) {
                return std::holds_alternative<ShareJobOutcome::Link>(outcome.value);
            } else {
                return std::holds_alternative<ShareJobOutcome::Revoked>(outcome.value);
            }
        },
        request.value);
    return expected ? std::move(outcome) : failure_message("files-share-wrong-response");
}

ShareJobOutcome validate_options(const std::filesystem::path& socket, const Uuid& record_id,
                                 const ShareOptions& options, const ExchangeDeadlines& deadlines) {
    // The time is taken here, when the job runs, so the expiry counts from the moment the request
    // is made.
    auto request = build_options_request(record_id, options, current_time_ms());
    if (!request) {
        return ShareJobOutcome::failure(std::move(request.error()));
    }
    return expect_reply_for(*request, run_request(socket, *request, deadlines));
}

ShareJobOutcome share_one_use_link(const std::filesystem::path& socket, const Uuid& record_id,
                                   const ExchangeDeadlines& deadlines) {
    // View, a one-day expiry and one use give a link request with max_uses 1 that expires a day
    // from now.
    ShareOptions options;
    options.link = true;
    options.permission = SharePermission::View;
    options.expiry = ShareExpiryChoice::Day;
    options.uses = ShareUses{ShareUses::Kind::OneUse, 0};
    return validate_options(socket, record_id, options, deadlines);
}

ShareJobOutcome share_with_person(const std::filesystem::path& socket, const Uuid& record_id,
                                  const Key32& person, std::vector<Key32> recipients,
                                  SharePermission permission, std::optional<uint64_t> expires_at_ms,
                                  const ExchangeDeadlines& deadlines) {
    // Unlike validate_options, this makes no sorting, deduplication or count check on the
    // recipients.
    const ShareRequest request{
        ShareRequest::Grant{record_id, person, std::move(recipients), permission, expires_at_ms}};
    return expect_reply_for(request, run_request(socket, request, deadlines));
}

ShareJobOutcome share_revoke(const std::filesystem::path& socket, const Uuid& grant_id,
                             const ExchangeDeadlines& deadlines) {
    const ShareRequest request{ShareRequest::Revoke{grant_id}};
    return expect_reply_for(request, run_request(socket, request, deadlines));
}

// Never, and any value the switch does not list, both fall through to the never label.
const char* share_expiry_message_id(ShareExpiryChoice choice) {
    switch (choice) {
    case ShareExpiryChoice::Day:
        return "files-share-choice-day";
    case ShareExpiryChoice::Week:
        return "files-share-choice-week";
    case ShareExpiryChoice::Month:
        return "files-share-choice-month";
    case ShareExpiryChoice::Never:
        break;
    }
    return "files-share-choice-never";
}

std::string share_expiry_label(ShareExpiryChoice choice) {
    return i18n::message(share_expiry_message_id(choice));
}

const char* share_permission_message_id(uint8_t permission) {
    // Only 0 maps to the view label; every other byte, not just 1, maps to edit.
    return permission == 0 ? "files-share-choice-view" : "files-share-choice-edit";
}

} // namespace file_explorer::sharing
