#pragma once
// Helpers for driving a NearbyClient (or a root widget's nearby host) as the suite's host
// would: read the requests it queued and answer them by id, on a manual clock.
#include "nearby/nearby_client.hpp"

#include <morv_base/unique_fd.hpp>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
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

// The socket a running nearby host keeps in the runtime folder (bound, never answering: the
// tests answer in its place). Removed when it goes away, as a host that ends removes it.
class HostSocket {
public:
    explicit HostSocket(std::filesystem::path path) : path_(std::move(path)) {
        fd_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        EXPECT_LT(path_.native().size(), sizeof address.sun_path) << path_;
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        EXPECT_EQ(::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
            << std::strerror(errno);
    }
    ~HostSocket() { ::unlink(path_.c_str()); }
    HostSocket(const HostSocket&) = delete;
    HostSocket& operator=(const HostSocket&) = delete;

private:
    std::filesystem::path path_;
    morv_base::UniqueFd fd_;
};

} // namespace nearby_test
