// The journal of archive working items: one record file per item in a private folder of the
// user's state folder.
#include "archive/leftovers_journal.hpp"
#include "archive/internal.hpp"

#include <morv_base/hex.hpp>
#include <morv_base/named_logger.hpp>
#include <morv_base/path_components.hpp>
#include <morv_base/process_start.hpp>
#include <morv_base/small_file.hpp>
#include <morv_base/utf8.hpp>

#include <atomic>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <spdlog/spdlog.h>
#include <sys/stat.h>
#include <vector>

namespace file_explorer::archive::journal {

namespace {

// Every record starts with this line, and decode refuses bytes without it, so a stray file in the
// journal folder never reads as a record.
constexpr std::string_view kMagic = "morv-archive-working-1";
// A record is one short line and a name of at most 255 bytes written in hex.
constexpr size_t kMaxRecordBytes = 4096;
constexpr const char* kAppFolder = "morv-files";
constexpr const char* kJournalFolder = "working-items";

// Only text that is wholly a number of T counts. Empty text, trailing bytes or a value out of T's
// range give none, so "12a" and "" are refused.
template <typename T> std::optional<T> parse_number(std::string_view text) {
    T value{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

void warn(std::string_view message, std::string_view detail) {
    try {
        morv_base::named_logger("file_explorer::archive")
            ->warn("message=\"{}\" error=\"{}\"", message, detail);
    } catch (...) {
        // Logging never turns an archive operation or a listing into a failure.
    }
}

// A relative path in either variable is ignored like an unset one. Without both, no journal
// exists, and nothing is recorded or swept.
std::optional<std::filesystem::path> state_home() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/') {
        return std::filesystem::path(state);
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / ".local" / "state";
    }
    return std::nullopt;
}

// Makes the missing folders of `path`, new ones readable by the user only.
void make_private_folders(const std::filesystem::path& path) {
    std::filesystem::path at;
    // Walks down from the root one part at a time ("/", then "/home", and so on). EEXIST means the
    // part exists and keeps its mode. The first other failure stops the walk and leaves
    // open_journal to report it.
    for (const auto& part : path) {
        at /= part;
        if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) {
            return;
        }
    }
}

// The journal folder, made when asked and missing. Used only when it is a real folder of
// this user that nobody else can read or write: records there decide what is removed.
detail::Fd open_journal(bool create) {
    const auto base = state_home();
    // A NUL byte would cut the path short in the system calls, so no journal is used.
    if (!base || morv_base::has_nul(base->native())) {
        return {};
    }
    const std::filesystem::path folder = *base / kAppFolder / kJournalFolder;
    if (create) {
        make_private_folders(folder);
    }
    detail::Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!dir) {
        // A missing journal while only reading is the usual state before any archive work, so it
        // is not logged.
        if (create || errno != ENOENT) {
            warn("the journal of archive working items cannot be opened",
                 morv_base::lossy_utf8(folder.native()) + ": " + detail::errno_text(errno));
        }
        return {};
    }
    // The owner must be the effective user and no group or other bit may be set. A 0750 folder,
    // for example, is refused.
    if (::fstat(dir.get(), &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        warn("the journal of archive working items is not private and is not used",
             morv_base::lossy_utf8(folder.native()));
        return {};
    }
    return dir;
}

// Example: dev 2049 and ino 131 give "2049-131". There is one record per identity, so recording an
// identity again replaces its record.
std::string record_name(dev_t dev, ino_t ino) {
    return std::to_string(static_cast<unsigned long long>(dev)) + "-" +
           std::to_string(static_cast<unsigned long long>(ino));
}

std::optional<std::string> read_capped(int dir, const std::string& name) {
    auto bytes = morv_base::read_small_file_at(
        dir, name.c_str(), kMaxRecordBytes, morv_base::FinalLink::Refuse, morv_base::FileOwner::Us);
    if (!bytes) {
        return std::nullopt;
    }
    return std::move(*bytes);
}

// Writes `bytes` as the file `name` of `dir`: to a fresh name first, then renamed into place,
// so a reader sees a whole record or none.
bool write_atomically(int dir, const std::string& name, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    // The pid and the counter keep temporary names apart across processes and threads. O_EXCL
    // makes a clash fail rather than share a file.
    const std::string temporary =
        ".new-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    detail::Fd fd(::openat(dir, temporary.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        return false;
    }
    // Each step runs only after the one before it succeeded. Syncing before the rename means the
    // final name never holds a record whose bytes were not written.
    const bool written = detail::write_all(fd.get(), bytes.data(), bytes.size()).has_value() &&
                         ::fsync(fd.get()) == 0 && !fd.close_checked() &&
                         ::renameat(dir, temporary.c_str(), dir, name.c_str()) == 0;
    if (!written) {
        // errno is saved across the unlink so that the caller's warning reports the real failure.
        const int err = errno;
        (void)::unlinkat(dir, temporary.c_str(), 0);
        errno = err;
    }
    return written;
}

std::mutex g_hook_mutex;
std::function<void()> g_hook;

void run_hook() {
    std::function<void()> hook;
    {
        std::lock_guard lock(g_hook_mutex);
        // The hook is copied under the lock and run outside it, so a running hook may call
        // set_recorded_hook without deadlock.
        hook = g_hook;
    }
    if (hook) {
        hook();
    }
}

} // namespace

