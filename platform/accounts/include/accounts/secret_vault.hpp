#pragma once
// Account credentials, kept by the desktop's Secret Service (gnome-keyring, KeePassXC...)
// and never in a file of ours. An account's password is the item with the attributes
// service = "morv-accounts" and account = the account id, so a user stores one with
//
//   secret-tool store --label="Files: Home cloud" service morv-accounts account home-cloud
//
// The text is held in a Secret, which wipes its bytes when it goes away and has no way to be
// printed or formatted, so it cannot end up in a log by accident.
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace accounts {

// The attribute values under which credentials are stored.
inline constexpr std::string_view kSecretService = "morv-accounts";

class Secret {
public:
    explicit Secret(std::string_view text) : text_(text) {}
    Secret(const Secret& other) : text_(other.text_) {}
    Secret(Secret&& other) noexcept { text_.swap(other.text_); }
    Secret& operator=(const Secret&) = delete;
    Secret& operator=(Secret&&) = delete;
    ~Secret() { wipe(); }

    // The credential, for handing to the one place that sends it.
    std::string_view reveal() const { return text_; }
    bool empty() const { return text_.empty(); }

private:
    void wipe();
    std::string text_;
};

class SecretVault {
public:
    // Connects to nothing yet; fails when the session has no message bus to reach a Secret
    // Service on (the vault never starts a bus of its own).
    static std::expected<SecretVault, std::string> open();

    // The account's credential, or none when the Secret Service holds no item for it. Blocks
    // while the service answers (or while it asks the user to unlock the keyring).
    std::expected<std::optional<Secret>, std::string> get(std::string_view account_id) const;

private:
    SecretVault() = default;
};

} // namespace accounts
