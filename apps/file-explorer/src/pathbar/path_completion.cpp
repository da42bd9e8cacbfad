// Path completion: tilde expansion, typed-path resolution and the folder's matching entries.
#include "pathbar/path_completion.hpp"

#include "folder/listing.hpp"

#include <morv_base/ascii.hpp>
#include <morv_base/utf8.hpp>
#include <morv_ui/icons.hpp>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace file_explorer::pathbar {
using folder::display_path;

namespace {

std::string lower_case(std::string_view text) {
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

// ICU's lower-casing leaves every ASCII character but A-Z as it is, whatever surrounds it, and
// the lower-cased form of a name is the lower-cased forms of its characters one after another.
// So a name that is plain ASCII is lower-cased byte by byte, and the lower-cased form of any name
// begins with its ASCII head lower-cased that way.
using morv_base::ascii_lower;

// How many bytes at the start of the name are ASCII.
size_t ascii_head(std::string_view name) {
    size_t n = 0;
    while (n < name.size() && static_cast<unsigned char>(name[n]) < 0x80) {
        ++n;
    }
    return n;
}

void assign_ascii_lowered(std::string_view ascii, std::string& out) {
    out.resize(ascii.size());
    for (size_t i = 0; i < ascii.size(); ++i) {
        out[i] = ascii_lower(ascii[i]);
    }
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// The folder flag of an entry: its own type, or for a link (or an unknown type) the type of
// what it points to.
bool entry_is_dir(DIR* dir, const dirent& entry) {
    if (entry.d_type == DT_DIR) {
        return true;
    }
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) {
        return false;
    }
    struct stat st {};
    return ::fstatat(::dirfd(dir), entry.d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::filesystem::path expand_tilde(std::string_view text,
                                   const std::optional<std::filesystem::path>& home) {
    if (home) {
        if (text == "~") {
            return *home;
        }
        if (text.starts_with("~/")) {
            return *home / std::filesystem::path(std::string(text.substr(2)));
        }
    }
    return std::filesystem::path(std::string(text));
}

std::filesystem::path resolve_typed_path(std::string_view text,
                                         const std::optional<std::filesystem::path>& home,
                                         const std::filesystem::path& base) {
    // An absolute result replaces the base; a relative one is appended to it.
    return base / expand_tilde(text, home);
}

namespace {

// The folder a typed text names (up to its last "/") and the name typed in it.
std::pair<std::filesystem::path, std::string_view>
split_typed(std::string_view text, const std::optional<std::filesystem::path>& home) {
    if (!text.empty() && text != "~" && text.find('/') != std::string_view::npos) {
        const size_t slash = text.rfind('/');
        return {expand_tilde(text.substr(0, slash + 1), home), text.substr(slash + 1)};
    }
    return {expand_tilde(text, home), std::string_view()};
}

// The text complete_path completes: the typed text resolved against the base.
std::string resolved_text(std::string_view text, const std::optional<std::filesystem::path>& home,
                          const std::filesystem::path& base) {
    std::string resolved = morv_base::lossy_utf8(resolve_typed_path(text, home, base).native());
    if ((text.empty() || text == "~") && !resolved.ends_with('/')) {
        resolved.push_back('/');
    }
    return resolved;
}

int64_t nanoseconds(const timespec& t) {
    return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// A folder's times come from a clock that moves in ticks of up to a few milliseconds: names
// read this soon after the last change may miss a change made in the same tick.
constexpr int64_t kUnsettledNs = 50'000'000;

} // namespace

std::vector<PathMatch> path_matches(std::string_view text,
                                    const std::optional<std::filesystem::path>& home, size_t limit,
                                    const CompletionCancel& cancel) {
    return CompletionFolderCache().matches(text, home, limit, cancel);
}

bool CompletionFolderCache::current(const std::filesystem::path& folder) const {
    if (!kept_ || !trusted_ || folder != folder_) {
        return false;
    }
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_dev) == dev_ &&
           static_cast<uint64_t>(st.st_ino) == ino_ && nanoseconds(st.st_mtim) == mtime_ns_ &&
           nanoseconds(st.st_ctim) == ctime_ns_;
}

bool CompletionFolderCache::read(const std::filesystem::path& folder,
                                 const CompletionCancel& cancel) {
    kept_ = false;
    bytes_.clear();
    names_.clear();
    folder_ = folder;
    reads_.fetch_add(1);
    reading_since_.store(std::chrono::steady_clock::now().time_since_epoch().count());
    struct ReadEnds {
        std::atomic<int64_t>& since;
        ~ReadEnds() { since.store(0); }
    } ends{reading_since_};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    struct stat st {};
    if (!dir) {
        ::close(fd);
        return false;
    }
    if (::fstat(fd, &st) != 0) {
        return false;
    }
    dev_ = static_cast<uint64_t>(st.st_dev);
    ino_ = static_cast<uint64_t>(st.st_ino);
    mtime_ns_ = nanoseconds(st.st_mtim);
    ctime_ns_ = nanoseconds(st.st_ctim);
    trusted_ = std::max(mtime_ns_, ctime_ns_) + kUnsettledNs < nanoseconds(now);
    std::string lowered;
    size_t read = 0;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (cancel && ++read % 1024 == 0 && cancel()) {
            bytes_.clear();
            names_.clear();
            return false;
        }
        const std::string_view raw(entry->d_name);
        if (raw == "." || raw == "..") {
            continue;
        }
        if (ascii_head(raw) == raw.size()) {
            assign_ascii_lowered(raw, lowered);
        } else {
            lowered = lower_case(morv_base::lossy_utf8(raw));
        }
        Name name;
        name.is_dir = entry_is_dir(dir.get(), *entry);
        name.raw_at = static_cast<uint32_t>(bytes_.size());
        name.raw_size = static_cast<uint32_t>(raw.size());
        bytes_.append(raw);
        name.lower_at = static_cast<uint32_t>(bytes_.size());
        name.lower_size = static_cast<uint32_t>(lowered.size());
        bytes_.append(lowered);
        names_.push_back(name);
    }
    bytes_.shrink_to_fit();
    names_.shrink_to_fit();
    order_.resize(names_.size());
    for (size_t i = 0; i < order_.size(); ++i) {
        order_[i] = static_cast<uint32_t>(i);
    }
    std::sort(order_.begin(), order_.end(), [&](uint32_t a, uint32_t b) {
        const Name& x = names_[a];
        const Name& y = names_[b];
        if (x.is_dir != y.is_dir) {
            return x.is_dir;
        }
        const std::string_view bytes(bytes_);
        const int c =
            bytes.substr(x.lower_at, x.lower_size).compare(bytes.substr(y.lower_at, y.lower_size));
        return c != 0 ? c < 0 : a < b;
    });
    kept_ = true;
    return true;
}

std::optional<std::chrono::steady_clock::time_point> CompletionFolderCache::reading_since() const {
    const int64_t since = reading_since_.load();
    if (since == 0) {
        return std::nullopt;
    }
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(since));
}

std::vector<PathMatch>
CompletionFolderCache::matches(std::string_view text,
                               const std::optional<std::filesystem::path>& home, size_t limit,
                               const CompletionCancel& cancel) {
    const auto [folder, prefix] = split_typed(text, home);
    if (!current(folder) && !read(folder, cancel)) {
        return {};
    }
    if (limit == 0) {
        return {};
    }
    const bool show_hidden = prefix.starts_with('.');
    const std::string lower_prefix = lower_case(prefix);
    const std::string_view bytes(bytes_);
    auto lowered_of = [&](uint32_t i) {
        return bytes.substr(names_[i].lower_at, names_[i].lower_size);
    };
    // The matches are the names from the first that sorts at or after the prefix on, while
    // they begin with it: among the folders, then among the other items.
    std::vector<PathMatch> matches;
    for (const bool dirs : {true, false}) {
        auto at = std::lower_bound(order_.begin(), order_.end(), std::string_view(lower_prefix),
                                   [&](uint32_t i, std::string_view wanted) {
                                       if (names_[i].is_dir != dirs) {
                                           return names_[i].is_dir;
                                       }
                                       return lowered_of(i) < wanted;
                                   });
        for (; at != order_.end() && matches.size() < limit; ++at) {
            const Name& name = names_[*at];
            if (name.is_dir != dirs || !lowered_of(*at).starts_with(lower_prefix)) {
                break;
            }
            const std::string_view raw = bytes.substr(name.raw_at, name.raw_size);
            if (raw.starts_with('.') && !show_hidden) {
                continue;
            }
            matches.push_back(
                PathMatch{morv_base::lossy_utf8(raw), name.is_dir, folder / std::string(raw)});
        }
    }
    return matches;
}

std::filesystem::path completion_folder(std::string_view text,
                                        const std::optional<std::filesystem::path>& home,
                                        const std::filesystem::path& base) {
    return split_typed(resolved_text(text, home, base), home).first;
}

std::vector<morv_ui::Suggestion> path_completions(std::string_view text,
                                                  const std::optional<std::filesystem::path>& home,
                                                  const CompletionCancel& cancel,
                                                  CompletionFolderCache* cache) {
    std::vector<PathMatch> matches = cache != nullptr
                                         ? cache->matches(text, home, kMaxPathCompletions, cancel)
                                         : path_matches(text, home, kMaxPathCompletions, cancel);
    std::vector<morv_ui::Suggestion> suggestions;
    suggestions.reserve(matches.size());
    for (auto& match : matches) {
        std::string value = display_path(match.path, home);
        if (match.is_dir && !value.ends_with('/')) {
            value.push_back('/');
        }
        suggestions.push_back(morv_ui::Suggestion{
            std::move(value), match.name, morv_ui::icons::icon_for_path(match.path, match.is_dir)});
    }
    return suggestions;
}

std::vector<morv_ui::Suggestion> complete_path(std::string_view text,
                                               const std::optional<std::filesystem::path>& home,
                                               const std::filesystem::path& base,
                                               const CompletionCancel& cancel,
                                               CompletionFolderCache* cache) {
    return path_completions(resolved_text(text, home, base), home, cancel, cache);
}

} // namespace file_explorer::pathbar
