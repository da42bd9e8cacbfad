// Sharing choices checked and turned into requests, expiry arithmetic, and the rule that each
// request accepts only its own kind of reply.
#include "i18n/i18n.hpp"
#include "sharing/scripted_peer.hpp"
#include "sharing/share_requests.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>

using namespace file_explorer;
using file_explorer::folder::ShareExpiryChoice;
using file_explorer::folder::ShareOptions;
using file_explorer::folder::SharePermission;
using file_explorer::folder::ShareUses;
using file_explorer::jobs::ShareJobOutcome;
using morv_base::Uuid;
using namespace file_explorer::sharing;
using share_test::reply_bytes;
using share_test::ScriptedPeer;

namespace {

// Checks how sharing choices become service requests. build_options_request validates a
// ShareOptions against a fixed record and clock, and either refuses with a localized message or
// yields a Link or Grant request. expiry_time_ms turns an expiry choice into an absolute
// millisecond deadline, and expect_reply_for lets through only the reply kind that matches its
// request. The socket tests run the same path end to end: a ScriptedPeer answers on a path in a
// temporary directory and records the request it received, which the test decodes afterwards. The
// helpers below build options that differ from a valid share in one choice at a time.
const Uuid kRecord = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2, 3, 4, 5, 6};
constexpr uint64_t kNow = 1'700'000'000'000;
// One day in milliseconds, 24 × 3,600 × 1,000; week and month expiries are checked below as 7 and
// 30 of these.
constexpr uint64_t kDay = 86'400'000;

// A key with every byte set to fill. Distinct fills give distinct keys, and the sorted-recipients
// check relies on key(1) ordering before the others.
Key32 key(uint8_t fill) {
    Key32 k{};
    k.fill(fill);
    return k;
}

// A link share with Edit permission. Only expiry and uses vary, so each case trips at most the
// check it targets.
ShareOptions link_options(ShareExpiryChoice expiry, ShareUses uses) {
    ShareOptions o;
    o.link = true;
    o.permission = SharePermission::Edit;
    o.expiry = expiry;
    o.uses = uses;
    return o;
}

// A named share from person key(0xAA) with no expiry. The accepted 33-recipient case shows that a
// named share needs no expiry, unlike a link.
ShareOptions named_options(std::vector<Key32> recipients, ShareUses uses) {
    ShareOptions o;
    o.link = false;
    o.person_key = key(0xAA);
    o.recipients = std::move(recipients);
    o.expiry = ShareExpiryChoice::Never;
    o.uses = uses;
    return o;
}

// OneUse and Unlimited are built with 0 as their number, yet a one-use link still goes out with
// max_uses 1.
constexpr ShareUses kOneUse{ShareUses::Kind::OneUse, 0};
constexpr ShareUses kUnlimited{ShareUses::Kind::Unlimited, 0};
constexpr ShareUses bounded(uint32_t n) {
    return {ShareUses::Kind::Bounded, n};
}

// Returns n keys with fills n down to 1. For n = 32 the first is key(32) and the last is key(1),
// so the request has to reorder them.
std::vector<Key32> distinct_keys(size_t n) {
    std::vector<Key32> keys;
    for (size_t i = 0; i < n; ++i) {
        keys.push_back(key(static_cast<uint8_t>(n - i))); // descending: the request sorts them
    }
    return keys;
}

} // namespace

