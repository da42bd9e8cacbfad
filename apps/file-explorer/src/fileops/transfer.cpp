// Copy and move of one item into a folder. A copy is assembled in a hidden staging folder
// inside the destination and made visible by one rename that refuses to replace; a move
// keeps either the source or the complete staged copy at every moment, so an interruption
// never loses data and never leaves a partial item under a visible name.
#include "fileops/copy.hpp"

#include "morv_base/path_components.hpp"
#include "morv_base/utf8.hpp"

#include <sys/stat.h>

namespace file_explorer::fileops {

using namespace detail;

namespace {

constexpr unsigned kMaxCandidates = 9999;
constexpr int kMaxWorkingNameTries = 32;
constexpr std::string_view kStagingPrefix = ".morv-transfer-";
constexpr std::string_view kQuarantinePrefix = ".morv-transfer-source-";

// The staging folder of one transfer; removes it when the transfer ends without having
// dealt with it (an early return or an exception on the way out).
class StagingGuard {
public:
    StagingGuard(Path staging, Path payload)
        : staging_(std::move(staging)), payload_(std::move(payload)) {}
    StagingGuard(const StagingGuard&) = delete;
    StagingGuard& operator=(const StagingGuard&) = delete;
    ~StagingGuard() { report_staging_cleanup_failure(); }

    const Path& staging() const { return staging_; }
    const Path& payload() const { return payload_; }
    void set_done() { done_ = true; }

private:
    void report_staging_cleanup_failure() {
        if (done_) {
            return;
        }
        if (auto removed = remove_own_tree(staging_); !removed) {
            warn("Files transfer staging cleanup failed during unwinding", staging_,
                 system_text(removed.error()));
        }
    }