// Example: ZipPart, dev 2049, ino 131, pid 4242, start 987 and name "ab" give the magic line, then
// "part 2049 131 4242 987 ", the hex of "ab" and '\n'. The hex lets any byte of the name, spaces
// included, pass through the space-separated line.
std::string encode(const WorkingRecord& record) {
    const std::string kind = record.kind == LeftoverKind::ZipPart ? "part" : "extracting";
    const auto* bytes = reinterpret_cast<const uint8_t*>(record.name.data());
    return std::string(kMagic) + "\n" + kind + " " +
           std::to_string(static_cast<unsigned long long>(record.dev)) + " " +
           std::to_string(static_cast<unsigned long long>(record.ino)) + " " +
           std::to_string(record.pid) + " " + std::to_string(record.start) + " " +
           morv_base::to_hex({bytes, record.name.size()}) + "\n";
}

std::optional<WorkingRecord> decode(std::string_view bytes) {
    if (!bytes.starts_with(kMagic) || bytes.size() <= kMagic.size() ||
        bytes[kMagic.size()] != '\n' || !bytes.ends_with('\n')) {
        return std::nullopt;
    }
    std::string_view line = bytes.substr(kMagic.size() + 1);
    line.remove_suffix(1);
    std::vector<std::string_view> fields;
    // Splits on single spaces. Two spaces in a row make an empty field, which parse_number
    // refuses.
    while (!line.empty()) {
        const size_t space = line.find(' ');
        fields.push_back(line.substr(0, space));
        if (space == std::string_view::npos) {
            break;
        }
        line.remove_prefix(space + 1);
    }
    if (fields.size() != 6 || (fields[0] != "part" && fields[0] != "extracting")) {
        return std::nullopt;
    }
    const auto dev = parse_number<unsigned long long>(fields[1]);
    const auto ino = parse_number<unsigned long long>(fields[2]);
    const auto pid = parse_number<pid_t>(fields[3]);
    const auto start = parse_number<uint64_t>(fields[4]);
    const auto name = morv_base::from_hex(fields[5]);
    // A pid of zero or below, or an empty name, describes no process or entry, so the whole record
    // is refused.
    if (!dev || !ino || !pid || *pid <= 0 || !start || !name || name->empty()) {
        return std::nullopt;
    }
    WorkingRecord record;
    record.kind = fields[0] == "part" ? LeftoverKind::ZipPart : LeftoverKind::Extraction;
    record.dev = static_cast<dev_t>(*dev);
    record.ino = static_cast<ino_t>(*ino);
    record.pid = *pid;
    record.start = *start;
    record.name.assign(name->begin(), name->end());
    // A '/' would make the name more than one entry name of the folder, and a NUL would cut it
    // short in a system call, so either refuses the record.
    if (record.name.find('/') != std::string::npos || morv_base::has_nul(record.name)) {
        return std::nullopt;
    }
    return record;
}

bool creator_gone(const WorkingRecord& record) {
    return !morv_base::process_running(record.pid, record.start);
}

morv_base::UniqueFd open_existing() {
    return open_journal(false);
}

std::optional<WorkingRecord> find(int journal, dev_t dev, ino_t ino) {
    const auto bytes = read_capped(journal, record_name(dev, ino));
    if (!bytes) {
        return std::nullopt;
    }
    auto record = decode(*bytes);
    // A record filed under another identity's name does not count.
    if (!record || record->dev != dev || record->ino != ino) {
        return std::nullopt;
    }
    return record;
}

void forget(int journal, dev_t dev, ino_t ino) {
    (void)::unlinkat(journal, record_name(dev, ino).c_str(), 0);
}

RecordedItem::RecordedItem(LeftoverKind kind, dev_t dev, ino_t ino, std::string_view name)
    : dev_(dev), ino_(ino) {
    // Nothing is recorded when the process's own start time is 0 or the journal cannot be opened.
    // recorded() then stays false and the item is never swept.
    const uint64_t start = morv_base::own_start_time();
    detail::Fd dir = open_journal(true);
    if (!dir || start == 0) {
        return;
    }
    const WorkingRecord record{kind, dev, ino, ::getpid(), start, std::string(name)};
    if (!write_atomically(dir.get(), record_name(dev, ino), encode(record))) {
        warn("an archive working item could not be recorded", detail::errno_text(errno));
        return;
    }
    // journal_ is set only once the record exists, so drop() removes only records this object
    // wrote.
    journal_ = std::move(dir);
    run_hook();
}

// The new object takes over the handle, and with it the duty to drop the record.
RecordedItem::RecordedItem(RecordedItem&& other) noexcept
    : journal_(std::move(other.journal_)), dev_(other.dev_), ino_(other.ino_) {}

RecordedItem& RecordedItem::operator=(RecordedItem&& other) noexcept {
    if (this != &other) {
        // The record this object held is dropped before it takes another.
        drop();
        journal_ = std::move(other.journal_);
        dev_ = other.dev_;
        ino_ = other.ino_;
    }
    return *this;
}

RecordedItem::~RecordedItem() {
    drop();
}

void RecordedItem::drop() {
    if (journal_) {
        forget(journal_.get(), dev_, ino_);
        // Resetting the handle makes a second drop, and the destructor after it, do nothing.
        journal_.reset();
    }
}

void set_recorded_hook(std::function<void()> hook) {
    std::lock_guard lock(g_hook_mutex);
    // An empty function turns the hook off, because run_hook calls the hook only when it is
    // non-empty.
    g_hook = std::move(hook);
}

} // namespace file_explorer::archive::journal