TEST(ShareRequests, OptionChecks) {
    auto with_recipient = link_options(ShareExpiryChoice::Never, kOneUse);
    with_recipient.recipients = {key(1)};
    // 32 distinct keys plus a copy of the first gives 33 entries but only 32 distinct ones. That
    // passes, because the limit counts distinct keys, while 33 distinct keys are refused below.
    auto repeated = distinct_keys(32);
    repeated.push_back(repeated.front());
    struct Case {
        const char* name;
        ShareOptions options;
        std::optional<std::string> refusal; // none: accepted
    };
    // Link use boundaries: bounded 2 and 1,000 pass, while bounded 1 and 1,001 and unlimited are
    // refused, and one use is accepted. Named shares need at least one recipient and refuse one
    // use.
    const std::vector<Case> cases = {
        {"link without expiry", link_options(ShareExpiryChoice::Never, kOneUse),
         "files-share-link-needs-expiry"},
        {"link with a recipient and no expiry: the recipient check comes first", with_recipient,
         "files-share-invalid-options"},
        {"link of 1 bounded use", link_options(ShareExpiryChoice::Day, bounded(1)),
         "files-share-invalid-uses"},
        {"link of 1,001 uses", link_options(ShareExpiryChoice::Day, bounded(1'001)),
         "files-share-invalid-uses"},
        {"link of unlimited uses", link_options(ShareExpiryChoice::Day, kUnlimited),
         "files-share-invalid-uses"},
        {"link of 2 uses", link_options(ShareExpiryChoice::Week, bounded(2)), std::nullopt},
        {"link of 1,000 uses", link_options(ShareExpiryChoice::Month, bounded(1'000)),
         std::nullopt},
        {"33 recipients, two equal", named_options(repeated, kUnlimited), std::nullopt},
        {"33 distinct recipients", named_options(distinct_keys(33), kUnlimited),
         "files-share-invalid-options"},
        {"no recipient", named_options({}, kUnlimited), "files-share-invalid-options"},
        {"named share of one use", named_options({key(1)}, kOneUse), "files-share-invalid-options"},
    };
    // Refusals are compared as localized text, so a case fails if a different check fires first,
    // even though both refuse. The case name tags every failure.
    for (const auto& c : cases) {
        auto request = build_options_request(kRecord, c.options, kNow);
        if (c.refusal) {
            // The ASSERT ends the test on an accepted request, so error() is only read from a
            // refusal.
            ASSERT_FALSE(request) << c.name;
            EXPECT_EQ(request.error(), i18n::message(*c.refusal)) << c.name;
        } else {
            // An unexpected refusal prints its message; the conditional avoids calling error() on
            // a success.
            EXPECT_TRUE(request) << c.name << ": " << (request ? "" : request.error());
        }
    }
}

TEST(ShareRequests, RequestsCarryTheChoices) {
    // Week with bounded(10) becomes Link{record, Edit, kNow + 7 × kDay, 10}: 1,700,000,000,000 +
    // 604,800,000 = 1,700,604,800,000 ms.
    auto link =
        build_options_request(kRecord, link_options(ShareExpiryChoice::Week, bounded(10)), kNow);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->value, (ShareRequest{ShareRequest::Link{kRecord, SharePermission::Edit,
                                                            kNow + 7 * kDay, 10u}}
                                .value));
    // OneUse on a link is sent as a bounded count of 1.
    auto one = build_options_request(kRecord, link_options(ShareExpiryChoice::Day, kOneUse), kNow);
    ASSERT_TRUE(one);
    EXPECT_EQ(std::get<ShareRequest::Link>(one->value).max_uses, 1u);

    auto repeated = distinct_keys(32);
    repeated.push_back(repeated.front());
    // The duplicate key(32) is dropped and the rest are sorted ascending, so 33 entries become 32
    // with key(1) first.
    auto named = build_options_request(kRecord, named_options(repeated, kUnlimited), kNow);
    ASSERT_TRUE(named);
    const auto& grant = std::get<ShareRequest::Grant>(named->value);
    EXPECT_EQ(grant.person, key(0xAA));
    EXPECT_EQ(grant.recipients.size(), 32u);
    EXPECT_TRUE(std::ranges::is_sorted(grant.recipients));
    EXPECT_EQ(grant.recipients.front(), key(1));
    EXPECT_EQ(grant.expires_at_ms, std::nullopt); // Never: no expiry
}

TEST(ShareRequests, ExpiryTimes) {
    // Week is 604,800,000 ms and Month is 2,592,000,000 ms, that is 7 and 30 days.
    EXPECT_EQ(expiry_time_ms(ShareExpiryChoice::Day, kNow), kNow + kDay);
    EXPECT_EQ(expiry_time_ms(ShareExpiryChoice::Week, kNow), kNow + 604'800'000);
    EXPECT_EQ(expiry_time_ms(ShareExpiryChoice::Month, kNow), kNow + 2'592'000'000);
    EXPECT_EQ(expiry_time_ms(ShareExpiryChoice::Never, kNow), std::nullopt);
    // The sum saturates at UINT64_MAX rather than wrapping, since UINT64_MAX − 5 plus a day would
    // overflow.
    EXPECT_EQ(expiry_time_ms(ShareExpiryChoice::Day, UINT64_MAX - 5), UINT64_MAX);
    // A clock set before 1970 counts as the epoch: a day link then expires at 86,400,000.
    const auto before_epoch = std::chrono::system_clock::time_point(std::chrono::hours(-1000));
    // Times before the epoch clamp to 0 rather than becoming a huge unsigned count.
    EXPECT_EQ(current_time_ms(before_epoch), 0u);
    EXPECT_EQ(expiry_time_ms(ShareExpiryChoice::Day, current_time_ms(before_epoch)), kDay);
    // Sub-millisecond parts are truncated: 1,234,567 µs is 1,234.567 ms and reads as 1,234.
    const auto later = std::chrono::system_clock::time_point(std::chrono::microseconds(1'234'567));
    EXPECT_EQ(current_time_ms(later), 1'234u);
}

TEST(ShareRequests, EachRequestAcceptsOnlyItsOwnReply) {
    // Default-constructed alternatives are enough, since only the kinds of request and reply are
    // being matched.
    const ShareRequest grant{ShareRequest::Grant{}};
    const ShareRequest link{ShareRequest::Link{}};
    const ShareRequest revoke{ShareRequest::Revoke{}};
    const ShareJobOutcome granted{ShareJobOutcome::Granted{key(1), true}};
    const ShareJobOutcome url{ShareJobOutcome::Link{"https://share.example/x"}};
    const ShareJobOutcome revoked{ShareJobOutcome::Revoked{false}};
    // A failure built from raw text. It must come back untouched, unlike the wrong-kind failure,
    // which carries the localized files-share-wrong-response text.
    const ShareJobOutcome failed = ShareJobOutcome::failure("no");
    const ShareJobOutcome wrong =
        ShareJobOutcome::failure(i18n::message("files-share-wrong-response"));
    struct Case {
        // References to the locals above, which outlive the loop.
        const ShareRequest& request;
        const ShareJobOutcome& reply;
        const ShareJobOutcome& expected;
    };
    // Each request kind is tried against each reply kind. Only the matching pair comes back
    // unchanged, any mismatch becomes the wrong-response failure, and a failure reply passes
    // through for all three requests.
    const std::vector<Case> cases = {
        {grant, granted, granted},  {grant, url, wrong},    {grant, revoked, wrong},
        {link, url, url},           {link, granted, wrong}, {link, revoked, wrong},
        {revoke, revoked, revoked}, {revoke, url, wrong},   {revoke, granted, wrong},
        {grant, failed, failed},    {link, failed, failed}, {revoke, failed, failed},
    };
    // The cases have no names, so the index tags each failure.
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(expect_reply_for(cases[i].request, cases[i].reply), cases[i].expected)
            << "case " << i;
    }
}

TEST(ShareRequests, OverTheSocket) {
    test_support::TempDir dir;
    // The socket path lives in a temporary directory, so separate runs use separate paths.
    const std::string socket = (dir / "share.sock").string();
    {
        // A one-use link answered with a grant: the wrong kind of reply.
        ScriptedPeer peer(socket, reply_bytes({ShareResponse::Granted{}}));
        // The expiry is read from the clock inside the call, so it is checked against readings
        // taken before and after.
        const uint64_t before = current_time_ms();
        EXPECT_EQ(share_one_use_link(socket, kRecord),
                  ShareJobOutcome::failure(i18n::message("files-share-wrong-response")));
        // The peer is stopped before its recorded request is read.
        peer.stop();
        // The bytes the peer received decode as a Link: a one-use link goes out with View
        // permission, one use and a one-day expiry.
        auto sent = decode_message_exact<ShareRequest>(peer.request());
        ASSERT_TRUE(sent);
        const auto& link = std::get<ShareRequest::Link>(sent->value);
        EXPECT_EQ(link.record_id, kRecord);
        EXPECT_EQ(link.permission, SharePermission::View);
        EXPECT_EQ(link.max_uses, 1u);
        EXPECT_GE(link.expires_at_ms, before + kDay);
        EXPECT_LE(link.expires_at_ms, current_time_ms() + kDay);
    }
    // The previous peer's socket file is removed so the next peer starts on the same path.
    std::filesystem::remove(socket);
    {
        // A revoke answered with a link: the URL must not come back as an outcome.
        ScriptedPeer peer(socket, reply_bytes({ShareResponse::Link{"https://share.example/x"}}));
        // share_revoke must not turn the Link reply into a URL outcome; it gets the wrong-response
        // failure instead.
        EXPECT_EQ(share_revoke(socket, kRecord),
                  ShareJobOutcome::failure(i18n::message("files-share-wrong-response")));
    }
    std::filesystem::remove(socket);
    {
        // The Granted reply carries more fields than the outcome. Only the person key and the
        // final flag, key(4) and true, reach ShareJobOutcome::Granted.
        ScriptedPeer peer(socket,
                          reply_bytes({ShareResponse::Granted{{}, key(4), 0, {}, {}, true}}));
        EXPECT_EQ(share_with_person(socket, kRecord, key(4), {key(5)}, SharePermission::View,
                                    std::nullopt),
                  (ShareJobOutcome{ShareJobOutcome::Granted{key(4), true}}));
        peer.stop();
        // The request carries the arguments unchanged, with nullopt as the expiry.
        EXPECT_EQ(decode_message_exact<ShareRequest>(peer.request()),
                  (ShareRequest{ShareRequest::Grant{
                      kRecord, key(4), {key(5)}, SharePermission::View, std::nullopt}}));
    }
    // Options that fail their checks never reach the service.
    EXPECT_EQ(validate_options(socket, kRecord, link_options(ShareExpiryChoice::Never, kOneUse)),
              ShareJobOutcome::failure(i18n::message("files-share-link-needs-expiry")));
}

TEST(ShareRequests, Labels) {
    // Each expiry choice maps to its own message id.
    EXPECT_EQ(share_expiry_label(ShareExpiryChoice::Day), i18n::message("files-share-choice-day"));
    EXPECT_EQ(share_expiry_label(ShareExpiryChoice::Week),
              i18n::message("files-share-choice-week"));
    EXPECT_EQ(share_expiry_label(ShareExpiryChoice::Month),
              i18n::message("files-share-choice-month"));
    EXPECT_EQ(share_expiry_label(ShareExpiryChoice::Never),
              i18n::message("files-share-choice-never"));
    // Permission ids take a raw number: 0 is view, while 1 and the out-of-range 7 both read as
    // edit.
    EXPECT_STREQ(share_permission_message_id(0), "files-share-choice-view");
    EXPECT_STREQ(share_permission_message_id(1), "files-share-choice-edit");
    EXPECT_STREQ(share_permission_message_id(7), "files-share-choice-edit");
}
