#pragma once
// The nearby-transfer status that the suite's host reports: the devices close by, the places
// where an incoming file may be saved, and the transfers in either direction with their
// progress and state. The window keeps the last snapshot and never changes it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace runtime_collab {

using NearbyId = std::array<uint8_t, 16>;

// Transfer states: 0 and 1 an incoming offer awaiting a decision, 2 queued, 3 sending,
// 4 completed, 5 failed, 6 cancelled. 4 to 6 are final.
namespace transfer_state {
inline constexpr uint8_t kOffered = 0;
inline constexpr uint8_t kOfferedAgain = 1;
inline constexpr uint8_t kQueued = 2;
inline constexpr uint8_t kSending = 3;
inline constexpr uint8_t kCompleted = 4;
inline constexpr uint8_t kFailed = 5;
inline constexpr uint8_t kCancelled = 6;
inline constexpr uint8_t kLast = kCancelled;
} // namespace transfer_state

inline bool is_offer_state(uint8_t state) {
    return state <= transfer_state::kOfferedAgain;
}
inline bool is_final_state(uint8_t state) {
    return state >= transfer_state::kCompleted;
}

struct NearbyDevice {
    NearbyId id{};
    std::string name;
    bool available = false; // able to receive now
    bool operator==(const NearbyDevice&) const = default;
};

struct NearbyDestination {
    NearbyId id{};
    std::string label;
    bool operator==(const NearbyDestination&) const = default;
};

struct NearbyTransfer {
    NearbyId id{};
    std::string file_name;
    std::string device_name;
    uint64_t total_bytes = 0;
    uint64_t done_bytes = 0;
    uint8_t state = transfer_state::kQueued;
    // An incoming offer that still waits for this user's decision.
    bool decision_pending = false;
    bool operator==(const NearbyTransfer&) const = default;
};

struct NearbyTransferStatus {
    std::vector<NearbyDevice> devices;
    std::vector<NearbyDestination> destinations;
    std::vector<NearbyTransfer> transfers;
    bool operator==(const NearbyTransferStatus&) const = default;
};

} // namespace runtime_collab
