#pragma once
// ScopedEnv: sets (or, given no value, removes) an environment variable for the lifetime of the
// object and puts the old value back afterwards. For runs that point a library at a folder of
// their own (screenshot fixtures, tests); the environment is process-wide, so only one thread
// should be changing it at a time.
#include <cstdlib>
#include <optional>
#include <string>

namespace morv_base {

class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace morv_base
