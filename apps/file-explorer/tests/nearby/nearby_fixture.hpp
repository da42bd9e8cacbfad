#pragma once
// Helpers for driving a NearbyClient (or a root widget's nearby host) as the suite's host
// would: read the requests it queued and answer them by id, on a manual clock.
#include "nearby/nearby_client.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nearby_test {

using namespace runtime_collab;

inline NearbyId nid(uint8_t n) {
    NearbyId id{};
    id[0] = n;
    return id;
}

inline NearbyTransfer transfer(uint8_t n, uint8_t state, uint64_t total = 100, uint64_t done = 0) {
    NearbyTransfer t;
    t.id = nid(n);
    t.file_name = "file" + std::to_string(n) + ".txt";
    t.device_name = "Phone";
    t.total_bytes = total;
    t.done_bytes = done;
    t.state = state;
    t.decision_pending = is_offer_state(state);
    return t;
}

// The requests among the messages.
inline std::vector<NearbyRequestMessage> requests_in(const std::vector<HostMessage>& messages) {
    std::vector<NearbyRequestMessage> out;
    for (const auto& m : messages) {
        EXPECT_EQ(m.kind(), kNearbyRequestKind);
        if (const auto* r = std::get_if<NearbyRequestMessage>(&m.value)) {
            out.push_back(*r);
        }
    }
    return out;
}

inline HostMessage reply(uint64_t id, NearbyResponse response) {
    return {NearbyReplyMessage{id, std::move(response)}};
}

inline HostMessage status_reply(uint64_t id, NearbyTransferStatus snapshot) {
    return reply(id, {NearbyResponse::Status{std::move(snapshot)}});
}

inline HostMessage error_reply(uint64_t id, std::string text) {
    return {NearbyReplyMessage{id, DeliveryError{std::move(text)}}};
}

} // namespace nearby_test