    Path staging_;
    Path payload_;
    bool done_ = false;
};

Error with_suffix(Error error, std::string_view suffix) {
    error.text += suffix;
    return error;
}

// Step 13: drop the staging folder after a failure; says where data stayed if that fails.
Error discard_staging(StagingGuard& guard, Error error) {
    auto removed = remove_own_tree(guard.staging());
    guard.set_done();
    if (!removed) {
        return with_suffix(std::move(error), "; private staging retained at " +
                                                 display(guard.payload()) + ": " +
                                                 system_text(removed.error()));
    }
    return error;
}

// Step 14: put a moved source back from the staged copy.
Error restore_source(StagingGuard& guard, const Path& source, const DeferredMode& deferred,
                     const std::optional<Path>& quarantine, Error error) {
    std::optional<std::error_code> quarantine_failure;
    if (quarantine) {
        if (auto removed = remove_own_tree(*quarantine); !removed) {
            quarantine_failure = removed.error();
        }
    }
    CopyContext context;
    DeferredMode restored;
    std::error_code code = copy_path(guard.payload(), source, context, &restored);
    if (!code && restored.fd) {
        restored.mode = deferred.fd ? deferred.mode : restored.mode;
        code = apply_deferred(restored);
    }
    if (code) {
        guard.set_done();
        return with_suffix(std::move(error), "; source restoration failed: " + system_text(code) +
                                                 "; staged data retained at " +
                                                 display(guard.payload()));
    }
    Error result = discard_staging(guard, std::move(error));
    if (quarantine_failure) {
        result.text += "; partial source quarantine retained at " + display(*quarantine) + ": " +
                       system_text(*quarantine_failure);
    }
    return result;
}

std::optional<Path> resolve(const Path& path, std::error_code& code) {
    Path resolved = std::filesystem::canonical(path, code);
    if (code) {
        return std::nullopt;
    }
    return resolved;
}

Path parent_or_dot(const Path& path) {
    Path parent = morv_base::parent_path(path);
    if (parent.empty() && !path.is_absolute()) {
        return ".";
    }
    return parent;
}

} // namespace

Result<Path> transfer(const Path& given_source, const Path& destination, bool move) {
    if (morv_base::has_nul(given_source.native()) || morv_base::has_nul(destination.native())) {
        return std::unexpected(io_error(std::make_error_code(std::errc::invalid_argument)));
    }
    // "dir/link/" would make lstat follow the link: work on the plain "dir/link".
    Path source = given_source;
    if (std::string last = morv_base::last_component(given_source.native());
        !last.empty() && given_source.native().ends_with('/')) {
        Path parent = morv_base::parent_path(given_source);
        source = parent.empty() ? Path(last) : parent / last;
    }
    // 1. The source itself, links not followed.
    struct stat st {};
    if (::lstat(source.c_str(), &st) != 0) {
        return std::unexpected(io_error(errno_code()));
    }
    // 2. A folder never goes into itself or one of its own subfolders.
    if (S_ISDIR(st.st_mode)) {
        std::error_code code;
        auto canonical_source = resolve(source, code);
        if (!canonical_source) {
            return std::unexpected(io_error(code));
        }
        auto canonical_destination = resolve(destination, code);
        if (!canonical_destination) {
            return std::unexpected(io_error(code));
        }
        if (morv_base::is_same_or_under(*canonical_destination, *canonical_source)) {
            return std::unexpected(
                plain_error(ErrorKind::IntoItself, "cannot copy or move a folder into itself"));
        }
    }
    // 3. The name and its parts.
    std::string name = morv_base::last_component(source.native());
    if (name.empty() || name == "..") {
        return std::unexpected(message_error(ErrorKind::NoName, "files-source-no-name", {}));
    }
    const NameParts parts = name_parts(name);
    // 4. A move into the folder the item already lies in does nothing.
    if (move) {
        std::error_code a;
        std::error_code b;
        auto parent = resolve(parent_or_dot(source), a);
        auto target = resolve(destination, b);
        if (parent && target && morv_base::same_path(*parent, *target)) {
            return std::unexpected(
                plain_error(ErrorKind::AlreadyInFolder, "the item is already in this folder"));
        }
    }
    // 5. The destination must be readable.
    if (auto probe = inspect_destination(destination / name); !probe) {
        return std::unexpected(probe.error());
    }
    // 6. Within one file system a move is one rename (the item keeps its identity).
    if (move) {
        for (unsigned n = 1; n <= kMaxCandidates; ++n) {
            Path candidate = destination / candidate_name(parts, n);
            auto free = inspect_destination(candidate);
            if (!free) {
                return std::unexpected(free.error());
            }
            if (!*free) {
                continue;
            }
            auto renamed = renameat2_noreplace(source, candidate);
            if (renamed) {
                return candidate;
            }
            if (renamed.error() != std::errc::file_exists) {
                break; // another file system, or a folder its owner may not re-parent
            }
        }
    }
    // 7. A private staging folder in the destination.
    Path staging;
    for (int attempt = 0;; ++attempt) {
        if (attempt == kMaxWorkingNameTries) {
            return std::unexpected(
                plain_error(ErrorKind::Staging, "could not allocate private transfer staging"));
        }
        staging = destination / working_name(kStagingPrefix);
        if (::mkdir(staging.c_str(), 0700) == 0) {
            break;
        }
        if (errno != EEXIST) {
            return std::unexpected(io_error(errno_code()));
        }
    }
    const Path payload = staging / "payload";
    // 8. The copy.
    CopyContext context;
    DeferredMode deferred;
    if (auto code = copy_path(source, payload, context, &deferred)) {
        deferred.fd.reset();
        Error error = io_error(code);
        if (auto removed = remove_own_tree(staging); !removed) {
            error.text += "; private staging retained at " + display(payload) + ": " +
                          system_text(removed.error());
        }
        return std::unexpected(std::move(error));
    }
    // 9. From here on the staging folder is guarded.
    StagingGuard guard(staging, payload);
    // 10. A move sets the source aside under a hidden name, then removes it.
    if (move) {
        Path parent = morv_base::parent_path(source);
        if (parent.empty() && !source.is_absolute()) {
            parent = ".";
        }
        if (parent.empty()) {
            return std::unexpected(discard_staging(
                guard, plain_error(ErrorKind::NoParent, "source has no parent directory")));
        }
        Path quarantine;
        for (int attempt = 0;; ++attempt) {
            if (attempt == kMaxWorkingNameTries) {
                return std::unexpected(discard_staging(
                    guard, plain_error(ErrorKind::Staging,
                                       "could not allocate private source quarantine")));
            }
            quarantine = parent / working_name(kQuarantinePrefix);
            auto renamed = renameat2_noreplace(source, quarantine);
            if (renamed) {
                break;
            }
            if (renamed.error() != std::errc::file_exists) {
                return std::unexpected(discard_staging(guard, io_error(renamed.error())));
            }
        }
        if (auto removed = remove_own_tree(quarantine); !removed) {
            return std::unexpected(
                restore_source(guard, source, deferred, quarantine, io_error(removed.error())));
        }
    }
    // 11. Placement under the first free name; a name taken meanwhile is skipped.
    auto fail_placement = [&](Error error) -> Result<Path> {
        if (move) {
            return std::unexpected(
                restore_source(guard, source, deferred, std::nullopt, std::move(error)));
        }
        deferred.fd.reset();
        return std::unexpected(discard_staging(guard, std::move(error)));
    };
    std::optional<Path> placed;
    for (unsigned n = 1; n <= kMaxCandidates && !placed; ++n) {
        Path candidate = destination / candidate_name(parts, n);
        auto free = inspect_destination(candidate);
        if (!free) {
            return fail_placement(free.error());
        }
        if (!*free) {
            continue;
        }
        auto renamed = renameat2_noreplace(payload, candidate);
        if (renamed) {
            placed = candidate;
        } else if (renamed.error() != std::errc::file_exists) {
            return fail_placement(io_error(renamed.error()));
        }
    }
    if (!placed) {
        return fail_placement(
            message_error(ErrorKind::NamesExhausted, "files-destination-names-exhausted",
                          {{"name", morv_base::lossy_utf8(name)}, {"path", display(destination)}}));
    }
    // The top folder's own mode (it may be read-only) once it sits in its place.
    if (auto code = apply_deferred(deferred)) {
        warn("Files transfer could not apply the folder's permissions", *placed, system_text(code));
    }
    // 12. The staging folder is empty now.
    if (auto removed = remove_path(staging); !removed) {
        warn("empty Files transfer staging container could not be removed", staging,
             system_text(removed.error()));
    }
    guard.set_done();
    return *placed;
}

Result<Path> copy_item(const Path& source, const Path& destination) {
    return transfer(source, destination, false);
}

Result<Path> move_item(const Path& source, const Path& destination) {
    return transfer(source, destination, true);
}

std::vector<ItemOutcome> transfer_items(const std::vector<Path>& sources, const Path& destination,
                                        bool move) {
    std::vector<ItemOutcome> outcomes;
    outcomes.reserve(sources.size());
    for (const auto& source : sources) {
        outcomes.push_back({source, transfer(source, destination, move)});
    }
    return outcomes;
}

std::string failure_text(const std::vector<ItemOutcome>& outcomes) {
    std::string text;
    for (const auto& outcome : outcomes) {
        if (!outcome.result) {
            if (!text.empty()) {
                text += "; ";
            }
            text += outcome.result.error().text;
        }
    }
    return text;
}

} // namespace file_explorer::fileops
