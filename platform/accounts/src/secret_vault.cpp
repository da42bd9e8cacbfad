// The Secret Service lookup through libsecret. The schema's name is not matched, so items
// made by `secret-tool store service morv-accounts account <id>` (which carry the generic
// schema) are found as well as items made by a settings program with our schema.
#include <accounts/secret_vault.hpp>

#include <libsecret/secret.h>
#include <openssl/crypto.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace accounts {
namespace {

// Built once as a function-local static and shared by every lookup. The attribute list ends with a
// null-named entry. The trailing zero and null members fill the schema's remaining fields.
const SecretSchema* account_schema() {
    static const SecretSchema schema = {"org.morv.Accounts.Password",
                                        SECRET_SCHEMA_DONT_MATCH_NAME,
                                        {
                                            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// Checks only that a bus can be found; it never connects. Either a non-empty
// `DBUS_SESSION_BUS_ADDRESS` or a socket at `$XDG_RUNTIME_DIR/bus` is enough, and a relative
// runtime folder is ignored.
bool session_bus_known() {
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        address != nullptr && address[0] != '\0') {
        return true;
    }
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && runtime[0] == '/') {
        struct stat st {};
        const std::string bus = std::string(runtime) + "/bus";
        // `stat` follows links, and the path must be a socket, not just exist: a plain file named
        // `bus` gives false.
        return ::stat(bus.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
    }
    return false;
}

} // namespace

// The bytes are overwritten before `clear`, because `clear` only resets the length and leaves the
// old bytes in the buffer.
void Secret::wipe() {
    if (!text_.empty()) {
        OPENSSL_cleanse(text_.data(), text_.size());
    }
    text_.clear();
}

// Nothing is contacted here, so a service that cannot be reached still shows up as an error from
// `get`.
std::expected<SecretVault, std::string> SecretVault::open() {
    if (!session_bus_known()) {
        return std::unexpected(std::string("no session message bus for the Secret Service"));
    }
    return SecretVault{};
}

std::expected<std::optional<Secret>, std::string>
SecretVault::get(std::string_view account_id) const {
    const std::string id(account_id);
    const std::string service(kSecretService);
    GError* error = nullptr;
    // The attributes are passed as name and value pairs, ended by `nullptr`. There is no
    // cancellable. When no item matches, the result is null and no error is set.
    gchar* found = secret_password_lookup_sync(account_schema(), nullptr, &error, "service",
                                               service.c_str(), "account", id.c_str(), nullptr);
    // The message is copied before the error is freed, and any password returned together with the
    // error is freed as well, so nothing leaks on this path.
    if (error != nullptr) {
        std::string text = error->message != nullptr ? error->message : "Secret Service error";
        g_error_free(error);
        if (found != nullptr) {
            secret_password_free(found);
        }
        return std::unexpected("Secret Service: " + text);
    }
    if (found == nullptr) {
        return std::optional<Secret>();
    }
    // The view is built from a C string, so the secret ends at its first NUL byte.
    std::optional<Secret> secret(std::in_place, std::string_view(found));
    secret_password_free(found); // clears the service's copy
    return secret;
}

} // namespace accounts
