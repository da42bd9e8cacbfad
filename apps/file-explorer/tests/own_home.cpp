// Every test program runs in a home of its own: HOME and the XDG folders point into a
// temporary folder made for the process and removed when it ends, and the variables that name
// a user's files are cleared, so no test reads or changes the settings, accounts, favourites,
// trash or caches of whoever runs the suite. A test that needs particular folders still sets
// them itself. Processes a test starts (a German window, a helper) keep the home they inherit.
#include "test_support.hpp"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr const char* kMarker = "FE_TEST_OWN_HOME";

class OwnHome {
public:
    OwnHome() {
        if (std::getenv(kMarker) != nullptr) {
            return;
        }
        dir_ = std::make_unique<test_support::TempDir>();
        const fs::path& root = dir_->path();
        std::error_code ec;
        const auto folder = [&](const char* variable, const char* name) {
            fs::create_directory(root / name, ec);
            ::setenv(variable, (root / name).c_str(), 1);
        };
        folder("HOME", "home");
        folder("XDG_CONFIG_HOME", "config");
        folder("XDG_DATA_HOME", "data");
        folder("XDG_CACHE_HOME", "cache");
        folder("XDG_STATE_HOME", "state");
        folder("XDG_RUNTIME_DIR", "runtime");
        fs::permissions(root / "runtime", fs::perms::owner_all, ec);
        for (const char* variable : {"MORV_WORKSPACE_ROOTS", "MORV_TRUSTED_IDENTITIES",
                                     "XDG_TEMPLATES_DIR", "VOKRA_APP_ID", "MORV_USER_ID"}) {
            ::unsetenv(variable);
        }
        ::setenv(kMarker, root.c_str(), 1);
    }
    ~OwnHome() {
        // A forked child that ends through exit() must not remove its parent's home.
        if (dir_ != nullptr && ::getpid() != owner_) {
            static_cast<void>(dir_.release());
        }
    }
    OwnHome(const OwnHome&) = delete;
    OwnHome& operator=(const OwnHome&) = delete;

private:
    std::unique_ptr<test_support::TempDir> dir_;
    pid_t owner_ = ::getpid();
};

const OwnHome own_home;

} // namespace
